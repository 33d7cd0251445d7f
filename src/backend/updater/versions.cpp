// Version order: PEP 440, with a digit-run comparison for texts that are not PEP 440 versions.
#include <algorithm>
#include <optional>
#include <regex>
#include <variant>

#include "backend/updater/updater.h"

namespace quillet::updater {
namespace {

// Whole numbers of any length, kept as digit text without leading zeros.
std::string number(const std::string& digits) {
  // "007" becomes "7"; "000" and an empty text become "0".
  auto first = digits.find_first_not_of('0');
  return first == std::string::npos ? "0" : digits.substr(first);
}
// Relies on `number()` having removed leading zeros: then the longer text is the larger number
// ("10" over "9"), and texts of equal length order as numbers do. No conversion means no overflow.
int compare_numbers(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a < b ? -1 : (a > b ? 1 : 0);
}

// An absent part differs from a zero one: "1.0" has no `post`, while "1.0.post0" has "0" and sorts
// higher.
struct Pep440 {
  std::string epoch = "0";
  std::vector<std::string> release;                // trailing zeros removed
  std::optional<std::pair<int, std::string>> pre;  // a=0, b=1, rc=2
  std::optional<std::string> post, dev;
  // Both alternatives are strings, so only the index tells them apart, and values must be built
  // and read by index.
  std::optional<std::vector<std::variant<std::string, std::string>>> local;  // index 0: number, 1: word
};

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::optional<Pep440> parse_pep440(const std::string& text) {
  // Groups: 1 epoch, 2 release, 3 to 5 pre-release, 6 to 9 post-release (7 for the bare "-N" form,
  // 9 for the spelled one), 10 to 12 dev, 13 local. A new capturing group would shift the numbers
  // used below.
  static const std::regex pattern(R"re(^\s*v?(?:(?:([0-9]+)!)?([0-9]+(?:\.[0-9]+)*)))re"
                                  R"re(([-_.]?(a|b|c|rc|alpha|beta|pre|preview)[-_.]?([0-9]+)?)?)re"
                                  R"re(((?:-([0-9]+))|(?:[-_.]?(post|rev|r)[-_.]?([0-9]+)?))?)re"
                                  R"re(([-_.]?(dev)[-_.]?([0-9]+)?)?)re"
                                  R"re((?:\+([a-z0-9]+(?:[-_.][a-z0-9]+)*))?\s*$)re",
                                  std::regex::icase);
  std::smatch m;
  if (!std::regex_match(text, m, pattern)) return std::nullopt;
  Pep440 v;
  if (m[1].matched) v.epoch = number(m[1]);
  std::string release = m[2];
  for (std::size_t start = 0;;) {
    auto dot = release.find('.', start);
    // At the last piece `dot` is npos, and the length is still large enough to take the rest.
    // "1.10.0" gives 1, 10, 0, and the loop below then drops the final 0, so it equals "1.10".
    v.release.push_back(number(release.substr(start, dot - start)));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  while (!v.release.empty() && v.release.back() == "0") v.release.pop_back();
  if (m[3].matched) {
    std::string letter = lower(m[4]);
    // Rank 2 takes in c, rc, pre and preview alike. A missing number counts as 0, so "1.0rc"
    // equals "1.0rc0".
    int rank = (letter == "a" || letter == "alpha") ? 0 : (letter == "b" || letter == "beta") ? 1 : 2;
    v.pre = std::make_pair(rank, m[5].matched ? number(m[5]) : std::string("0"));
  }
  // "1.0-2" is post-release 2 through group 7; "1.0.post" has no number and becomes 0.
  if (m[6].matched) v.post = m[7].matched ? number(m[7]) : (m[9].matched ? number(m[9]) : std::string("0"));
  if (m[10].matched) v.dev = m[12].matched ? number(m[12]) : std::string("0");
  if (m[13].matched) {
    v.local.emplace();
    std::string local = lower(m[13]);
    std::size_t start = 0;
    while (start <= local.size()) {
      // The three separators are equivalent: "ubuntu-1" and "ubuntu.1" both give the word "ubuntu"
      // and the number 1.
      auto sep = local.find_first_of("-_.", start);
      std::string part = local.substr(start, sep == std::string::npos ? std::string::npos : sep - start);
      if (std::all_of(part.begin(), part.end(), [](unsigned char c) { return std::isdigit(c); }))
        v.local->emplace_back(std::in_place_index<0>, number(part));
      else
        v.local->emplace_back(std::in_place_index<1>, part);
      if (sep == std::string::npos) break;
      start = sep + 1;
    }
  }
  return v;
}

// When one list is the start of the other, the shorter is lower: 1.2 before 1.2.1.
int compare_lists(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    if (int c = compare_numbers(a[i], b[i])) return c;
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// A key part that may stand below (-1) or above (+1) every real value.
struct Part {
  int infinity = 0;
  int rank = 0;
  std::string n;
};
// Two parts with the same non-zero `infinity` are equal; their `n` is empty and is not looked at.
int compare_parts(const Part& a, const Part& b) {
  if (a.infinity != b.infinity) return a.infinity < b.infinity ? -1 : 1;
  if (a.infinity) return 0;
  if (a.rank != b.rank) return a.rank < b.rank ? -1 : 1;
  return compare_numbers(a.n, b.n);
}

// The first differing part decides, in the order epoch, release, pre, post, dev, local. This gives
// 1.0.dev1 < 1.0a1 < 1.0rc1 < 1.0 < 1.0.post1.
int compare(const Pep440& a, const Pep440& b) {
  if (int c = compare_numbers(a.epoch, b.epoch)) return c;
  if (int c = compare_lists(a.release, b.release)) return c;
  // A dev release without a pre- or post-release sorts before every pre-release of its version.
  auto pre = [](const Pep440& v) {
    if (!v.pre && !v.post && v.dev) return Part{-1, 0, {}};
    if (!v.pre) return Part{1, 0, {}};
    return Part{0, v.pre->first, v.pre->second};
  };
  if (int c = compare_parts(pre(a), pre(b))) return c;
  auto post = [](const Pep440& v) { return v.post ? Part{0, 0, *v.post} : Part{-1, 0, {}}; };
  if (int c = compare_parts(post(a), post(b))) return c;
  // A missing dev part stands highest, so 1.0a1.dev1 sorts before 1.0a1; a missing post part above
  // stands lowest.
  auto dev = [](const Pep440& v) { return v.dev ? Part{0, 0, *v.dev} : Part{1, 0, {}}; };
  if (int c = compare_parts(dev(a), dev(b))) return c;
  // With at least one side absent, equality means both are; otherwise the version with a local
  // part is higher.
  if (!a.local || !b.local) return a.local == b.local ? 0 : (a.local ? 1 : -1);
  // Local segments: numbers above words, words in text order, a shorter prefix first.
  const auto &la = *a.local, &lb = *b.local;
  for (std::size_t i = 0; i < std::min(la.size(), lb.size()); ++i) {
    if (la[i].index() != lb[i].index()) return la[i].index() == 0 ? 1 : -1;
    const std::string& x = la[i].index() == 0 ? std::get<0>(la[i]) : std::get<1>(la[i]);
    const std::string& y = lb[i].index() == 0 ? std::get<0>(lb[i]) : std::get<1>(lb[i]);
    int c = la[i].index() == 0 ? compare_numbers(x, y) : (x < y ? -1 : (x > y ? 1 : 0));
    if (c) return c;
  }
  return la.size() == lb.size() ? 0 : (la.size() < lb.size() ? -1 : 1);
}

// Removes every leading v, so "v1.2" gives "1.2"; a text of nothing else gives an empty one.
std::string strip_v(const std::string& text) {
  auto first = text.find_first_not_of("vV");
  return first == std::string::npos ? std::string() : text.substr(first);
}

}  // namespace

std::vector<std::string> parse_digits(const std::string& text) {
  std::vector<std::string> runs;
  // Stops after four runs, so "1.2.3.4.5" gives 1, 2, 3, 4 and a fifth run cannot affect the
  // order.
  for (std::size_t i = 0; i < text.size() && runs.size() < 4;) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    runs.push_back(number(text.substr(i, end - i)));
    i = end;
  }
  if (runs.empty()) runs.push_back("0");
  return runs;
}

bool is_newer(const std::string& remote, const std::string& local) {
  std::string r = strip_v(remote), l = strip_v(local);
  auto rv = parse_pep440(r), lv = parse_pep440(l);
  // Both texts must parse; if one does not, both are compared by digit runs, so the two sides are
  // measured alike. Equal versions are not newer.
  if (rv && lv) return compare(*rv, *lv) > 0;
  auto a = parse_digits(r), b = parse_digits(l);
  std::size_t n = std::max(a.size(), b.size());
  // Padding keeps length from deciding: "1.3-nightly" gives 1, 3, 0 against "1.3.0" and is not
  // newer, whereas `compare_lists` would rank the unpadded list lower.
  a.resize(n, "0");
  b.resize(n, "0");
  return compare_lists(a, b) > 0;
}

}  // namespace quillet::updater
