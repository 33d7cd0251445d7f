#pragma once
// One HTTPS GET as the updater makes it (internal to the updater).
#include <functional>
#include <string>
#include <string_view>

#include "backend/updater/updater.h"

namespace quillet::updater {

// Receives the body piece by piece; answering false ends the transfer as "too_large".
using BodySink = std::function<bool(std::string_view piece)>;
// Told the length the server announced (0 when it did not) before the body arrives.
using LengthHint = std::function<void(std::uint64_t)>;

// Refuses an address that fails `url_ok`, else sends the GET with the User-Agent and Accept
// headers, verified TLS and the time limits of `config`. Throws `UpdateError` on any failure.
void fetch(const std::string& address, const Config& config, const BodySink& sink, const LengthHint& length = {});

// Whether `text` is well-formed UTF-8.
bool valid_utf8(std::string_view text);

}  // namespace quillet::updater
