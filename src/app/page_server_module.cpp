// The page server comes from the services module.
#include "app/page_server.h"
#include "platform/services.h"

namespace quillet::app {

std::unique_ptr<PageServer> make_page_server(const std::filesystem::path& ui_dir) {
  return services::get().make_page_server(ui_dir);
}

}  // namespace quillet::app
