#include "backend/api/import_document.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "common/json_builder.h"
#include "common/json_text.h"
#include "common/utf8.h"

namespace quillet::api::import {
namespace {

// Where the reader stands: inside the top-level map, inside a compact list, inside one of its
// entries, or inside a value it drops.
enum class Place : std::uint8_t { top, list, entry, skip };

// The library's parser drives this reader event by event (its SAX interface).
class Reader {
 public:
  // `budget`: what the values kept whole (everything but the compact lists' cells) may take in
  // memory, together.
  Reader(Document& doc, const std::vector<Key>& keys, std::size_t budget)
      : doc_(doc), keys_(keys), budget_(budget), budget_left_(budget) {
    doc_.parts.resize(keys.size());
  }

  bool null() { return scalar(Cell::Kind::null, 0, nullptr); }
  bool boolean(bool value) { return scalar(Cell::Kind::integer, value ? 1 : 0, value); }
  bool number_integer(std::int64_t value) { return scalar(Cell::Kind::integer, value, value); }
  bool number_unsigned(std::uint64_t value) {
    if (value > static_cast<std::uint64_t>(INT64_MAX) && !builder_) {
      // Beyond the stored whole numbers: kept as the real it is near, never as a wrapped one.
      Cell cell;
      cell.set_kind(Cell::Kind::real);
      cell.real = static_cast<double>(value);
      return place_scalar(cell, Json(value));
    }
    return scalar(Cell::Kind::integer, static_cast<std::int64_t>(value), value);
  }
  bool number_float(double value, const std::string& text) {
    if (builder_) return forward([&](BoundedBuilder& b) { return b.number_float(value, text); });
    Cell cell;
    cell.set_kind(Cell::Kind::real);
    cell.real = value;
    return place_scalar(cell, Json(value));
  }
  bool string(std::string& value) {
    if (builder_) return forward([&](BoundedBuilder& b) { return b.string(value); });
    if (in_entry()) return entry_text(value);
    return place_scalar(Cell{}, Json(std::move(value)));
  }
  // The same event from a reader that has the text as a view (an entry's text needs no copy of
  // its own).
  bool string(std::string_view value) {
    if (!builder_ && in_entry()) return entry_text(value);
    std::string copy(value);
    return string(copy);
  }
  bool binary(Json::binary_t&) { return false; }  // JSON text has none

  bool start_object(std::size_t length) { return start(true, length); }
  bool start_array(std::size_t length) { return start(false, length); }
  bool end_object() { return end(true); }
  bool end_array() { return end(false); }

  bool key(std::string& name) {
    if (builder_) return forward([&](BoundedBuilder& b) { return b.key(name); });
    return key(std::string_view(name));
  }
  bool key(std::string_view name) {
    if (builder_) {
      std::string copy(name);
      return forward([&](BoundedBuilder& b) { return b.key(copy); });
    }
    switch (places_.back()) {
      case Place::top:
        pending_part_ = part_of(name);
        break;
      case Place::entry:
        if (!key_of(name, pending_key_)) return false;
        break;
      default:
        break;
    }
    return true;
  }

  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception& e) {
    error_ = e.what();
    return false;
  }

  bool too_deep() const { return too_deep_ || (builder_ && builder_->too_deep()); }
  bool too_large() const { return too_large_ || (builder_ && builder_->too_large()); }
  const std::string& error() const { return error_.empty() && builder_ ? builder_->error() : error_; }
  // What the values kept whole took of the budget: a reading within a smaller budget that this
  // still fits would have gone the same way (every charge only adds).
  std::size_t charged() const { return budget_ - budget_left_; }

 private:
  static constexpr int NO_PART = -1;

  template <class F>
  bool forward(F&& event) {
    bool ok = event(*builder_);
    if (ok && depth_in_build_ == 0) finish_build();
    return ok;
  }

  CompactList& current_list() { return doc_.parts[static_cast<std::size_t>(list_part_)].compact; }

