/*
 * Serves the pages and the API over HTTP without a window: one API object on the prepared store
 * answers the calls that the page server takes in, until serve() returns.
 */
#include "app/browser_mode.h"

#include <iostream>

#include "app/page_server.h"
#include "app/resources.h"
#include "app/startup.h"
#include "backend/api/api.h"
#include "backend/version/version.h"
#include "common/access_token.h"

namespace quillet::app {

int run_browser_mode(const BrowserModeOptions& options) {
  database::Store* store = prepare_database();
  if (!store) return 1;
  api::API api(*store);
  std::jthread backup = start_startup_backup(*store);

  std::unique_ptr<PageServer> made = make_page_server(options.ui ? *options.ui : find_ui_dir());
  PageServer& server = *made;
  std::string token = make_access_token();
  // The handler refers to api, so api is declared before the server and is destroyed after it.
  server.enable_api([&api](std::string_view name, const Json& args) { return api.call_text(name, args); },
                    api.operation_names(), token);
  int port = 0;
  try {
    port = server.bind(options.port.value_or(version::HTTP_PORT),
                       options.port ? PortChoice::exact : PortChoice::fall_back);
  } catch (const std::exception& e) {
    std::cerr << "quillet serve: " << e.what() << " (is another program using it?)\n";
    return 1;
  }
  // Ends with std::endl to flush, since serve() then blocks and the address must already be on the
  // terminal.
  std::cout << "Quillet " << version::APP_VERSION << " is running in browser mode. Open this address:\n"
            << "  http://127.0.0.1:" << port << "/index.html#token=" << token << "\n"
            << "Press Ctrl+C to stop." << std::endl;
  server.serve();
  return 0;
}

}  // namespace quillet::app
