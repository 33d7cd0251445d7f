// Peak memory of import_data over the size of the document, for the shapes a file can take:
// a realistic export, tables of one kind of entry written on one line and pretty-printed, and
// the hostile shapes (millions of tiny values, empty maps, many keys, a long nested list).
//
//   build/bench/import_memory
//
// Each case runs in a child of its own: the child makes the document, resets its peak resident
// size (/proc/self/clear_refs), runs the import on a fresh data folder and reads the peak
// (VmHWM) back. The figure is (peak - resident before) / document bytes; the document's own
// text is inside "resident before".
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "backend/api/api.h"
#include "common/json_text.h"
#include "support/test_support.h"

namespace {

using quillet::Json;

long status_kb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
  return -1;
}

std::string repeated(std::size_t count, const std::function<std::string(std::size_t)>& entry) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += (i ? "," : "") + entry(i);
  return out;
}

// One entry of each table as the program writes it, from a small study made through the API.
const Json& model() {
  static const Json doc = [] {
    quillet::testing::TempDataDir dir;
    quillet::api::API api(dir.store());
    auto one = [](Json v) { return Json::array({std::move(v)}); };
    Json topic = api.call("add_topic", one({{"name", "Topic"}, {"subject", "Math"}, {"priority", 3}}));
    const std::string topic_id = topic["topic"]["id"];
    api.call("add_exam", one({{"name", "Final"}, {"exam_date", "2099-06-01"}, {"topic_ids", {topic_id}}}));
    api.call("add_flashcard", one({{"question", "What is it?"}, {"answer", "A card"}, {"subject", "Math"}}));
    api.call("add_study_restriction", one({{"subject", "Math"}, {"start_date", "2099-05-01"}}));
    return api.call("export_data");
  }();
  return doc;
}

// The model's document with `count` copies of `table`'s entry, each with an id of its own; a
// session's topic is one of the first 4,000 topics.
Json with_copies(Json doc, const std::string& table, std::size_t count) {
  Json entry = model()[table].at(0);
  Json& list = doc[table];
  list = Json::array();
  for (std::size_t i = 0; i < count; ++i) {
    entry["id"] = table + "-" + std::to_string(i);
    if (table == "sessions") entry["topic_id"] = "topics-" + std::to_string(i % 4000);
    list.push_back(entry);
  }
  return doc;
}

Json empty_document() {
  Json doc = model();
  for (auto& [key, value] : doc.items())
    if (value.is_array()) value = Json::array();
  return doc;
}

std::string year(int indent) {
  return with_copies(with_copies(empty_document(), "topics", 4000), "sessions", 40000).dump(indent);
}
std::string table_of(const std::string& table, std::size_t count, int indent) {
  return with_copies(empty_document(), table, count).dump(indent);
}

struct Case {
  const char* name;
  std::function<std::string()> make;
};

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"a year of study: 4,000 topics, 40,000 sessions", [] { return year(-1); }},
      {"the same, pretty-printed", [] { return year(2); }},
      {"100,000 restrictions on one line", [] { return table_of("study_restrictions", 100000, -1); }},
      {"100,000 restrictions pretty-printed", [] { return table_of("study_restrictions", 100000, 2); }},
      {"20,000 exams", [] { return table_of("exams", 20000, -1); }},
      {"20,000 cards", [] { return table_of("flashcards", 20000, -1); }},
      {"24 MB of topics [1,1,...]",
       [] { return "{\"topics\":[" + repeated(12000000, [](std::size_t) { return "1"; }) + "]}"; }},
      {"topics of empty maps [{},{},...]",
       [] { return "{\"topics\":[" + repeated(6000000, [](std::size_t) { return "{}"; }) + "]}"; }},
      {"one topic of 2,000,000 repeated keys",
       [] { return "{\"topics\":[{\"id\":\"x\"," + repeated(2000000, [](std::size_t) { return "\"\":1"; }) + "}]}"; }},
      {"one topic of 1,000,000 different keys",
       [] {
         return "{\"topics\":[{\"id\":\"x\"," +
                repeated(1000000, [](std::size_t i) { return "\"k" + std::to_string(i) + "\":1"; }) + "}]}";
       }},
      {"one topic with a nested list of 3,000,000 ones",
       [] {
         return "{\"topics\":[{\"id\":\"x\",\"notes\":[" + repeated(3000000, [](std::size_t) { return "1"; }) + "]}]}";
       }},
  };
  return all;
}

void run_case(const Case& c) {
  quillet::testing::TempDataDir dir;
  quillet::api::API api(dir.store());
  std::string text = c.make();
  const std::size_t bytes = text.size();
  Json args = Json::array({std::move(text)});
  malloc_trim(0);  // what making the document freed goes back, so "before" is what is in use
  { std::ofstream("/proc/self/clear_refs") << "5"; }
  const long before_kb = status_kb("VmRSS:");
  Json answer = api.call("import_data", args);
  const long peak_kb = status_kb("VmHWM:");
  const double ratio = static_cast<double>(peak_kb - before_kb) * 1024.0 / static_cast<double>(bytes);
  std::string outcome = answer.value("success", false) ? "imported, skipped " + answer["skipped"].dump()
                                                       : answer.value("error", std::string("?")).substr(0, 60);
  std::printf("%-48s %8.1f MB  peak +%7.1f MiB  %5.2f x  %s\n", c.name, static_cast<double>(bytes) / 1e6,
              static_cast<double>(peak_kb - before_kb) / 1024.0, ratio, outcome.c_str());
  std::fflush(stdout);
}

}  // namespace

int main() {
  std::printf("%-48s %11s  %17s  %7s  %s\n", "document", "size", "peak over before", "ratio", "answer");
  model();
  for (const Case& c : cases()) {
    std::fflush(stdout);
    pid_t child = fork();
    if (child == 0) {
      run_case(c);
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
  }
  return 0;
}
