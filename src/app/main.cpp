// Quillet: a desktop study planner. The entry point parses the command line and starts
// the program in the mode asked for.
#include <CLI/CLI.hpp>

#include <iostream>

#include "app/cli_call.h"
#include "backend/version/version.h"

int main(int argc, char** argv) {
  CLI::App cli{"Quillet - a study planner that schedules your reviews.", "quillet"};
  cli.set_version_flag("--version", std::string("Quillet ") + quillet::version::APP_VERSION);
  cli.require_subcommand(0, 1);

  std::string operation;
  std::vector<std::string> arguments;
  auto* call = cli.add_subcommand("call", "Run one API operation and print its JSON result");
  call->add_option("operation", operation, "Operation name, for example get_settings")->required();
  call->add_option("args", arguments, "Arguments, each one JSON value");
  call->allow_extras(false);

  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return cli.exit(e);
  }

  if (call->parsed()) return quillet::app::run_call(operation, arguments);
  std::cerr << "quillet: the desktop window is not part of this build yet; use 'quillet call'.\n";
  return 1;
}
