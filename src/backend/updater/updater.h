#pragma once
// Finds a newer release and downloads it verified; never runs or installs anything.
//
// Two sources are asked in order: the update manifest on the product site, then the latest
// release of the product's repository on the release host. Every address contacted must pass
// `url_ok`. A download is refused unless a SHA-256 digest is known beforehand and is kept only
// when the file's digest matches it.
//
// Everything the module reaches (addresses, hosts, trusted roots, time limits, the download
// folder) comes from one `Config` value; `build_config()` is the build's own, so tests can point
// a copy at a local HTTPS server with a test certificate authority.
//
// Thread safety: every function may run on several threads at once; they share nothing except
// the download progress counters, which are atomic.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"

namespace quillet::updater {

struct Config {
  std::string site;                      // SITE: scheme, www host, optional port
  std::string api_base;                  // scheme, API host, optional port
  std::string web_base;                  // scheme, web-front host, optional port
  std::string owner, repo;               // GITHUB_OWNER, GITHUB_REPO
  std::string web_host, api_host;        // the release host's web front and API host
  std::vector<std::string> asset_hosts;  // its two asset-download hosts
  std::vector<std::string> site_hosts;   // _SITE_HOSTS: www, bare, downloads
  // Where connections really go, in curl's forms: "host:port:address" (resolve) or
  // "host:port:connect-host:connect-port" (connect-to). Empty in the build's configuration.
  std::vector<std::string> redirects;
  std::string extra_ca_file;                      // a certificate authority trusted beside the system's
  long timeout_seconds = 15;                      // TIMEOUT: connecting, and each read
  std::size_t max_answer_bytes = 4u << 20;        // manifests, release answers, checksum files
  std::uint64_t max_download_bytes = 1ull << 30;  // a release file
  std::filesystem::path download_dir;             // a folder of the user's own

  std::string update_manifest() const;             // UPDATE_MANIFEST
  std::string releases_api() const;                // RELEASES_API
  std::string releases_page() const;               // RELEASES_PAGE
  std::string repo_prefix() const;                 // _REPO_PREFIX
  std::string user_agent() const;                  // USER_AGENT
  std::vector<std::string> allowed_hosts() const;  // _ALLOWED_HOSTS
};

// The build's configuration, with the test seam applied: QUILLET_UPDATE_RESOLVE (entries as in
// `Config::redirects`, separated by commas or blanks) and QUILLET_UPDATE_CA (a PEM file).
Config build_config();

// Release files in order of preference for this machine: the Debian package of the running
// architecture ("quillet_<version>_<arch>.deb", matched with any version), then the archive
// "quillet-<version>-Linux.tar.gz". A name holding "*" matches any run of characters.
std::vector<std::string> preferred_assets();

// The acceptance rule for every address the updater contacts.
bool url_ok(const Json& address, const Config& config);

// One GET over verified TLS. Answers the body, or throws `UpdateError` with a short kind.
class UpdateError : public std::runtime_error {
 public:
  explicit UpdateError(const std::string& kind) : std::runtime_error(kind) {}
  const char* kind() const noexcept { return what(); }
};
std::string open(const std::string& address, const Config& config);

// Version order under PEP 440; texts that are not PEP 440 versions compare by their digit runs.
bool is_newer(const std::string& remote, const std::string& local);
// The numeric fallback: the first four digit runs as numbers ({0} when there are none).
std::vector<std::string> parse_digits(const std::string& text);

// The check result (keys in the documented order).
Json check(const Config& config, const std::vector<std::string>& preferred);

// The download result: {ok, path, sha256, error}.
Json download(const Json& address, const Json& expected_sha256, const Config& config);

// Lower-case hexadecimal SHA-256 of a file, read in 1 MiB blocks; throws when it cannot be read.
std::string sha256_of(const std::filesystem::path& file);

// Shows the file selected in the file manager, else opens its folder; false when neither worked.
bool reveal(const std::filesystem::path& file);

// How far the running download got (0 total when the server did not say).
struct Progress {
  bool active = false;
  std::uint64_t received = 0, total = 0;
};
Progress download_progress();

}  // namespace quillet::updater
