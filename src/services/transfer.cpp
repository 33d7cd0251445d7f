// The updater's HTTPS client: libcurl over OpenSSL with peer and host verification, and
// libcurl's URL parser for the address check.
#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "services/services.h"

namespace quillet::services {
namespace {

// Runs one blocking HTTPS download per call and reports the outcome as a short word, with an empty
// text for success. fetch sets up a libcurl handle and hands it a Transfer. During the download
// on_body uses that record to announce the length once and to pass each chunk to the caller's
// sink. A sink that returns false stops the transfer, and the flag it leaves outranks libcurl's
// own error code; other errors get their word from kind_of. The pointers in Transfer are borrowed,
// so what they point to must live until the transfer ends. parse_url stands apart and only splits
// an address.
struct Transfer {
  const BodySink* sink;
  const LengthHint* length;
  bool told_length = false;
  bool refused_by_sink = false;
  CURL* handle;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  // The length can only be asked for once the headers are in, so the first chunk is the moment to
  // do it. An empty LengthHint is skipped.
  if (!t->told_length && *t->length) {
    // libcurl gives -1 when the server announced no length; the hint then gets 0, so 0 means
    // unknown.
    curl_off_t announced = -1;
    curl_easy_getinfo(t->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    (*t->length)(announced > 0 ? static_cast<std::uint64_t>(announced) : 0);
  }
  t->told_length = true;
  std::size_t n = size * count;
  if (!(*t->sink)(std::string_view(data, n))) {
    t->refused_by_sink = true;
    // Any count other than n makes libcurl stop with CURLE_WRITE_ERROR; the flag lets fetch tell
    // this apart from other write errors.
    return 0;
  }
  return n;
}

// Adds the configured certificate authority to the store the system's roots are already in.
CURLcode add_authority(CURL*, void* ssl_ctx, void* user) {
  // Points at request.extra_ca_file, set through CURLOPT_SSL_CTX_DATA in fetch.
  const auto* file = static_cast<const std::string*>(user);
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
  // An error returned here fails the handshake, so an unreadable authority file ends the request
  // as "tls_failed" instead of going on without it.
  if (!store || X509_STORE_load_file(store, file->c_str()) != 1) return CURLE_SSL_CACERT_BADFILE;
  return CURLE_OK;
}

// fetch deals with CURLE_OK and CURLE_WRITE_ERROR before it calls this. Codes without a case of
// their own become "transfer_failed".
const char* kind_of(CURLcode code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return "timeout";
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return "unknown_host";
    case CURLE_COULDNT_CONNECT:
      return "unreachable";
    case CURLE_PEER_FAILED_VERIFICATION:
      return "certificate_rejected";
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
      return "tls_failed";
    case CURLE_HTTP_RETURNED_ERROR:
      return "http_error";
    case CURLE_TOO_MANY_REDIRECTS:
      return "too_many_redirects";
    // The first address is held to https as well, so a plain http address reports this word even
    // when no redirect took place.
    case CURLE_UNSUPPORTED_PROTOCOL:
      return "insecure_redirect";
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
      return "connection_lost";
    default:
      return "transfer_failed";
  }
}

using Handle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using List = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

// No items give a null list, which fetch tests for before setting the resolve and connect options.
List make_list(const std::vector<std::string>& items) {
  curl_slist* list = nullptr;
  for (const auto& item : items) list = curl_slist_append(list, item.c_str());
  return List(list, curl_slist_free_all);
}

}  // namespace

std::string fetch(const HttpRequest& request, const BodySink& sink, const LengthHint& length) {
  static std::once_flag global_init;
  std::call_once(global_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  Handle handle(curl_easy_init(), curl_easy_cleanup);
  if (!handle) return "transfer_failed";
  CURL* h = handle.get();
  List headers = make_list(request.headers);
  // The colons decide the option: "host:port:address" has two and goes to CURLOPT_RESOLVE,
  // "host:port:host:port" has three and goes to CURLOPT_CONNECT_TO.
  std::vector<std::string> resolve, connect_to;
  for (const auto& entry : request.redirects)
    (std::count(entry.begin(), entry.end(), ':') >= 3 ? connect_to : resolve).push_back(entry);
  List resolve_list = make_list(resolve), connect_list = make_list(connect_to);
  Transfer transfer{&sink, &length, false, false, h};

  curl_easy_setopt(h, CURLOPT_URL, request.address.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");  // a redirect never drops TLS
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
  // A status of 400 or above ends as "http_error", and the error page does not reach the sink as
  // if it were the download.
  curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_USERAGENT, request.user_agent.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  // libcurl reads this argument as a long through varargs, so the field must keep that type.
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, request.timeout_seconds);
  // A read that brings nothing for the whole time limit ends the transfer; a slow but steady
  // download of any length is not cut off.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, request.timeout_seconds);
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 65536L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  if (resolve_list) curl_easy_setopt(h, CURLOPT_RESOLVE, resolve_list.get());
  if (connect_list) curl_easy_setopt(h, CURLOPT_CONNECT_TO, connect_list.get());
  if (!request.extra_ca_file.empty()) {
#if LIBCURL_VERSION_NUM >= 0x075700
    curl_easy_setopt(h, CURLOPT_CA_CACHE_TIMEOUT, 0L);  // the added authority must not outlive this request
#endif
    // libcurl does not copy the list, the Transfer or this data pointer, so they must stay alive
    // until curl_easy_perform returns.
    curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, add_authority);
    curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, &request.extra_ca_file);
  }

  CURLcode code = curl_easy_perform(h);
  // Must come before the test of the code, which is CURLE_WRITE_ERROR for a refusing sink too.
  if (transfer.refused_by_sink) return "too_large";
  if (code == CURLE_WRITE_ERROR) return "write_failed";
  if (code != CURLE_OK) return kind_of(code);
  return "";
}

std::optional<UrlParts> parse_url(const std::string& address) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
  // With CURLU_PATH_AS_IS a path such as "/a/../b" keeps its dots, so the caller checks what was
  // written. An address without a scheme is refused.
  if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), CURLU_PATH_AS_IS) != CURLUE_OK)
    return std::nullopt;
  auto part = [&](CURLUPart which) -> std::optional<std::string> {
    char* text = nullptr;
    if (curl_url_get(url.get(), which, &text, 0) != CURLUE_OK) return std::nullopt;
    // Copied first, because the text belongs to libcurl and has to go back through curl_free.
    std::string out = text;
    curl_free(text);
    return out;
  };
  return UrlParts{part(CURLUPART_HOST), part(CURLUPART_PATH)};
}

}  // namespace quillet::services
