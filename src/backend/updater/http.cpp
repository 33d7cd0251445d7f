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

}  // namespace quillet::updater
