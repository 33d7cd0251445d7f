#pragma once
#include <string>
#include <vector>

namespace quillet::app {

// `quillet call OPERATION [ARG ...]`: runs one operation through the API registry.
// Exit status: 0 with the JSON result on standard output; 1 when the operation failed (logged,
// message on standard error) or the database cannot be opened; 2 for an unknown operation or
// an argument that is not JSON.
int run_call(const std::string& operation, const std::vector<std::string>& arguments);

}  // namespace quillet::app