  bool in_entry() const { return !places_.empty() && places_.back() == Place::entry; }

  bool entry_text(std::string_view value) {
    if (value.size() > UINT32_MAX) return refuse_as_too_large();
    CompactList& list = current_list();
    Cell cell;
    cell.set_kind(Cell::Kind::text);
    cell.set_key(pending_key_);
    cell.offset = list.text.size();
    cell.length = static_cast<std::uint32_t>(value.size());
    list.text += value;
    list.cells.push_back(cell);
    return true;
  }

  int part_of(std::string_view name) const {
    for (std::size_t i = 0; i < keys_.size(); ++i)
      if (name == keys_[i].name) return static_cast<int>(i);
    return NO_PART;
  }

  bool refuse_as_too_large() {
    too_large_ = true;
    return false;
  }

  // What a key new to its list takes: its text in the list and in the index, and an index node.
  static std::size_t key_cost(std::string_view name) {
    return 2 * (json_cost::TEXT + json_cost::chars(name.size())) + json_cost::INDEX_NODE;
  }

  // Entries mostly list their keys in the same order, so the key after the previous one is
  // tried first. A key new to the list is charged to the budget.
  bool key_of(std::string_view name, std::uint32_t& key) {
    CompactList& list = current_list();
    std::uint32_t guess = last_key_ + 1;
    if (guess < list.keys.size() && list.keys[guess] == name) {
      key = last_key_ = guess;
      return true;
    }
    std::string text(name);
    auto found = key_index_.find(text);
    if (found == key_index_.end()) {
      const std::size_t cost = key_cost(name);
      if (list.keys.size() >= Cell::MAX_KEYS || cost > budget_left_) return refuse_as_too_large();
      budget_left_ -= cost;
      found = key_index_.emplace(text, static_cast<std::uint32_t>(list.keys.size())).first;
      list.keys.push_back(std::move(text));
    }
    key = last_key_ = found->second;
    return true;
  }

  // A number, true/false, null or text outside the builder: `cell` as an entry's value,
  // `value` anywhere else.
  template <class V>
  bool scalar(Cell::Kind kind, std::int64_t integer, V&& value) {
    if (builder_) {
      return forward([&](BoundedBuilder& b) {
        if constexpr (std::is_same_v<std::decay_t<V>, std::nullptr_t>)
          return b.null();
        else if constexpr (std::is_same_v<std::decay_t<V>, bool>)
          return b.boolean(value);
        else if constexpr (std::is_same_v<std::decay_t<V>, std::uint64_t>)
          return b.number_unsigned(value);
        else
          return b.number_integer(value);
      });
    }
    Cell cell;
    cell.set_kind(kind);
    cell.integer = integer;
    return place_scalar(cell, Json(std::forward<V>(value)));
  }

  bool place_scalar(Cell cell, Json value) {
    if (places_.empty()) {
      doc_.type_name = value.type_name();
      return true;
    }
    switch (places_.back()) {
      case Place::top:
        if (pending_part_ != NO_PART) {
          Part& part = doc_.parts[static_cast<std::size_t>(pending_part_)];
          part = Part{};
          part.present = true;
          if (!keys_[static_cast<std::size_t>(pending_part_)].compact) part.value = std::move(value);
        }
        break;
      case Place::list:
        ++current_list().others;
        break;
      case Place::entry:
        cell.set_key(pending_key_);
        current_list().cells.push_back(cell);
        break;
      case Place::skip:
        break;
    }
    return true;
  }

