#pragma once
// One HTTPS GET as the updater makes it (internal to the updater).
#include <functional>
#include <string>
#include <string_view>

#include "backend/updater/updater.h"
#include "platform/services_port.h"

namespace quillet::updater {

using services::BodySink;
using services::LengthHint;

// Refuses an address that fails `url_ok`, else sends the GET with the User-Agent and Accept
// headers, verified TLS and the time limits of `config`. Throws `UpdateError` on any failure.
void fetch(const std::string& address, const Config& config, const BodySink& sink, const LengthHint& length = {});

}  // namespace quillet::updater
