// The release check: the site's manifest first, then the latest release on the release host.
#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <cctype>

#include "backend/updater/http.h"
#include "backend/updater/updater.h"
#include "backend/version/version.h"
#include "common/errors.h"
#include "common/utf8.h"

namespace quillet::updater {
namespace {

std::string trim(const std::string& s) {
  const char* blank = " \t\n\r\f\v";
  auto first = s.find_first_not_of(blank);
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(blank) - first + 1);
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Surrounding blanks and any leading "v"/"V" removed.
std::string clean_version(const std::string& text) {
  std::string t = trim(text);
  auto first = t.find_first_not_of("vV");
  return first == std::string::npos ? std::string() : t.substr(first);
}

// A preferred name matches a file name; "*" stands for any run of characters.
bool name_matches(const std::string& pattern, const std::string& name) {
  auto star = pattern.find('*');
  if (star == std::string::npos) return pattern == name;
  std::string head = pattern.substr(0, star), tail = pattern.substr(star + 1);
  return name.size() >= head.size() + tail.size() && name.compare(0, head.size(), head) == 0 &&
         name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
}

// Whether `name` holds `version` as a whole version, not as part of a longer one.
bool carries_version(const std::string& name, const std::string& version) {
  if (version.empty()) return false;
  auto part_of_version = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '.'; };
  for (auto at = name.find(version); at != std::string::npos; at = name.find(version, at + 1)) {
    const std::size_t end = at + version.size();
    if ((at == 0 || !part_of_version(name[at - 1])) && (end == name.size() || !part_of_version(name[end]))) return true;
  }
  return false;
}

// The key matched by the earliest preferred name, or nullptr; among the keys a name matches, the
// first that carries `version` (a release may still list the package of an older version), else
// the first.
const std::string* choose(const std::vector<std::string>& keys, const std::vector<std::string>& preferred,
                          const std::string& version) {
  for (const auto& pattern : preferred) {
    const std::string* first = nullptr;
    for (const auto& key : keys) {
      if (!name_matches(pattern, key)) continue;
      if (carries_version(key, version)) return &key;
      if (!first) first = &key;
    }
    if (first) return first;
  }
  return nullptr;
}

// Whether a code point is a letter, a digit or "_" in any script.
bool is_word_character(char32_t c) {
  if (c < 0x80) return std::isalnum(static_cast<int>(c)) || c == '_';
  static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return utf8 && ::iswalnum_l(static_cast<wint_t>(c), utf8);
}

// The code point of the UTF-8 sequence starting at `at` (a broken one counts as its first byte).
char32_t code_point_at(const std::string& s, std::size_t at) {
  const auto lead = static_cast<unsigned char>(s[at]);
  const int length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 1;
  if (length == 1 || at + static_cast<std::size_t>(length) > s.size()) return lead;
  char32_t c = lead & (0x7f >> length);
  for (int k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(s[at + k]) & 0x3f);
  return c;
}

// The start of the UTF-8 sequence that ends just before `at`.
std::size_t start_before(const std::string& s, std::size_t at) {
  std::size_t i = at - 1;
  for (int k = 0; k < 3 && i > 0 && (static_cast<unsigned char>(s[i]) & 0xc0) == 0x80; ++k) --i;
  return i;
}

// The first run of exactly 64 hexadecimal digits in `line` that stands as a word of its own (no
// letter or digit of any script, nor "_", right before or after it); empty when there is none.
std::string digest_in(const std::string& line) {
  auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  for (std::size_t i = 0; i < line.size();) {
    if (!hex(line[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < line.size() && hex(line[end])) ++end;
    const bool alone_before = i == 0 || !is_word_character(code_point_at(line, start_before(line, i)));
    const bool alone_after = end == line.size() || !is_word_character(code_point_at(line, end));
    if (end - i == 64 && alone_before && alone_after) return line.substr(i, 64);
    i = end;
  }
  return {};
}

Json fetch_json(const std::string& address, const Config& config) {
  std::string body = open(address, config);
  if (!utf8::valid(body)) throw UpdateError("not_utf8");
  try {
    return Json::parse(body);
  } catch (const Json::parse_error&) {
    throw UpdateError("not_json");
  }
}

const std::string& text_of(const Json& v) {
  if (!v.is_string()) throw std::invalid_argument("not text");
  return v.get_ref<const std::string&>();
}

// Fills `result` from the manifest and answers true, or answers false and leaves it alone.
bool from_manifest(Json& result, const Config& config, const std::vector<std::string>& preferred) {
  try {
    Json manifest = fetch_json(config.update_manifest(), config);
    if (!manifest.is_object()) return false;
    std::string version = manifest.contains("version") ? clean_version(text_of(manifest["version"])) : "";
    const Json& assets = manifest.contains("assets") ? manifest["assets"] : Json();
    if (version.empty() || !assets.is_object()) return false;
    std::vector<std::string> keys;
    for (auto it = assets.begin(); it != assets.end(); ++it) keys.push_back(it.key());
    const std::string* asset = choose(keys, preferred, version);
    if (!asset) return false;
    const Json& entry = assets.at(*asset);
    if (!entry.is_object()) return false;
    Json url = entry.contains("url") ? entry["url"] : Json();
    if (!url_ok(url, config)) return false;
    Json filled = result;
    filled["version"] = version;
    filled["notes"] = manifest.contains("notes") && !manifest["notes"].is_null() ? text_of(manifest["notes"]) : "";
    filled["url"] = url;
    filled["asset"] = *asset;
    std::string digest =
        entry.contains("sha256") && !entry["sha256"].is_null() ? lower(trim(text_of(entry["sha256"]))) : "";
    filled["sha256"] = digest.empty() ? Json() : Json(digest);
    if (manifest.contains("page") && url_ok(manifest["page"], config)) filled["page"] = manifest["page"];
    result = std::move(filled);
    return true;
  } catch (const std::exception&) {
    return false;  // the manifest contributes nothing; the release host is asked
  }
}

// The release's text member, empty when absent or null; another kind fails the call.
std::string release_text(const Json& release, const char* key) {
  if (!release.contains(key) || release[key].is_null()) return {};
  if (!release[key].is_string()) fail("InvalidValue", std::string("the release's ") + key + " is not text");
  return release[key].get<std::string>();
}

std::vector<const Json*> release_assets(const Json& release) {
  std::vector<const Json*> out;
  if (!release.contains("assets") || release["assets"].is_null()) return out;
  const Json& assets = release["assets"];
  if (!assets.is_array()) fail("InvalidValue", "the release's assets are not a list");
  for (const Json& a : assets) {
    if (!a.is_object()) fail("InvalidValue", "a release asset is not an object");
    out.push_back(&a);
  }
  return out;
}

std::vector<std::string> split_blanks(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  for (char c : line) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!field.empty()) fields.push_back(std::move(field));
      field.clear();
    } else {
      field += c;
    }
  }
  if (!field.empty()) fields.push_back(std::move(field));
  return fields;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    auto end = text.find_first_of("\r\n", start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

Json expected_sha256(const Json& release, const std::string& asset, const Config& config) {
  for (const Json* a : release_assets(release)) {
    if (!a->contains("name") || !(*a)["name"].is_string() || lower((*a)["name"].get<std::string>()) != "checksums.txt")
      continue;
    std::string text;
    try {
      const Json& url = a->contains("browser_download_url") ? (*a)["browser_download_url"] : Json();
      if (!url.is_string()) continue;
      text = open(url.get<std::string>(), config);
    } catch (const UpdateError&) {
      continue;  // an unreadable checksum file is passed over
    }
    for (const auto& line : lines_of(text)) {
      auto fields = split_blanks(line);
      if (fields.size() >= 2 && fields.back() == asset) return lower(fields.front());
    }
  }
  for (const auto& line : lines_of(release_text(release, "body"))) {
    if (line.find(asset) == std::string::npos) continue;
    if (std::string digest = digest_in(line); !digest.empty()) return lower(digest);
  }
  return nullptr;
}

}  // namespace

Json check(const Config& config, const std::vector<std::string>& preferred) {
  Json result = {{"available", false},
                 {"version", nullptr},
                 {"notes", ""},
                 {"url", nullptr},
                 {"page", config.releases_page()},
                 {"asset", nullptr},
                 {"sha256", nullptr},
                 {"current", version::APP_VERSION},
                 {"source", nullptr},
                 {"error", nullptr}};
  if (from_manifest(result, config, preferred)) {
    result["source"] = "site";
    result["available"] = is_newer(result["version"].get<std::string>(), version::APP_VERSION);
    return result;
  }
  Json release;
  try {
    release = fetch_json(config.releases_api(), config);
  } catch (const UpdateError& e) {
    result["error"] = e.kind();
    return result;
  }
  if (!release.is_object()) fail("InvalidValue", "the release answer is not an object");
  result["source"] = "github";
  std::string version = clean_version(release_text(release, "tag_name"));
  result["version"] = version.empty() ? Json() : Json(version);
  // The notes are shown as given when they are text; only a digest looked up in them needs them.
  const auto body = release.find("body");
  result["notes"] = body != release.end() && body->is_string() ? *body : Json("");

  Json index = Json::object();  // name -> asset; a later asset of the same name replaces an earlier one
  std::vector<std::string> names;
  for (const Json* a : release_assets(release)) {
    if (!a->contains("name") || !(*a)["name"].is_string()) continue;
    std::string name = (*a)["name"].get<std::string>();
    if (!index.contains(name)) names.push_back(name);
    index[name] = *a;
  }
  if (const std::string* asset = choose(names, preferred, version)) {
    const Json& chosen = index[*asset];
    Json url = chosen.contains("browser_download_url") ? chosen["browser_download_url"] : Json();
    if (url_ok(url, config) && url.get<std::string>().rfind(config.repo_prefix(), 0) == 0) {
      result["url"] = url;
      result["asset"] = *asset;
    }
  }
  if (result["asset"].is_string())
    result["sha256"] = expected_sha256(release, result["asset"].get<std::string>(), config);
  result["available"] = !result["version"].is_null() && is_newer(version, version::APP_VERSION);
  return result;
}

}  // namespace quillet::updater
