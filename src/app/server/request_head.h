#pragma once
// What the page server checks in a request's head before it reads any byte of the body, and how
// it decodes the request path. Plain functions of text, without the HTTP library.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quillet::app {

// The headers of one request that decide whether its body is read; a request may carry any
// number of each.
struct RequestHead {
  std::vector<std::string> hosts;    // every Host header
  std::vector<std::string> lengths;  // every Content-Length header
};

// The body a request's Content-Length headers announce: `refusal` is 0 when the body may be
// read (`bytes` long, 0 without the header), else the status that answers the request: 400 for
// two headers or a value that is not a plain decimal number (a sign, a space, letters, nothing),
// 413 for more than `limit` bytes, however many digits.
struct BodyLength {
  int refusal = 0;
  std::uint64_t bytes = 0;
};
BodyLength checked_body_length(const std::vector<std::string>& values, std::uint64_t limit);

// Decodes %XX escapes in place and answers the new length. "%00" and malformed escapes stay as
// written, so a decoded path never holds a NUL byte that would cut it short.
std::size_t decode_path_in_place(char* text);

}  // namespace quillet::app
