// WebDAV requests for calendar sync (libcurl) and the multistatus answers they bring (libxml2).
#include <curl/curl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <mutex>

#include "services/services.h"

namespace quillet::services {
namespace {

using Handle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using List = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

// What on_body needs between calls. The text is the response's own body, not a copy, and the limit
// covers the whole answer, not one chunk.
struct Body {
  std::string* text;
  std::size_t limit;
  bool too_large = false;
};

// Keeps the answer up to its limit; a shorter count than given ends the transfer.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* body = static_cast<Body*>(user);
  // The text never grows past the limit, so the subtraction cannot wrap. With a limit of 100 and
  // 80 bytes held, a chunk of 20 is kept and one of 21 is refused whole.
  if (size * count > body->limit - body->text->size()) {
    body->too_large = true;
    return 0;
  }
  body->text->append(data, size * count);
  return size * count;
}

// The casts matter: std::isspace is undefined for negative values, which bytes above 127 become
// where char is signed. On header lines this also removes the closing line break.
std::string trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return std::string(text);
}

// Keeps the ETag and Location headers of the final answer.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* response = static_cast<DavResponse*>(user);
  std::string_view line(data, size * count);
  // Only the first colon splits, so a Location value keeps the colon after its scheme. The status
  // line has none and is passed over.
  auto colon = line.find(':');
  if (colon != std::string_view::npos) {
    std::string name = trimmed(line.substr(0, colon));
    // Header names are case-insensitive, so "ETag" and "etag" must both match. If a name comes
    // twice, the later value stays.
    for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (name == "etag") response->etag = trimmed(line.substr(colon + 1));
    if (name == "location") response->location = trimmed(line.substr(colon + 1));
  }
  // The full count is returned for ignored headers too; a different count would end the transfer.
  return size * count;
}

// Coarser than its counterpart in transfer.cpp: a connection lost midway counts as "unreachable"
// here. dav_request checks its own size flag first, because a body over the limit would end up in
// the default case.
const char* failure_of(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
      return "unreachable";
    case CURLE_COULDNT_RESOLVE_HOST:
      return "unknown_host";
    case CURLE_OPERATION_TIMEDOUT:
      return "timeout";
    case CURLE_PEER_FAILED_VERIFICATION:
      return "certificate_rejected";
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
      return "tls_failed";
    case CURLE_UNSUPPORTED_PROTOCOL:
      return "refused_scheme";
    default:
      return "transfer_failed";
  }
}

// Works on the parsed host, not on the start of the text, so a host such as "localhost.example"
// does not pass. An address that cannot be parsed gives false and then has to be https.
bool is_loopback_http(const std::string& url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return false;
  // Both start as null because the second lookup is skipped when the first fails, and curl_free
  // accepts null.
  char* scheme = nullptr;
  char* host = nullptr;
  bool loopback = false;
  if (curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
      curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK) {
    loopback =
        std::strcmp(scheme, "http") == 0 &&
        (std::strcmp(host, "127.0.0.1") == 0 || std::strcmp(host, "[::1]") == 0 || std::strcmp(host, "localhost") == 0);
  }
  curl_free(scheme);
  curl_free(host);
  return loopback;
}

// The local name of an element in the namespace `ns`, or "" for another namespace.
std::string_view name_in(const xmlNode* node, const char* ns) {
  if (node->type != XML_ELEMENT_NODE || !node->ns || !node->ns->href) return {};
  // The namespace's full name is compared, not its prefix, since each server picks its own:
  // "D:href" and "d:href" both match.
  if (std::strcmp(reinterpret_cast<const char*>(node->ns->href), ns) != 0) return {};
  // The view points into the document and is valid only as long as that lives.
  return reinterpret_cast<const char*>(node->name);
}

// The colon belongs to the namespace name; this is not a prefix.
constexpr const char* DAV = "DAV:";
constexpr const char* CALDAV = "urn:ietf:params:xml:ns:caldav";

std::string text_of(const xmlNode* node) {
  // Joins the text of the element and what lies below it into a new buffer, which the caller must
  // free.
  xmlChar* content = xmlNodeGetContent(node);
  std::string out = content ? reinterpret_cast<const char*>(content) : "";
  xmlFree(content);
  return out;
}

// Looks at direct children only. A property without an href gives an empty list, which replaces
// what the resource held before.
std::vector<std::string> hrefs_in(const xmlNode* node) {
  std::vector<std::string> out;
  for (const xmlNode* c = node->children; c; c = c->next)
    if (name_in(c, DAV) == "href") out.push_back(trimmed(text_of(c)));
  return out;
}

