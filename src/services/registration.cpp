// The services table, provided as soon as the services are loaded (or linked in).
#include "services/services.h"

namespace quillet::services {
namespace {

const Table TABLE = {
    .fetch = &fetch,
    .parse_url = &parse_url,
    .sha256_of = &sha256_of,
    .send_notification = &send_notification,
    .show_in_file_manager = &show_in_file_manager,
    .export_calendar = &export_calendar,
};

const bool provided = (provide(TABLE), true);

}  // namespace
}  // namespace quillet::services
