#pragma once
// The document an import reads, taken from its text in one pass without building the whole
// document as one JSON value: the lists named as compact (the tables) are kept as rows of typed
// values with their text in one buffer; the other listed keys (the settings) as JSON values.
// Keys of the document that are not listed are read and dropped.
//
// Memory: a cell takes 16 bytes for at least five bytes of text (`"":1,`), an entry 8 for at
// least three (`{},`); the values kept whole (the settings, lists and maps inside entries) and
// the keys charge one budget that grows with the text's bytes outside white space, so a
// document reads within the same memory however it is laid out.
//
// What the reader keeps is what parsing the whole text would give: a key that repeats counts
// with its later value (also inside an entry), and numbers, texts and nested values keep their
// kinds. Lists and maps nested deeper than MAX_JSON_DEPTH make the text unreadable.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/json.h"

namespace quillet::api::import {

// A list that grows in blocks of its own and never moves what it holds, so that reading a large
// document costs what it keeps, without the copy of everything that a growing vector makes.
template <class T>
class Blocks {
 public:
  static constexpr std::size_t BLOCK = 4096;

  void push_back(const T& value) {
    if (size_ % BLOCK == 0) blocks_.push_back(std::make_unique<T[]>(BLOCK));
    blocks_.back()[size_ % BLOCK] = value;
    ++size_;
  }
  T& operator[](std::size_t i) { return blocks_[i / BLOCK][i % BLOCK]; }
  const T& operator[](std::size_t i) const { return blocks_[i / BLOCK][i % BLOCK]; }
  T& back() { return (*this)[size_ - 1]; }
  std::size_t size() const { return size_; }

 private:
  std::vector<std::unique_ptr<T[]>> blocks_;
  std::size_t size_ = 0;
};

// One value of a compact entry: 16 bytes, so that a document of tiny values stays within a few
// times its size.
struct Cell {
  enum class Kind : std::uint8_t { null, integer, real, text, nested };
  static constexpr std::uint32_t MAX_KEYS = std::uint32_t{1} << 24;

  std::uint32_t key : 24 = 0;  // index into CompactList::keys
  std::uint32_t kind_bits : 8 = 0;
  std::uint32_t length = 0;  // text: its length in bytes
  union {
    std::int64_t integer = 0;  // true and false as 1 and 0 (a whole number beyond int64 is a real)
    double real;
    std::uint64_t offset;  // text: into CompactList::text; nested: into CompactList::nested
  };

  Kind kind() const { return static_cast<Kind>(kind_bits); }
  void set_kind(Kind k) { kind_bits = static_cast<std::uint8_t>(k); }
  void set_key(std::uint32_t k) { key = k & (MAX_KEYS - 1); }  // the reader keeps k below MAX_KEYS
};
static_assert(sizeof(Cell) == 16);

// The entries of one compact list. Entries that are no map are only counted: an import skips
// them.
struct CompactList {
  std::vector<std::string> keys;  // every key the entries use, first seen first
  Blocks<std::uint64_t> starts;   // per map entry: its first cell; its cells run to the next one's
  std::size_t others = 0;         // entries that are no map (a number, a text, a list)
  Blocks<Cell> cells;             // the map entries' values, in document order
  std::string text;               // the text values, one after another
  std::vector<Json> nested;       // lists and maps inside entries

  std::size_t size() const { return starts.size(); }  // the map entries
  // The cells of map entry `index`, [first, end).
  std::pair<std::size_t, std::size_t> cells_of(std::size_t index) const {
    return {starts[index], index + 1 < starts.size() ? starts[index + 1] : cells.size()};
  }
  std::string_view text_of(const Cell& cell) const { return std::string_view(text).substr(cell.offset, cell.length); }
  // Map entry `index` as a JSON map; a repeated key keeps its later value.
  Json entry_value(std::size_t index) const;
};

// One listed key of the document.
struct Part {
  bool present = false;  // the document has the key
  bool is_list = false;  // its value is a list
  CompactList compact;   // a compact key's list
  Json value;            // any other key's value
};

struct Document {
  std::string type_name;    // of the top-level value: "object", "array", "string", ...
  std::vector<Part> parts;  // one per listed key, in the order given
};

struct Key {
  const char* name;
  bool compact;
};

struct Reading {
  std::optional<Document> document;
  bool too_deep = false;
  bool too_large = false;  // its values would take more memory than its size allows
  std::string error;       // the parser's message when there is no document
};

// Reads the document: its usual texts by a reader of its own, anything else (every text the
// library refuses included, with the library's message) by the library's parser.
Reading read_document(std::string_view text, const std::vector<Key>& keys);
// The same reading by the library's parser alone: what read_document gives for every text.
Reading read_document_with_library(std::string_view text, const std::vector<Key>& keys);

}  // namespace quillet::api::import
