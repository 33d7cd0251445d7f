#pragma once
// How a transport or a loaded module reaches the program's API: an operation's name and the JSON
// array of its arguments in, the JSON answer out. A failing operation throws as API::call does;
// a name that is no public operation throws UnknownOperation before anything runs.
//
// Thread safety: an ApiCall handed out by the program may be called from any thread.
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/json.h"

namespace quillet {

// Raised for a name that is not a public operation (never logged: nothing ran).
class UnknownOperation : public std::runtime_error {
 public:
  explicit UnknownOperation(const std::string& name) : std::runtime_error("unknown operation: " + name) {}
};

using ApiCall = std::function<Json(std::string_view operation, const Json& args)>;
// The same call answering the JSON text a transport sends (the backup form), which a whole
// export writes straight from storage instead of building its value first.
using ApiTextCall = std::function<std::string(std::string_view operation, const Json& args)>;

}  // namespace quillet
