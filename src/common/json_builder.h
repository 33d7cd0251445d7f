#pragma once
// Builds a JSON value from the events of the library's SAX parser, within a memory budget and
// MAX_JSON_DEPTH: what every reader of outside JSON text uses, so that reading never costs more
// than a few times the text and a large map reads in linear time.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/json.h"
#include "common/json_text.h"

namespace quillet {

namespace json_cost {

// What the values built from a text take in memory at most, in bytes, as measured with the
// allocator (each block rounded up to 16 bytes with 8 of its own) and including what taking the
// value apart again costs (the library moves the items of a list or map aside to free them
// without recursion). A list keeps its items in one block that grows by doubling; a map keeps
// its members in order in such a block; a text longer than the 15 bytes kept inline gets a
// block of its own.
constexpr std::size_t block(std::size_t bytes) { return (bytes + 8 + 15) / 16 * 16; }
constexpr std::size_t LIST_ITEM = 4 * sizeof(Json);                             // slot, growth, freeing
constexpr std::size_t MAP_MEMBER = sizeof(Json::object_t::value_type) * 3 / 2;  // key and value, growth
constexpr std::size_t LIST = 48, MAP = 48;                                      // an empty one
constexpr std::size_t TEXT = block(sizeof(std::string));
constexpr std::size_t chars(std::size_t length) { return length > 15 ? block(length + 1) : 0; }
// A map keeps its members in order and finds a key by looking at each; past this many members
// the reader finds repeated keys through an index by hash instead, so that a map of a million
// keys reads in linear time. Each indexed member costs an index node while the map is read.
constexpr std::size_t INDEXED_FROM = 64;
constexpr std::size_t INDEX_NODE = 64;

}  // namespace json_cost

// Builds the value of a JSON text event by event (the library's SAX interface): stops at the
// first list or map nested deeper than MAX_JSON_DEPTH, and once the values built would take more
// than `budget` bytes. Texts and keys are moved out of the parser, not copied.
class BoundedBuilder {
 public:
  BoundedBuilder(Json& root, std::size_t budget) : root_(root), budget_(budget) {}

  bool null() { return add(Json(nullptr), 0); }
  bool boolean(bool value) { return add(Json(value), 0); }
  bool number_integer(Json::number_integer_t value) { return add(Json(value), 0); }
  bool number_unsigned(Json::number_unsigned_t value) { return add(Json(value), 0); }
  bool number_float(Json::number_float_t value, const std::string&) { return add(Json(value), 0); }
  bool string(std::string& value) {
    const std::size_t cost = json_cost::TEXT + json_cost::chars(value.size());
    return add(Json(std::move(value)), cost);
  }
  bool binary(Json::binary_t&) { return false; }  // JSON text has none

  bool start_object(std::size_t) { return open(Json::value_t::object, json_cost::MAP); }
  bool start_array(std::size_t) { return open(Json::value_t::array, json_cost::LIST); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  // A key that repeats keeps its first place and takes its later value, as the library's own
  // reader does.
  bool key(std::string& name) {
    if (!charge(json_cost::MAP_MEMBER + json_cost::chars(name.size()))) return false;
    Open& map = open_.back();
    auto& items = static_cast<Json::object_t::Container&>(map.value->get_ref<Json::object_t&>());
    if (!map.index && items.size() >= json_cost::INDEXED_FROM) {
      if (!charge(items.size() * json_cost::INDEX_NODE)) return false;
      map.index = std::make_unique<std::unordered_multimap<std::size_t, std::size_t>>();
      for (std::size_t i = 0; i < items.size(); ++i) map.index->emplace(hash_(items[i].first), i);
    }
    const std::size_t hash = map.index ? hash_(name) : 0;
    if (map.index) {
      auto [first, last] = map.index->equal_range(hash);
      for (auto it = first; it != last; ++it)
        if (items[it->second].first == name) return at(items[it->second].second);
      if (!charge(json_cost::INDEX_NODE)) return false;
    } else {
      for (auto& item : items)
        if (item.first == name) return at(item.second);
    }
    items.emplace_back(std::move(name), Json());
    if (map.index) map.index->emplace(hash, items.size() - 1);
    return at(items.back().second);
  }

  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception& ex) {
    error_ = ex.what();
    return false;
  }

  bool too_deep() const { return too_deep_; }
  bool too_large() const { return too_large_; }
  std::size_t used() const { return used_; }  // bytes charged so far
  bool failed() const { return too_deep_ || too_large_ || !error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  bool at(Json& member) {
    member_ = &member;
    return true;
  }

  bool charge(std::size_t bytes) {
    used_ += bytes;
    if (used_ <= budget_) return true;
    too_large_ = true;
    return false;
  }

  // A list or map not closed yet; a large map with the index of its keys.
  struct Open {
    Json* value = nullptr;
    std::unique_ptr<std::unordered_multimap<std::size_t, std::size_t>> index;
  };

  // Places a value where the text has it: the whole value, the next item of the open list, or
  // the member whose key came last. Answers where it went.
  Json* place(Json&& value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& parent = *open_.back().value;
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    *member_ = std::move(value);
    return member_;
  }

  bool add(Json&& value, std::size_t cost) {
    const bool in_list = !open_.empty() && open_.back().value->is_array();
    if (!charge(cost + (in_list ? json_cost::LIST_ITEM : 0))) return false;
    place(std::move(value));
    return true;
  }

  bool open(Json::value_t type, std::size_t cost) {
    if (open_.size() >= MAX_JSON_DEPTH) {
      too_deep_ = true;
      return false;
    }
    const bool in_list = !open_.empty() && open_.back().value->is_array();
    if (!charge(cost + (in_list ? json_cost::LIST_ITEM : 0))) return false;
    open_.push_back(Open{place(Json(type)), nullptr});
    return true;
  }

  bool close() {
    open_.pop_back();
    return true;
  }

  Json& root_;
  std::size_t budget_;
  std::size_t used_ = 0;
  std::vector<Open> open_;  // outermost first
  Json* member_ = nullptr;  // the member of the innermost open map whose key came last
  std::hash<std::string_view> hash_;
  bool too_deep_ = false;
  bool too_large_ = false;
  std::string error_;
};

}  // namespace quillet
