#pragma once
// The secret that lets a browser page call the API in browser mode.
#include <string>
#include <string_view>

namespace quillet {

// 64 lower-case hex digits from the kernel's random source (getrandom). Throws when the
// random source fails; a weak token is never made.
std::string make_access_token();

// Compares in time independent of where the texts differ.
bool same_token(std::string_view a, std::string_view b);

}  // namespace quillet
