/*
 * Turns the command line's arguments into a JSON array and runs one API operation on it. The
 * arguments are parsed before the database is touched, so a malformed one answers 2 even when the
 * database could not be opened.
 */
#include "app/cli_call.h"

#include <iostream>

#include "app/startup.h"
#include "backend/api/api.h"
#include "common/json_text.h"

namespace quillet::app {

int run_call(const std::string& operation, const std::vector<std::string>& arguments) {
  Json args = Json::array();
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    JsonParse parse = parse_json_text(arguments[i]);
    // The two limits are tested before the missing value, so the message names the limit and not
    // bad JSON.
    if (parse.too_deep) {
      std::cerr << "quillet call: argument " << i + 1 << " nests lists or maps deeper than " << MAX_JSON_DEPTH
                << " levels.\n";
      return 2;
    }
    if (parse.too_large) {
      std::cerr << "quillet call: argument " << i + 1 << " holds more values than its size allows.\n";
      return 2;
    }
    auto& value = parse.value;
    if (!value) {
      std::cerr << "quillet call: argument " << i + 1 << " is not a JSON value: " << arguments[i] << "\n"
                << "Write text in double quotes, for example '\"2026-12-20\"'.\n";
      return 2;
    }
    args.push_back(*value);
  }
  database::Store* store = prepare_database();
  if (!store) return 1;
  api::API api(*store);
  // Asked here so that an unknown name answers 2; an exception from call_text answers 1.
  if (!api.has_operation(operation)) {
    std::cerr << "quillet call: unknown operation '" << operation << "'. Operations:";
    for (const auto& name : api.operation_names()) std::cerr << " " << name;
    std::cerr << "\n";
    return 2;
  }
  try {
    std::cout << api.call_text(operation, args) << "\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "quillet call: " << operation << " failed: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace quillet::app
