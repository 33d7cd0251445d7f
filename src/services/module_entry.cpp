// The one entry of quillet-services.so: its table, looked up by name when the module is loaded.
#include "services/services.h"

namespace quillet::services {
namespace {

const ServiceTable TABLE = {
    .fetch = &fetch,
    .parse_url = &parse_url,
    .sha256_of = &sha256_of,
    .send_notification = &send_notification,
    .show_in_file_manager = &show_in_file_manager,
    .make_page_server = &make_page_server,
    .dav_request = &dav_request,
    .parse_multistatus = &parse_multistatus,
    .store_secret = &store_secret,
    .lookup_secret = &lookup_secret,
    .clear_secret = &clear_secret,
};

}  // namespace
}  // namespace quillet::services

extern "C" const quillet::services::ServiceTable* quillet_services_table() { return &quillet::services::TABLE; }