  bool start(bool object, std::size_t length) {
    if (++depth_ > MAX_JSON_DEPTH) {
      too_deep_ = true;
      return false;
    }
    if (builder_) {
      ++depth_in_build_;
      return object ? builder_->start_object(length) : builder_->start_array(length);
    }
    if (places_.empty()) {
      doc_.type_name = object ? "object" : "array";
      places_.push_back(object ? Place::top : Place::skip);
      return true;
    }
    switch (places_.back()) {
      case Place::top: {
        if (pending_part_ == NO_PART) {
          places_.push_back(Place::skip);
          return true;
        }
        Part& part = doc_.parts[static_cast<std::size_t>(pending_part_)];
        part = Part{};
        part.present = true;
        part.is_list = !object;
        if (!keys_[static_cast<std::size_t>(pending_part_)].compact) return begin_build(object, length, pending_part_);
        if (object) {
          places_.push_back(Place::skip);
        } else {
          list_part_ = pending_part_;
          key_index_.clear();
          places_.push_back(Place::list);
        }
        return true;
      }
      case Place::list: {
        CompactList& list = current_list();
        if (object)
          list.starts.push_back(list.cells.size());
        else
          ++list.others;
        last_key_ = UINT32_MAX;
        places_.push_back(object ? Place::entry : Place::skip);
        return true;
      }
      case Place::entry:
        return begin_build(object, length, NO_PART);
      case Place::skip:
        places_.push_back(Place::skip);
        return true;
    }
    return true;
  }

  bool end(bool object) {
    --depth_;
    if (builder_) {
      --depth_in_build_;
      return forward([&](BoundedBuilder& b) { return object ? b.end_object() : b.end_array(); });
    }
    places_.pop_back();
    return true;
  }

  // A value kept whole (a small table, the settings, a list or map inside an entry): the
  // bounded builder makes it from the events up to its end, from what is left of the budget.
  bool begin_build(bool object, std::size_t length, int part) {
    built_ = Json();
    builder_.emplace(built_, budget_left_);
    build_part_ = part;
    depth_in_build_ = 1;
    return object ? builder_->start_object(length) : builder_->start_array(length);
  }

  void finish_build() {
    budget_left_ -= builder_->used();
    builder_.reset();
    if (build_part_ != NO_PART) {
      doc_.parts[static_cast<std::size_t>(build_part_)].value = std::move(built_);
      return;
    }
    CompactList& list = current_list();
    Cell cell;
    cell.set_kind(Cell::Kind::nested);
    cell.set_key(pending_key_);
    cell.offset = list.nested.size();
    list.nested.push_back(std::move(built_));
    list.cells.push_back(cell);
  }

  Document& doc_;
  const std::vector<Key>& keys_;
  std::vector<Place> places_;
  std::size_t depth_ = 0;
  bool too_deep_ = false;
  bool too_large_ = false;
  std::string error_;

  int pending_part_ = NO_PART;  // the part the top-level key just read names
  int list_part_ = NO_PART;     // the compact list being read
  std::uint32_t pending_key_ = 0;
  std::uint32_t last_key_ = UINT32_MAX;
  std::unordered_map<std::string, std::uint32_t> key_index_;

  Json built_;
  std::optional<BoundedBuilder> builder_;
  std::size_t budget_;
  std::size_t budget_left_;
  std::size_t depth_in_build_ = 0;
  int build_part_ = NO_PART;
};

// Reads a JSON text into a reader event by event, as the library's parser would drive it, for
// texts the library reads without complaint; it stops at the first thing it leaves to the library
// instead: anything the library refuses (and whose message only the library gives), a byte order
// mark, a number beyond a double's range. It takes what the library takes, in the same way:
// white space of space, tab and line breaks; texts of well-formed UTF-8 without control
// characters, escapes as JSON has them (a surrogate pair makes one code point, a lone surrogate
// is refused); whole numbers as the library's unsigned or signed integers when they fit, others
// as the nearest double (correctly rounded, as strtod gives it). Texts without escapes reach the
// reader as views of the text itself.
class FastReader {
 public:
  enum class Result : std::uint8_t {
    finished,  // the whole text was read
    stopped,   // the reader refused an event
    unsure,    // left to the library: read the text again with it
  };

  FastReader(std::string_view text, Reader& reader)
      : at_(text.data()), end_(text.data() + text.size()), reader_(reader) {}

  // The white space between the tokens read so far: all of it, once the whole text was read.
  std::size_t blank_bytes() const { return blank_; }

