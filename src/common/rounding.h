#pragma once
// Rounding as the program shows and stores numbers.
namespace quillet {

// Nearest whole number, exact halves to the even neighbour (2.5 -> 2, 3.5 -> 4).
double round_half_even(double x);

// Nearest value with `digits` decimals, decided on the exact binary value of x (so 2.675,
// stored as 2.67499999..., gives 2.67); exact ties go to the even digit.
double round_to(double x, int digits);

}  // namespace quillet
