#pragma once
// Constants of the API module shared by its operations.
#include <array>
#include <string_view>

namespace quillet::api {

// Subject colours, handed out in this order: a new subject gets the entry at (number of subjects
// that already have a colour) mod 12.
inline constexpr std::array<std::string_view, 12> PALETTE = {"#337EA9", "#9065B0", "#D44C47", "#448361",
                                                             "#CB912F", "#D9730D", "#C14C8A", "#2F7E79",
                                                             "#40566D", "#9F6B53", "#6E7F3E", "#787774"};

// Sport colours: a new sport without its own colour gets the entry at (number of sports) mod 8.
inline constexpr std::array<std::string_view, 8> FITNESS_PALETTE = {"#9065B0", "#C14C8A", "#D9730D", "#448361",
                                                                    "#337EA9", "#D44C47", "#CB912F", "#40566D"};

}  // namespace quillet::api