  Result run() {
    if (at_ != end_ && static_cast<unsigned char>(*at_) == 0xEF) return Result::unsure;  // perhaps a byte order mark
    // The lists and maps open around the value being read: true for a map.
    std::vector<bool> open;
    skip_blank();
    for (;;) {
      // A value.
      if (at_ == end_) return Result::unsure;
      const char c = *at_;
      if (c == '{' || c == '[') {
        ++at_;
        const bool map = c == '{';
        if (!(map ? reader_.start_object(NO_LENGTH) : reader_.start_array(NO_LENGTH))) return Result::stopped;
        skip_blank();
        if (at_ != end_ && *at_ == (map ? '}' : ']')) {
          ++at_;
          if (!(map ? reader_.end_object() : reader_.end_array())) return Result::stopped;
        } else {
          open.push_back(map);
          if (map)
            if (Result r = member_key(); r != Result::finished) return r;
          continue;
        }
      } else if (Result r = scalar(); r != Result::finished) {
        return r;
      }
      // What follows a value: the end of the text, the next item, or the end of a list or map.
      for (;;) {
        skip_blank();
        if (open.empty()) return at_ == end_ ? Result::finished : Result::unsure;
        if (at_ == end_) return Result::unsure;
        const bool map = open.back();
        if (*at_ == ',') {
          ++at_;
          skip_blank();
          if (map)
            if (Result r = member_key(); r != Result::finished) return r;
          break;
        }
        if (*at_ != (map ? '}' : ']')) return Result::unsure;
        ++at_;
        open.pop_back();
        if (!(map ? reader_.end_object() : reader_.end_array())) return Result::stopped;
      }
    }
  }

 private:
  static constexpr std::size_t NO_LENGTH = static_cast<std::size_t>(-1);  // as the library gives it

  void skip_blank() {
    const char* first = at_;
    while (at_ != end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) ++at_;
    blank_ += static_cast<std::size_t>(at_ - first);
  }

  static bool plain(unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }

  // Passes the bytes of a text that need no attention (plain() ones), eight at a time while it
  // can: a word holds none of the others when none of its bytes is a quote or a backslash, below
  // 0x20 or above 0x7F (each test exact for the word as a whole).
  void skip_plain() {
    constexpr std::uint64_t ONES = 0x0101010101010101ULL, HIGH = 0x8080808080808080ULL;
    const auto has_zero = [&](std::uint64_t v) { return (v - ONES) & ~v; };
    while (end_ - at_ >= 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, at_, sizeof word);
      const std::uint64_t other =
          has_zero(word ^ (ONES * '"')) | has_zero(word ^ (ONES * '\\')) | ((word - ONES * 0x20) & ~word) | word;
      if (other & HIGH) break;
      at_ += 8;
    }
    while (at_ != end_ && plain(static_cast<unsigned char>(*at_))) ++at_;
  }

  // A member's key and its colon, with the white space after it.
  Result member_key() {
    std::string_view name;
    if (at_ == end_ || *at_ != '"' || !text(name)) return Result::unsure;
    if (!reader_.key(name)) return Result::stopped;
    skip_blank();
    if (at_ == end_ || *at_ != ':') return Result::unsure;
    ++at_;
    skip_blank();
    return Result::finished;
  }

