#pragma once
// The document an import reads, taken from its text in one pass without building the whole
// document as one JSON value: the lists named as compact (the topics and sessions, nearly all of
// any document) are kept as rows of typed values with their text in one buffer; the other
// listed keys (the small tables, the settings) as JSON values. Keys of the document that are
// not listed are read and dropped.
//
// What the reader keeps is what parsing the whole text would give: a key that repeats counts
// with its later value (also inside an entry), and numbers, texts and nested values keep their
// kinds. Lists and maps nested deeper than MAX_JSON_DEPTH make the text unreadable.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"

namespace quillet::api::import {

// One value of a compact entry.
struct Cell {
  enum class Kind : std::uint8_t { null, integer, real, text, nested };
  Kind kind = Kind::null;
  std::uint32_t key = 0;     // index into CompactList::keys
  std::uint32_t length = 0;  // text: its length in bytes
  union {
    std::int64_t integer = 0;  // true and false as 1 and 0 (a whole number beyond int64 is a real)
    double real;
    std::uint64_t offset;  // text: into CompactList::text; nested: into CompactList::nested
  };
};

// The entries of one compact list.
struct CompactList {
  struct Entry {
    std::size_t first = 0;  // its first cell
    std::size_t count = 0;  // its cells, in document order
    bool is_map = true;     // false: the entry is no map (a number, a text, a list)
  };
  std::vector<std::string> keys;  // every key the entries use, first seen first
  std::vector<Entry> entries;
  std::vector<Cell> cells;
  std::string text;          // the text values, one after another
  std::vector<Json> nested;  // lists and maps inside entries

  std::string_view text_of(const Cell& cell) const { return std::string_view(text).substr(cell.offset, cell.length); }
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

Reading read_document(std::string_view text, const std::vector<Key>& keys);

}  // namespace quillet::api::import
