// The updater's HTTPS client. The transfer itself (libcurl over OpenSSL) lives in the services
// module, loaded with the first transfer.
#include "backend/updater/http.h"

#include "platform/services.h"

namespace quillet::updater {

void fetch(const std::string& address, const Config& config, const BodySink& sink, const LengthHint& length) {
  if (!url_ok(address, config)) throw UpdateError("refused non-official or non-HTTPS URL");
  services::HttpRequest request;
  request.address = address;
  request.headers = {"Accept: application/vnd.github+json"};
  request.user_agent = config.user_agent();
  request.timeout_seconds = config.timeout_seconds;
  request.redirects = config.redirects;
  request.extra_ca_file = config.extra_ca_file;
  const std::string failure = services::get().fetch(request, sink, length);
  if (!failure.empty()) throw UpdateError(failure);
}

std::string open(const std::string& address, const Config& config) {
  std::string body;
  fetch(address, config, [&](std::string_view piece) {
    if (body.size() + piece.size() > config.max_answer_bytes) return false;
    body.append(piece);
    return true;
  });
  return body;
}

bool valid_utf8(std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t n = text.size(), i = 0;
  while (i < n) {
    unsigned char c = s[i];
    std::size_t len;
    std::uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    }
    if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else
      return false;
    if (i + len > n) return false;
    for (std::size_t k = 1; k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

}  // namespace quillet::updater
