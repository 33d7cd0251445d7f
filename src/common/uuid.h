#pragma once
#include <string>

namespace quillet {

// A random version-4 UUID in its 36-character lower-case text form.
std::string new_uuid4();

}  // namespace quillet
