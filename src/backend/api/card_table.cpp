/*
 * Turns delimited text, such as CSV or a card app's export, into question and answer rows, and
 * writes single CSV lines. read_table drives the work: it checks size and encoding, reads the
 * leading directive lines, settles the separator, splits the rest into records, and then maps
 * columns to fields. The byte offset and the count of directive lines pass from one step to the
 * next, so that messages can name lines of the whole text. A refusal ends the import with no rows,
 * while a row that lacks its question or answer is only listed as a problem.
 */
#include "backend/api/card_table.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "common/utf8.h"

namespace quillet::api::cards {
namespace {

// The casts to unsigned char are needed because std::isspace is undefined for negative values,
// which bytes of non-ASCII text can have. For blank text both ends meet and the result is empty.
std::string trimmed(std::string_view text) {
  std::size_t a = 0, b = text.size();
  while (a < b && std::isspace(static_cast<unsigned char>(text[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1]))) --b;
  return std::string(text.substr(a, b - a));
}

std::string lower_trimmed(std::string_view text) {
  std::string out = trimmed(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// --- card-app header lines ----------------------------------------------------------------

struct Directives {
  // Empty when no line named a separator or the name was unknown; problem tells the two apart.
  std::optional<char> separator;
  // Optional so that "not stated" differs from "false": read_table falls back to its default only
  // when neither the caller nor the text decides.
  std::optional<bool> html;
  std::optional<std::string> columns;      // the names, still joined by the separator
  std::optional<std::size_t> deck_column;  // from 0
  std::vector<std::size_t> meta_columns;   // the deck, note type, tags and id columns, from 0
  // Added to the line number of the first record, so it must count every directive line consumed,
  // including those with unknown keys.
  std::size_t lines = 0;                   // how many lines they take at the top
  std::optional<Problem> problem;
};

// Tab and space are compared with the raw value as well, since trimming would leave nothing of
// them. The other separators may have blanks around them.
std::optional<char> separator_named(std::string_view value) {
  const std::string name = lower_trimmed(value);
  if (name == "tab" || value == "\t") return '\t';
  if (name == "comma" || name == ",") return ',';
  if (name == "semicolon" || name == ";") return ';';
  if (name == "pipe" || name == "|") return '|';
  if (name == "colon" || name == ":") return ':';
  if (name == "space" || value == " ") return ' ';
  return std::nullopt;
}

// Reads the `#key:value` lines the text starts with; other lines starting with '#' end them.
Directives read_directives(std::string_view text, std::size_t& offset) {
  Directives d;
  while (offset < text.size() && text[offset] == '#') {
    std::size_t end = text.find('\n', offset);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(offset + 1, end - offset - 1);
    // With Windows line ends the carriage return would otherwise stay in the value and end up in
    // the last name of a columns line.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t colon = line.find(':');
    // The offset has not moved yet, so this line stays in the text and is read as the first
    // record.
    if (colon == std::string_view::npos) break;
    const std::string key = lower_trimmed(line.substr(0, colon));
    const std::string_view value = line.substr(colon + 1);
    ++d.lines;
    if (key == "separator") {
      d.separator = separator_named(value);
      // The first unknown separator is the one reported, even if a later line names a known one.
      if (!d.separator && !d.problem)
        d.problem = Problem{d.lines, "the separator \"" + trimmed(value) + "\" is not one this import reads"};
    } else if (key == "html") {
      d.html = lower_trimmed(value) == "true";
    } else if (key == "columns") {
      d.columns = std::string(value);
    } else if (key == "deck column" || key == "notetype column" || key == "tags column" || key == "guid column") {
      const std::string n = trimmed(value);
      // Fewer than six digits keeps std::stoul within range. Columns are counted from 1 in the
      // text, so 0 is ignored and "3" is stored as index 2.
      if (!n.empty() && std::all_of(n.begin(), n.end(), ::isdigit) && n.size() < 6 && std::stoul(n) > 0) {
        d.meta_columns.push_back(std::stoul(n) - 1);
        if (key == "deck column") d.deck_column = std::stoul(n) - 1;
      }
    }
    offset = end < text.size() ? end + 1 : end;
  }
  return d;
}

// --- records ------------------------------------------------------------------------------

struct Record {
  // Where the record starts, even when a quoted field carries it over several lines.
  std::size_t line;
  std::vector<std::string> fields;
};

// Splits the text into records of fields. A field that starts with a double quote runs to the
// closing quote (a doubled quote inside stands for one) and may span lines.
std::vector<Record> read_records(std::string_view text, std::size_t offset, std::size_t first_line, char sep,
                                 std::optional<Problem>& refusal) {
  std::vector<Record> out;
  std::size_t line = first_line;
  std::size_t i = offset;
  while (i < text.size()) {
    // The line is taken before the fields are read, because quoted line breaks move the counter
    // on.
    Record record{line, {}};
    std::string field;
    bool done = false;
    while (!done) {
      field.clear();
      // Only a quote at the very start of a field opens quoting. In a field such as 5" pipe the
      // quote is plain text.
      if (i < text.size() && text[i] == '"') {
        // Kept apart from the running counter, so that an unclosed quote is reported where it
        // opened and not at the end of the text.
        const std::size_t opened = line;
        ++i;
        bool closed = false;
        while (i < text.size()) {
          const char c = text[i];
          if (c == '"') {
            // The field "a ""b""" reads as a "b": each doubled quote adds one quote, and the last
            // single one closes the field.
            if (i + 1 < text.size() && text[i + 1] == '"') {
              field += '"';
              i += 2;
              continue;
            }
            ++i;
            closed = true;
            break;
          }
          // Without this count, all records after a multi-line field would report line numbers
          // that are too low.
          if (c == '\n') ++line;
          field += c;
          ++i;
        }
        if (!closed) {
          refusal = Problem{opened, "a quote opened on this line is never closed"};
          // Records read so far are dropped too; read_table stops as soon as the refusal is set.
          return {};
        }
        // Anything after the closing quote up to the separator belongs to the field.
        while (i < text.size() && text[i] != sep && text[i] != '\n' && text[i] != '\r') field += text[i++];
      } else {
        while (i < text.size() && text[i] != sep && text[i] != '\n' && text[i] != '\r') field += text[i++];
      }
      record.fields.push_back(field);
      // A separator keeps the record open, so a line ending in one yields an empty last field:
      // "a," gives "a" and "".
      if (i < text.size() && text[i] == sep) {
        ++i;
      } else {
        // Takes CRLF, LF or a lone CR as one line end.
        if (i < text.size() && text[i] == '\r') ++i;
        if (i < text.size() && text[i] == '\n') ++i;
        ++line;
        done = true;
      }
    }
    // A record with nothing but blanks in its fields, such as an empty line or ",,", is dropped
    // here, after its line was counted.
    const bool blank = std::all_of(record.fields.begin(), record.fields.end(),
                                   [](const std::string& f) { return trimmed(f).empty(); });
    if (!blank) out.push_back(std::move(record));
  }
  return out;
}

// Judges by the first line after the directives alone. A tab anywhere wins; otherwise commas and
// semicolons outside quotes are counted, and a tie or no match gives a comma. The line "a,b";c has
// one semicolon and no countable comma, so the answer is a semicolon.
char guess_separator(std::string_view text, std::size_t offset) {
  std::size_t end = text.find('\n', offset);
  std::string_view line = text.substr(offset, end == std::string_view::npos ? text.size() - offset : end - offset);
  if (line.find('\t') != std::string_view::npos) return '\t';
  std::size_t commas = 0, semicolons = 0;
  bool quoted = false;
  for (char c : line) {
    if (c == '"') quoted = !quoted;
    if (!quoted && c == ',') ++commas;
    if (!quoted && c == ';') ++semicolons;
  }
  return semicolons > commas ? ';' : ',';
}

// --- HTML fields ----------------------------------------------------------------------------

// One character reference at text[i] == '&'; answers how many bytes it took (0 when it is none).
std::size_t decode_entity(std::string_view text, std::size_t i, std::string& out) {
  const std::size_t semi = text.find(';', i);
  // The limit keeps a plain ampersand from pairing with a semicolon much further on. A name can
  // thus have at most nine characters.
  if (semi == std::string_view::npos || semi - i > 10) return 0;
  const std::string name(text.substr(i + 1, semi - i - 1));
  static const std::pair<const char*, const char*> NAMED[] = {{"amp", "&"},   {"lt", "<"},   {"gt", ">"},
                                                              {"quot", "\""}, {"apos", "'"}, {"nbsp", " "}};
  for (const auto& [n, v] : NAMED)
    if (name == n) {
      out += v;
      return semi - i + 1;
    }
  if (name.size() > 1 && name[0] == '#') {
    const bool hex = name[1] == 'x' || name[1] == 'X';
    const std::string digits = name.substr(hex ? 2 : 1);
    // Seven digits fit in 32 bits even in hexadecimal, so the conversion below cannot overflow.
    // Both &#65; and &#x41; give "A".
    if (digits.empty() || digits.size() > 7) return 0;
    for (char c : digits)
      if (!(hex ? std::isxdigit(static_cast<unsigned char>(c)) : std::isdigit(static_cast<unsigned char>(c)))) return 0;
    const auto cp = static_cast<std::uint32_t>(std::stoul(digits, nullptr, hex ? 16 : 10));
    utf8::append(out, cp == 0 ? utf8::REPLACEMENT : cp);  // a reference to NUL reads as U+FFFD
    return semi - i + 1;
  }
  return 0;
}

// The text a field of HTML shows: line breaks for <br> and the ends of blocks, list items
// marked, other tags dropped, character references decoded, the source's own line breaks as spaces.
std::string html_to_text(std::string_view html) {
  std::string out;
  for (std::size_t i = 0; i < html.size();) {
    const char c = html[i];
    if (c == '<') {
      const std::size_t close = html.find('>', i);
      // A "<" that is never closed is no tag, so the rest is kept as it stands and not lost.
      if (close == std::string_view::npos) {
        out += html.substr(i);
        break;
      }
      std::string tag = lower_trimmed(html.substr(i + 1, close - i - 1));
      const bool ending = !tag.empty() && tag[0] == '/';
      if (ending) tag.erase(0, 1);
      // Cuts attributes and a closing slash off the name, so <br/>, <BR /> and <br class="x"> all
      // compare as "br". The leading slash of an end tag must be gone before this, or the name
      // would come out empty.
      tag = tag.substr(0, tag.find_first_of(" \t\n/"));
      if (tag == "br" || (ending && (tag == "div" || tag == "p" || tag == "li" || tag == "tr"))) {
        out += '\n';
      } else if (!ending && tag == "li") {
        out += "- ";
      }
      i = close + 1;
    } else if (c == '&') {
      const std::size_t used = decode_entity(html, i, out);
      // What is not a known reference stays as text: the ampersand is copied and reading goes on
      // at the next byte, so "R&D" is unchanged.
      if (used == 0) out += c;
      i += used ? used : 1;
    } else {
      out += (c == '\n' || c == '\r') ? ' ' : c;
      ++i;
    }
  }
  // At most one empty line in a row, none at either end.
  std::string tidy;
  std::size_t breaks = 0;
  for (char ch : out) {
    if (ch == '\n') {
      // Two breaks in a row make one empty line and further ones are skipped: a<br><br><br>b gives
      // a, one empty line, b. Any other character, even a space, restarts the count.
      if (++breaks > 2) continue;
    } else {
      breaks = 0;
    }
    tidy += ch;
  }
  return trimmed(tidy);
}

// --- columns ------------------------------------------------------------------------------

const std::vector<std::string_view> QUESTION_NAMES = {"question", "front", "q", "prompt", "term"};
const std::vector<std::string_view> ANSWER_NAMES = {"answer", "back", "a", "definition"};
const std::vector<std::string_view> SUBJECT_NAMES = {"subject", "deck"};
const std::vector<std::string_view> TOPIC_NAMES = {"topic"};

// The order of names decides before the order of columns: with the columns "Back" and "Answer",
// the answer is found at index 1. The names must be lower case, since only the column is lowered
// before comparing.
std::optional<std::size_t> column_named(const std::vector<std::string>& columns,
                                        const std::vector<std::string_view>& names) {
  for (std::string_view name : names)
    for (std::size_t i = 0; i < columns.size(); ++i)
      if (lower_trimmed(columns[i]) == name) return i;
  return std::nullopt;
}

// One matching field is enough for read_table to take the first record as a header, unless the
// caller has said whether there is one.
bool names_a_field(const std::vector<std::string>& fields) {
  return column_named(fields, QUESTION_NAMES) || column_named(fields, ANSWER_NAMES);
}

std::string list_of(const std::vector<std::string>& columns) {
  std::string out;
  for (const std::string& c : columns) out += (out.empty() ? "" : ", ") + c;
  return out;
}

}  // namespace

std::string Problem::text() const { return line ? "Line " + std::to_string(line) + ": " + message : message; }

std::size_t first_bad_utf8_line(std::string_view text) {
  const std::size_t bad = utf8::first_invalid(text);
  if (bad == std::string_view::npos) return 0;
  return 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(bad), '\n'));
}

Table read_table(std::string_view text, const TableOptions& options) {
  Table table;
  if (text.size() > MAX_TABLE_BYTES) {
    table.refusal = Problem{0, "the text is over 50 MB; split it into smaller files"};
    return table;
  }
  if (const std::size_t bad = first_bad_utf8_line(text)) {
    table.refusal = Problem{bad, "the text is not UTF-8; save the file as UTF-8 and try again"};
    return table;
  }
  // A UTF-8 byte order mark takes three bytes. Left in place, it would hide a leading "#" and
  // become part of the first column's name.
  std::size_t offset = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  Directives d = read_directives(text, offset);
  if (d.problem) {
    table.refusal = d.problem;
    return table;
  }
  // The caller's choice goes before the text's own directive, and that before the guess. The guess
  // needs the offset behind the directives, so they are read first.
  table.separator = options.separator.value_or(d.separator.value_or(guess_separator(text, offset)));
  table.html = options.html.value_or(d.html.value_or(false));
  std::vector<Record> records = read_records(text, offset, d.lines + 1, table.separator, table.refusal);
  if (table.refusal) return table;

  if (d.columns) {
    // The names go through the same splitter as the records, so quoted names work here too.
    std::vector<Record> names = read_records(*d.columns, 0, d.lines, table.separator, table.refusal);
    if (table.refusal) return table;
    if (!names.empty()) table.columns = names.front().fields;
    // The names came from a directive, so the first record is data, whatever options.header says.
    table.header = false;
  } else {
    table.header = options.header.value_or(!records.empty() && names_a_field(records.front().fields));
    if (table.header && !records.empty()) {
      table.columns = records.front().fields;
      // Once its names are taken, the header must go, or it would be imported as a card.
      records.erase(records.begin());
    }
  }
  if (!table.header && !d.columns) {
    std::size_t width = 0;
    // The widest of the first 20 records sets the number of columns, so a short first row does not
    // hide later ones.
    for (std::size_t r = 0; r < std::min<std::size_t>(records.size(), 20); ++r)
      width = std::max(width, records[r].fields.size());
    for (std::size_t i = 0; i < width; ++i) table.columns.push_back("Column " + std::to_string(i + 1));
  }

  // The mapping: what the caller chose, else the column names, else the first two columns that
  // hold no deck, note type, tags or id.
  const Mapping& chosen = options.mapping;
  // When columns have names, a question or answer that no name matches is refused below instead of
  // being guessed from its position.
  const bool named = table.header || d.columns;
  std::vector<std::size_t> plain;
  for (std::size_t i = 0; i < table.columns.size() && plain.size() < 2; ++i)
    if (std::find(d.meta_columns.begin(), d.meta_columns.end(), i) == d.meta_columns.end()) plain.push_back(i);
  const std::optional<std::size_t> first = plain.empty() ? std::nullopt : std::optional(plain[0]);
  const std::optional<std::size_t> second = plain.size() < 2 ? std::nullopt : std::optional(plain[1]);
  Mapping& m = table.mapping;
  m.question = chosen.question ? chosen.question : named ? column_named(table.columns, QUESTION_NAMES) : first;
  m.answer = chosen.answer ? chosen.answer : named ? column_named(table.columns, ANSWER_NAMES) : second;
  m.subject = chosen.subject ? chosen.subject : named ? column_named(table.columns, SUBJECT_NAMES) : std::nullopt;
  // The text's deck column outranks a column found by name, but not the caller's choice. It
  // applies without column names as well.
  if (!chosen.subject && d.deck_column) m.subject = d.deck_column;
  m.topic = chosen.topic ? chosen.topic : named ? column_named(table.columns, TOPIC_NAMES) : std::nullopt;
  // Only the question and the answer are required; a missing subject or topic just leaves that
  // part of the row empty.
  for (auto [field, index] : {std::pair{"question", m.question}, std::pair{"answer", m.answer}}) {
    if (!index || *index >= table.columns.size()) {
      const std::size_t where = table.header ? d.lines + 1 : records.empty() ? 0 : records.front().line;
      table.refusal =
          Problem{where, std::string("no column holds the ") + field + " (the columns are: " + list_of(table.columns) +
                             "); name one \"" + field + "\" or choose it"};
      table.rows.clear();
      return table;
    }
  }
  if (m.question == m.answer) {
    table.refusal = Problem{0, "the question and the answer must come from different columns"};
    return table;
  }

  // A record shorter than the mapping yields empty text for the absent field, so it becomes a
  // listed problem and not a read past the end.
  auto take = [&](const Record& r, const std::optional<std::size_t>& index) {
    if (!index || *index >= r.fields.size()) return std::string();
    return table.html ? html_to_text(r.fields[*index]) : trimmed(r.fields[*index]);
  };
  for (const Record& r : records) {
    Row row{r.line, take(r, m.question), take(r, m.answer), take(r, m.subject), take(r, m.topic)};
    // Tested after the conversion, so a field of only blanks, or of only tags in HTML mode, counts
    // as empty. Each row reports one problem at most, the question first.
    if (row.question.empty())
      table.problems.push_back({r.line, "the question is empty"});
    else if (row.answer.empty())
      table.problems.push_back({r.line, "the answer is empty"});
    else
      table.rows.push_back(std::move(row));
  }
  return table;
}

// Quotes a field only when it holds a comma, a quote or a line break, and doubles the quotes
// inside: say "hi" becomes "say ""hi""". No line end is added, so the caller must supply it.
std::string csv_line(const std::vector<std::string>& fields) {
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::string& f = fields[i];
    if (i) out += ',';
    if (f.find_first_of(",\"\r\n") == std::string::npos) {
      out += f;
      continue;
    }
    out += '"';
    for (char c : f) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  return out;
}

}  // namespace quillet::api::cards
