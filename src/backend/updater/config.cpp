// The updater's configuration and the acceptance rule for addresses.
#include <sys/utsname.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "backend/updater/updater.h"
#include "backend/version/version.h"
#include "platform/desktop.h"
#include "platform/services.h"

namespace quillet::updater {
namespace {

// Splits at commas and blanks. An item is stored only when it is non-empty, so "a, b" gives two
// entries although two separators meet. The closing NUL counts as a separator too, which stores
// the last item before the loop ends. A null text, as from an unset variable, gives an empty list.
std::vector<std::string> split_list(const char* text) {
  std::vector<std::string> out;
  if (!text) return out;
  std::string item;
  for (const char* p = text;; ++p) {
    if (*p == '\0' || *p == ',' || *p == ' ' || *p == '\t' || *p == '\n') {
      if (!item.empty()) out.push_back(item);
      item.clear();
      if (*p == '\0') break;
    } else {
      item += *p;
    }
  }
  return out;
}

// Debian's name for the running machine's architecture.
std::string debian_arch() {
  utsname u{};
  std::string machine = uname(&u) == 0 ? u.machine : "";
  if (machine == "x86_64") return "amd64";
  if (machine == "aarch64") return "arm64";
  // Covers i386 to i686: four characters, an 'i' first and "86" from the third on.
  if (machine.size() == 4 && machine[0] == 'i' && machine.substr(2) == "86") return "i386";
  if (machine.rfind("armv7", 0) == 0) return "armhf";
  if (machine == "ppc64le") return "ppc64el";
  // An empty name means uname failed, and amd64 is assumed; a name not mapped above is passed on
  // unchanged.
  return machine.empty() ? "amd64" : machine;
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

}  // namespace

std::string Config::update_manifest() const { return site + "/updates.json"; }
std::string Config::releases_api() const { return api_base + "/repos/" + owner + "/" + repo + "/releases/latest"; }
std::string Config::releases_page() const { return web_base + "/" + owner + "/" + repo + "/releases/latest"; }
// The closing slash matters to `url_ok`: without it, a repository whose name merely starts with
// this one's would match the prefix.
std::string Config::repo_prefix() const { return web_base + "/" + owner + "/" + repo + "/"; }
std::string Config::user_agent() const {
  return std::string("Quillet/") + version::APP_VERSION + " (+" + releases_page() + ")";
}
std::vector<std::string> Config::allowed_hosts() const {
  std::vector<std::string> hosts{web_host, api_host};
  hosts.insert(hosts.end(), asset_hosts.begin(), asset_hosts.end());
  hosts.insert(hosts.end(), site_hosts.begin(), site_hosts.end());
  return hosts;
}

Config build_config() {
  Config c;
  c.site = version::SITE;
  c.web_host = "github.com";
  c.api_host = "api.github.com";
  c.asset_hosts = {"objects.githubusercontent.com", "github-releases.githubusercontent.com"};
  c.site_hosts.assign(std::begin(version::SITE_HOSTS), std::end(version::SITE_HOSTS));
  // The bases are built from the host names so that `url_ok`, which checks the host first and then
  // the prefix, sees both agree. A copy that changes one must change the other.
  c.web_base = "https://" + c.web_host;
  c.api_base = "https://" + c.api_host;
  c.owner = version::GITHUB_OWNER;
  c.repo = version::GITHUB_REPO;
  c.redirects = split_list(std::getenv("QUILLET_UPDATE_RESOLVE"));
  // A variable that is set but empty counts as unset.
  if (const char* ca = std::getenv("QUILLET_UPDATE_CA"); ca && *ca) c.extra_ca_file = ca;
  c.download_dir = platform::user_cache_dir() / "Quillet-update";
  return c;
}

std::vector<std::string> preferred_assets() {
  return {"quillet_*_" + debian_arch() + ".deb", "quillet-*-Linux.tar.gz"};
}

bool url_ok(const Json& address, const Config& config) {
  if (!address.is_string()) return false;
  const std::string& text = address.get_ref<const std::string&>();
  if (text.rfind("https://", 0) != 0) return false;
  std::optional<services::UrlParts> parsed = services::get().parse_url(text);
  if (!parsed || !parsed->host) return false;
  // Only the address's host is lowered; the entries in `Config` must already be lower-case to
  // match.
  std::string host = lower(*parsed->host);
  auto hosts = config.allowed_hosts();
  if (std::find(hosts.begin(), hosts.end(), host) == hosts.end()) return false;
  if (host == config.web_host) return text.rfind(config.repo_prefix(), 0) == 0;
  return true;
}

}  // namespace quillet::updater
