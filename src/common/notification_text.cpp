// The texts of a notification (see notification_text.h).
#include "common/notification_text.h"

#include "common/convert.h"
#include "common/utf8.h"

namespace quillet {

std::string as_text(const Json& value) {
  // A notification server cuts a text at a NUL, and other controls show as boxes or nothing.
  return without_control_characters(value.is_string() ? value.get_ref<const std::string&>() : value.dump(), true);
}

std::string escape_markup(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string cut_escaped(const std::string& escaped, std::size_t limit) {
  std::size_t count = 0, i = 0;
  while (i < escaped.size()) {
    std::size_t bytes, chars;
    if (escaped[i] == '&') {  // every "&" of an escaped text begins an entity that ends at ";"
      auto end = escaped.find(';', i);
      bytes = (end == std::string::npos ? escaped.size() : end + 1) - i;
      chars = bytes;
    } else {
      bytes = utf8::lead_length(static_cast<unsigned char>(escaped[i]));
      chars = 1;
    }
    if (count + chars > limit) break;
    count += chars;
    i += bytes;
  }
  return escaped.substr(0, i);
}

}  // namespace quillet
