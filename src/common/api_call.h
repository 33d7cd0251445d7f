#pragma once
// How a transport or a loaded module reaches the program's API: an operation's name and the JSON
// array of its arguments in, the JSON answer out. A failing operation throws as API::call does.
//
// Thread safety: an ApiCall handed out by the program may be called from any thread.
#include <functional>
#include <string_view>

#include "common/json.h"

namespace quillet {

using ApiCall = std::function<Json(std::string_view operation, const Json& args)>;

}  // namespace quillet
