/*
 * Checks what a request's length headers announce and decodes its path inside the caller's own
 * buffer. Both functions work on plain text and keep no state between calls.
 */
#include "app/server/request_head.h"

namespace quillet::app {

BodyLength checked_body_length(const std::vector<std::string>& values, std::uint64_t limit) {
  if (values.empty()) return {};
  if (values.size() > 1) return {400, 0};
  const std::string& text = values.front();
  if (text.empty()) return {400, 0};
  std::uint64_t bytes = 0;
  bool over = false;
  for (char c : text) {
    if (c < '0' || c > '9') return {400, 0};
    // Once past the limit the value is too large whatever follows; stop adding before it could wrap.
    if (!over) bytes = bytes * 10 + static_cast<std::uint64_t>(c - '0');
    // With a limit of 100, "1000" reaches 1000 and sets `over`, yet "1000x" still answers 400: the
    // loop goes on so that a bad character outranks the size.
    over = over || bytes > limit;
  }
  if (over) return {413, 0};
  return {0, bytes};
}

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::size_t decode_path_in_place(char* text) {
  std::size_t out = 0;
  for (std::size_t in = 0; text[in] != '\0'; ++in) {
    if (text[in] == '%' && text[in + 1] != '\0' && text[in + 2] != '\0') {
      const int high = hex_value(text[in + 1]);
      const int low = hex_value(text[in + 2]);
      if (high >= 0 && low >= 0 && (high | low) != 0) {
        text[out++] = static_cast<char>(high * 16 + low);
        in += 2;
        continue;
      }
    }
    // `out` never passes `in`, so a write cannot overtake unread text; "a%41" becomes "aA" (4 * 16
    // + 1 = 65).
    text[out++] = text[in];
  }
  text[out] = '\0';
  return out;
}

}  // namespace quillet::app