  bool literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - at_) < word.size() || std::string_view(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  static Result passed(bool taken) { return taken ? Result::finished : Result::stopped; }

  Result scalar() {
    switch (*at_) {
      case '"': {
        std::string_view value;
        if (!text(value)) return Result::unsure;
        return passed(reader_.string(value));
      }
      case 't':
        return literal("true") ? passed(reader_.boolean(true)) : Result::unsure;
      case 'f':
        return literal("false") ? passed(reader_.boolean(false)) : Result::unsure;
      case 'n':
        return literal("null") ? passed(reader_.null()) : Result::unsure;
      default:
        return number();
    }
  }

  static bool is_digit(char c) { return c >= '0' && c <= '9'; }

  Result number() {
    const char* first = at_;
    const bool negative = *at_ == '-';
    if (negative) ++at_;
    if (at_ == end_ || !is_digit(*at_)) return Result::unsure;
    if (*at_ == '0')
      ++at_;  // a digit after a leading zero is a second token, which the library refuses
    else
      while (at_ != end_ && is_digit(*at_)) ++at_;
    const char* digits_end = at_;
    bool whole = true;
    if (at_ != end_ && *at_ == '.') {
      whole = false;
      ++at_;
      if (at_ == end_ || !is_digit(*at_)) return Result::unsure;
      while (at_ != end_ && is_digit(*at_)) ++at_;
    }
    if (at_ != end_ && (*at_ == 'e' || *at_ == 'E')) {
      whole = false;
      ++at_;
      if (at_ != end_ && (*at_ == '+' || *at_ == '-')) ++at_;
      if (at_ == end_ || !is_digit(*at_)) return Result::unsure;
      while (at_ != end_ && is_digit(*at_)) ++at_;
    }
    if (whole) {
      // As the library's strtoull and strtoll: an integer when it fits, else the double near it.
      std::uint64_t magnitude = 0;
      bool fits = true;
      for (const char* d = first + (negative ? 1 : 0); d != digits_end && fits; ++d) {
        const auto digit = static_cast<std::uint64_t>(*d - '0');
        fits = magnitude <= (UINT64_MAX - digit) / 10;
        magnitude = magnitude * 10 + digit;
      }
      constexpr auto LOWEST_MAGNITUDE = static_cast<std::uint64_t>(INT64_MAX) + 1;
      if (fits && !negative) return passed(reader_.number_unsigned(magnitude));
      if (fits && magnitude <= LOWEST_MAGNITUDE)
        return passed(
            reader_.number_integer(magnitude == LOWEST_MAGNITUDE ? INT64_MIN : -static_cast<std::int64_t>(magnitude)));
    }
    double value = 0;
    auto [end, error] = std::from_chars(first, at_, value);
    // Out of range either way (the library refuses an overflow; an underflow is left to it too).
    if (error != std::errc() || end != at_ || !std::isfinite(value)) return Result::unsure;
    number_text_.assign(first, at_);
    return passed(reader_.number_float(value, number_text_));
  }

  // The code point of four hex digits at `at_`, or -1.
  long hex4() {
    if (end_ - at_ < 4) return -1;
    long code = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = *at_++;
      code <<= 4;
      if (c >= '0' && c <= '9')
        code |= c - '0';
      else if (c >= 'a' && c <= 'f')
        code |= c - 'a' + 10;
      else if (c >= 'A' && c <= 'F')
        code |= c - 'A' + 10;
      else
        return -1;
    }
    return code;
  }

  // One escape after its backslash, decoded onto decoded_.
  bool escape() {
    if (at_ == end_) return false;
    const char c = *at_++;
    switch (c) {
      case '"':
      case '\\':
      case '/':
        decoded_ += c;
        return true;
      case 'b':
        decoded_ += '\b';
        return true;
      case 'f':
        decoded_ += '\f';
        return true;
      case 'n':
        decoded_ += '\n';
        return true;
      case 'r':
        decoded_ += '\r';
        return true;
      case 't':
        decoded_ += '\t';
        return true;
      case 'u': {
        long code = hex4();
        if (code < 0 || (code >= 0xDC00 && code <= 0xDFFF)) return false;
        if (code >= 0xD800 && code <= 0xDBFF) {
          if (end_ - at_ < 2 || at_[0] != '\\' || at_[1] != 'u') return false;
          at_ += 2;
          const long low = hex4();
          if (low < 0xDC00 || low > 0xDFFF) return false;
          code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        utf8::append(decoded_, static_cast<std::uint32_t>(code));
        return true;
      }
      default:
        return false;
    }
  }

  // A text from its opening quote; `value` views the text itself, or decoded_ when it has
  // escapes (valid until the next text).
  bool text(std::string_view& value) {
    ++at_;
    const char* first = at_;
    bool escaped = false;
    for (;;) {
      const char* run = at_;
      skip_plain();
      if (escaped) decoded_.append(run, at_);
      if (at_ == end_) return false;
      const auto c = static_cast<unsigned char>(*at_);
      if (c == '"') {
        value = escaped ? std::string_view(decoded_) : std::string_view(first, static_cast<std::size_t>(at_ - first));
        ++at_;
        return true;
      }
      if (c < 0x20) return false;
      if (c == '\\') {
        if (!escaped) decoded_.assign(first, at_);
        escaped = true;
        ++at_;
        if (!escape()) return false;
        continue;
      }
      // c is above 0x7F: the library takes what Unicode's table of well-formed sequences takes.
      const utf8::Sequence sequence = utf8::decode(std::string_view(at_, static_cast<std::size_t>(end_ - at_)), 0);
      if (!sequence.ok) return false;
      if (escaped) decoded_.append(at_, sequence.length);
      at_ += sequence.length;
    }
  }

  const char* at_;
  const char* end_;
  std::size_t blank_ = 0;
  Reader& reader_;
  std::string decoded_;
  std::string number_text_;
};

