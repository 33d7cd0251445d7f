// Quillet: a desktop study planner. The entry point parses the command line and starts
// the program in the mode asked for; a failure that escapes start-up or the window loop is
// logged as "startup crash" and ends the process with a failure status.
#include <CLI/CLI.hpp>

#include <cstdlib>
#include <iostream>
#include <string_view>

#include "app/browser_mode.h"
#include "app/cli_call.h"
#include "app/desktop.h"
#include "app/startup.h"
#include "backend/api/api.h"
#include "backend/api/error_log.h"
#include "backend/reminder/reminder.h"
#include "backend/version/version.h"

namespace {

int run(int argc, char** argv) {
  // `call OPERATION [ARGS...]`: the arguments after the operation reach it verbatim (the option
  // parser would split a JSON list at its commas and take a text such as "-1" for an option), and
  // the operation's name is a single word, so this form needs no parser: building one costs a
  // short call a good part of its start. An operation's place taken by an option (`call --help`)
  // goes to the parser below.
  if (argc >= 3 && std::string_view(argv[1]) == "call" && argv[2][0] != '-')
    return quillet::app::run_call(argv[2], std::vector<std::string>(argv + 3, argv + argc));

  CLI::App cli{
      "Quillet - a study planner that schedules your reviews.\n"
      "Without a command it opens the window (browser mode when there is no display).",
      "quillet"};
  cli.set_version_flag("--version", std::string("Quillet ") + quillet::version::APP_VERSION);
  cli.require_subcommand(0, 1);

  std::string operation;
  std::vector<std::string> arguments;
  auto* call = cli.add_subcommand("call", "Run one API operation and print its JSON result");
  call->add_option("operation", operation, "Operation name, for example get_settings")->required();
  call->add_option("args", arguments, "Arguments, each one JSON value");
  call->allow_extras(false);

  bool wait = false;
  auto* remind = cli.add_subcommand("remind", "Send one notification of what is due today (none when nothing is)");
  remind->add_flag("--wait", wait, "First wait for today's reminder_time");

  quillet::app::BrowserModeOptions browser;
  int port = 0;
  std::string ui_dir;
  auto* serve = cli.add_subcommand("serve", "Serve the pages and the API to a browser on this computer");
  auto* port_option =
      serve->add_option("--port", port, "Port on 127.0.0.1 (0: any free port); default 38741 or a free one")
          ->check(CLI::Range(0, 65535));
  auto* ui_option = serve->add_option("--ui", ui_dir, "Folder of pages to serve instead of the installed ones")
                        ->check(CLI::ExistingDirectory);

  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return cli.exit(e);
  }

  if (call->parsed()) return quillet::app::run_call(operation, arguments);
  if (remind->parsed()) {
    quillet::database::Store* store = quillet::app::prepare_database();
    if (!store) return 1;
    quillet::api::API api(*store);
    return quillet::reminder::remind(*store, api.caller(), wait);
  }
  quillet::app::install_crash_hook();
  quillet::app::return_large_blocks_when_freed();
  try {
    if (serve->parsed()) {
      if (*port_option) browser.port = port;
      if (*ui_option) browser.ui = ui_dir;
      return quillet::app::run_browser_mode(browser);
    }
    return quillet::app::run_desktop();
  } catch (const std::exception& e) {
    const bool logged = quillet::api::log_error(quillet::app::data_folder(), "startup crash");
    std::cerr << "quillet: " << e.what() << ". " << quillet::app::where_details_are(logged) << "\n";
  } catch (...) {
    const bool logged = quillet::api::log_error(quillet::app::data_folder(), "startup crash");
    std::cerr << "quillet: unexpected failure. " << quillet::app::where_details_are(logged) << "\n";
  }
  return EXIT_FAILURE;
}

}  // namespace

int main(int argc, char** argv) {
  // What escapes run() before the window or the page server started (building the command
  // line, `quillet call`'s own set-up) ends the process with a message instead of an abort.
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "quillet: " << e.what() << "\n";
  } catch (...) {
    std::cerr << "quillet: unexpected failure\n";
  }
  return EXIT_FAILURE;
}
