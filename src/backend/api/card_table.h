#pragma once
// Reading a table of cards from text (internal to the API): comma-, semicolon- or tab-separated,
// with or without a header row, and the plain-text export of common card apps (its
// `#separator:`, `#html:`, `#columns:` and `#... column:` lines first, HTML in the fields).
// Pure text work, safe from any thread.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::api::cards {

// The largest text read: 50 MiB.
inline constexpr std::size_t MAX_TABLE_BYTES = std::size_t{50} * 1024 * 1024;

// What a card's fields come from: a column index (from 0) per field, absent when not mapped.
struct Mapping {
  std::optional<std::size_t> question, answer, subject, topic;
};

// What the caller may fix instead of leaving it to the guesses.
struct TableOptions {
  std::optional<char> separator;
  std::optional<bool> header;  // the first row names the columns
  std::optional<bool> html;    // fields hold HTML, to be turned into text
  Mapping mapping;             // each field left absent is found from the column names
};

struct Row {
  std::size_t line = 0;  // of the text, from 1, where the row starts
  std::string question, answer, subject, topic;
};

struct Problem {
  std::size_t line = 0;  // 0 when the problem is the text as a whole
  std::string message;
  std::string text() const;  // "Line 4: ..." or the message alone
};

struct Table {
  char separator = ',';
  bool header = false;
  bool html = false;
  std::vector<std::string> columns;  // the header's names, or "Column 1", "Column 2", ...
  Mapping mapping;
  std::vector<Row> rows;           // every row that makes a card
  std::vector<Problem> problems;   // the rows that cannot
  std::optional<Problem> refusal;  // set when the text cannot be read as a table at all
};

// The first line of `text` (from 1) where it stops being well-formed UTF-8, or 0 when it is.
std::size_t first_bad_utf8_line(std::string_view text);

// Reads the table. A text that cannot be read as one (too large, not UTF-8, a quote left open,
// no column for the question or the answer) gives no rows and one problem; a row without a
// question or an answer gives a problem naming its line, and the other rows are read on.
Table read_table(std::string_view text, const TableOptions& options);

// Fields joined by commas, quoted where a field holds a comma, a quote or a line break.
std::string csv_line(const std::vector<std::string>& fields);

}  // namespace quillet::api::cards