// The bytes of a JSON text outside white space between its tokens: what its values are made of,
// whether it is written on one line or pretty-printed.
std::size_t significant_bytes(std::string_view text) {
  std::size_t blank = 0;
  bool in_text = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_text) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_text = false;
    } else if (c == '"') {
      in_text = true;
    } else if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
      ++blank;
    }
  }
  return text.size() - blank;
}

}  // namespace

Json CompactList::entry_value(std::size_t index) const {
  Json out = Json::object();
  auto [first, end] = cells_of(index);
  for (std::size_t i = first; i < end; ++i) {
    const Cell& cell = cells[i];
    Json& member = out[keys[cell.key]];
    switch (cell.kind()) {
      case Cell::Kind::null:
        member = nullptr;
        break;
      case Cell::Kind::integer:
        member = cell.integer;
        break;
      case Cell::Kind::real:
        member = cell.real;
        break;
      case Cell::Kind::text:
        member = std::string(text_of(cell));
        break;
      case Cell::Kind::nested:
        member = nested[cell.offset];
        break;
    }
  }
  return out;
}

namespace {

// What a reading that stopped gives: why it stopped.
Reading stopped_reading(const Reader& reader) {
  Reading out;
  out.too_deep = reader.too_deep();
  out.too_large = !out.too_deep && reader.too_large();
  if (out.too_deep)
    out.error = "the JSON text nests deeper than " + std::to_string(MAX_JSON_DEPTH) + " levels";
  else if (reader.too_large())
    out.error = "the JSON text holds more values than its size allows";
  else
    out.error = reader.error();
  if (out.error.empty()) out.error = "not valid JSON";
  return out;
}

}  // namespace

Reading read_document_with_library(std::string_view text, const std::vector<Key>& keys) {
  Document doc;
  Reader reader(doc, keys, json_value_budget(significant_bytes(text)));
  if (!Json::sax_parse(text.begin(), text.end(), &reader, nlohmann::json::input_format_t::json, /*strict=*/true))
    return stopped_reading(reader);
  Reading out;
  out.document = std::move(doc);
  return out;
}

Reading read_document(std::string_view text, const std::vector<Key>& keys) {
  {
    // The budget is that of the text's bytes outside white space, which only the reading counts:
    // it reads within the budget of all the bytes, and the document stands when what it took
    // fits the smaller one. Anything else is read again by the library, within the right budget.
    Document doc;
    Reader reader(doc, keys, json_value_budget(text.size()));
    FastReader fast(text, reader);
    if (fast.run() == FastReader::Result::finished &&
        reader.charged() <= json_value_budget(text.size() - fast.blank_bytes())) {
      Reading out;
      out.document = std::move(doc);
      return out;
    }
  }
  return read_document_with_library(text, keys);
}

}  // namespace quillet::api::import