// Sets only what it finds, so several propstats of one response add up in the same resource. A
// property that comes twice keeps the later value.
void read_prop(const xmlNode* prop, DavResource& r) {
  for (const xmlNode* p = prop->children; p; p = p->next) {
    // An element has one namespace, so at least one of these is empty and matches no name below.
    const std::string_view dav = name_in(p, DAV), caldav = name_in(p, CALDAV);
    if (dav == "getetag") r.etag = trimmed(text_of(p));
    if (dav == "displayname") r.display_name = trimmed(text_of(p));
    if (dav == "current-user-principal") r.principal_hrefs = hrefs_in(p);
    if (caldav == "calendar-home-set") r.calendar_home_hrefs = hrefs_in(p);
    // Not trimmed, unlike the short values: this is a whole calendar text.
    if (caldav == "calendar-data") r.calendar_data = text_of(p);
    if (dav == "resourcetype") {
      for (const xmlNode* t = p->children; t; t = t->next) {
        // A calendar normally carries both marks, so the two tests are independent.
        if (name_in(t, DAV) == "collection") r.is_collection = true;
        if (name_in(t, CALDAV) == "calendar") r.is_calendar = true;
      }
    }
  }
}

// Whether a propstat's status line says 2xx ("HTTP/1.1 200 OK").
bool status_ok(const xmlNode* propstat) {
  for (const xmlNode* c = propstat->children; c; c = c->next) {
    if (name_in(c, DAV) != "status") continue;
    const std::string line = text_of(c);
    auto space = line.find(' ');
    // In "HTTP/1.1 404 Not Found" the first space is at 8 and the "4" at 9 gives false. A line
    // that ends at the space compares an empty text and is false too.
    return space != std::string::npos && line.compare(space + 1, 1, "2") == 0;
  }
  // A propstat without a status line counts as good.
  return true;
}

}  // namespace

DavResponse dav_request(const DavRequest& request) {
  DavResponse response;
  static std::once_flag global_init;
  std::call_once(global_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  const bool plain = is_loopback_http(request.url);
  // Plain http is let through for the local machine only. The check comes before any handle
  // exists, so a refused address causes no traffic.
  if (!plain && request.url.rfind("https://", 0) != 0) {
    response.failure = "refused_scheme";
    return response;
  }
  Handle handle(curl_easy_init(), curl_easy_cleanup);
  if (!handle) {
    response.failure = "transfer_failed";
    return response;
  }
  CURL* h = handle.get();
  curl_slist* list = nullptr;
  for (const auto& header : request.headers) list = curl_slist_append(list, header.c_str());
  List headers(list, curl_slist_free_all);

  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  // Replaces only the method word. Without it the body set below would turn the request into a
  // POST.
  curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, plain ? "http" : "https");
  // A redirect comes back as an ordinary answer with its status and Location, so the caller
  // decides whether to send the credentials on.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, request.timeout_seconds);
  // Limits the whole exchange, not just the connecting: 20 seconds to connect leave 60 in total.
  curl_easy_setopt(h, CURLOPT_TIMEOUT, request.timeout_seconds * 3);
  curl_easy_setopt(h, CURLOPT_USERAGENT, "Quillet");
  if (!request.username.empty()) {
    curl_easy_setopt(h, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(h, CURLOPT_USERNAME, request.username.c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD, request.password.c_str());
  }
  // An empty PUT still needs a body of length 0, so the method is tested as well.
  if (!request.body.empty() || request.method == "PUT") {
    // libcurl keeps this pointer without copying, so the request must outlive the transfer. The
    // size is given explicitly because libcurl would otherwise stop at the first zero byte.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.c_str());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  }
  if (headers) curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  Body body{&response.body, request.max_body_bytes};
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &response);

  CURLcode code = curl_easy_perform(h);
  // An HTTP error status is not a failure here: a 404 leaves `failure` alone and is reported
  // through `status`. After a failure the body may hold the part that had arrived.
  if (code != CURLE_OK) {
    response.failure = body.too_large ? "too_large" : failure_of(code);
    return response;
  }
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  response.status = static_cast<int>(status);
  return response;
}

// Text that cannot be parsed, another root element and a multistatus without responses all give an
// empty list, so the caller cannot tell them apart.
std::vector<DavResource> parse_multistatus(const std::string& xml) {
  std::vector<DavResource> out;
  // No network access and no entity expansion: the answer is data only.
  std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
      xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "multistatus.xml", nullptr,
                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
      xmlFreeDoc);
  if (!doc) return out;
  const xmlNode* root = xmlDocGetRootElement(doc.get());
  if (!root || name_in(root, DAV) != "multistatus") return out;
  for (const xmlNode* r = root->children; r; r = r->next) {
    if (name_in(r, DAV) != "response") continue;
    DavResource resource;
    for (const xmlNode* c = r->children; c; c = c->next) {
      if (name_in(c, DAV) == "href") resource.href = trimmed(text_of(c));
      // Servers report missing properties in a propstat of their own, often with 404. Skipping it
      // keeps its empty elements from overwriting values found in a good one.
      if (name_in(c, DAV) != "propstat" || !status_ok(c)) continue;
      for (const xmlNode* p = c->children; p; p = p->next)
        if (name_in(p, DAV) == "prop") read_prop(p, resource);
    }
    // Without an href there is nothing to address the resource by. One whose propstats were all
    // skipped is still listed, with its href alone.
    if (!resource.href.empty()) out.push_back(std::move(resource));
  }
  return out;
}

}  // namespace quillet::services
