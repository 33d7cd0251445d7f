#include "backend/api/import_document.h"

#include <unordered_map>

#include "common/json_builder.h"
#include "common/json_text.h"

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
      : doc_(doc), keys_(keys), budget_left_(budget) {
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
    if (!places_.empty() && places_.back() == Place::entry) {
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
    return place_scalar(Cell{}, Json(std::move(value)));
  }
  bool binary(Json::binary_t&) { return false; }  // JSON text has none

  bool start_object(std::size_t length) { return start(true, length); }
  bool start_array(std::size_t length) { return start(false, length); }
  bool end_object() { return end(true); }
  bool end_array() { return end(false); }

  bool key(std::string& name) {
    if (builder_) return forward([&](BoundedBuilder& b) { return b.key(name); });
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

 private:
  static constexpr int NO_PART = -1;

  template <class F>
  bool forward(F&& event) {
    bool ok = event(*builder_);
    if (ok && depth_in_build_ == 0) finish_build();
    return ok;
  }

  CompactList& current_list() { return doc_.parts[static_cast<std::size_t>(list_part_)].compact; }

  int part_of(const std::string& name) const {
    for (std::size_t i = 0; i < keys_.size(); ++i)
      if (name == keys_[i].name) return static_cast<int>(i);
    return NO_PART;
  }

  bool refuse_as_too_large() {
    too_large_ = true;
    return false;
  }

  // What a key new to its list takes: its text in the list and in the index, and an index node.
  static std::size_t key_cost(const std::string& name) {
    return 2 * (json_cost::TEXT + json_cost::chars(name.size())) + json_cost::INDEX_NODE;
  }

  // Entries mostly list their keys in the same order, so the key after the previous one is
  // tried first. A key new to the list is charged to the budget.
  bool key_of(const std::string& name, std::uint32_t& key) {
    CompactList& list = current_list();
    std::uint32_t guess = last_key_ + 1;
    if (guess < list.keys.size() && list.keys[guess] == name) {
      key = last_key_ = guess;
      return true;
    }
    auto found = key_index_.find(name);
    if (found == key_index_.end()) {
      const std::size_t cost = key_cost(name);
      if (list.keys.size() >= Cell::MAX_KEYS || cost > budget_left_) return refuse_as_too_large();
      budget_left_ -= cost;
      found = key_index_.emplace(name, static_cast<std::uint32_t>(list.keys.size())).first;
      list.keys.push_back(name);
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
  std::size_t budget_left_;
  std::size_t depth_in_build_ = 0;
  int build_part_ = NO_PART;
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

Reading read_document(std::string_view text, const std::vector<Key>& keys) {
  Reading out;
  Document doc;
  Reader reader(doc, keys, json_value_budget(significant_bytes(text)));
  bool ok = Json::sax_parse(text.begin(), text.end(), &reader, nlohmann::json::input_format_t::json, /*strict=*/true);
  if (ok) {
    out.document = std::move(doc);
    return out;
  }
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

}  // namespace quillet::api::import
