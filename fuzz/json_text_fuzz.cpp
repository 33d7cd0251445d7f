// The JSON text readers and writers of the settings form: any text either parses or is refused,
// parses as the library's own reader would, and what parses writes back (both forms) as text
// that reads back as the same value.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "common/json_text.h"

namespace {

// NaN and infinities are written as NaN / Infinity (as the settings form does), which JSON
// readers do not accept back: such values are only written.
bool has_non_finite(const quillet::Json& v) {
  if (v.is_number_float()) return !std::isfinite(v.get<double>());
  if (v.is_structured())
    for (const auto& item : v)
      if (has_non_finite(item)) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  quillet::JsonParse parse = quillet::parse_json_text(text);
  // Within the limits the reader takes what the library's own reader takes, as the same value
  // (members in the same order, a repeated key with its later value).
  if (!parse.too_deep && !parse.too_large) {
    const quillet::Json library = quillet::Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (library.is_discarded() != !parse.value) std::abort();
    if (parse.value && library.dump() != parse.value->dump()) std::abort();
  }
  if (!parse.value) return 0;
  const quillet::Json& value = *parse.value;
  for (quillet::JsonForm form : {quillet::JsonForm::settings, quillet::JsonForm::backup}) {
    for (auto indent : {std::optional<int>{}, std::optional<int>{2}}) {
      const std::string written = quillet::to_json_text(value, form, indent);
      if (has_non_finite(value)) continue;
      auto back = quillet::try_parse_json(written);
      // The reader takes only valid UTF-8, so every text that parsed comes back unchanged.
      if (!back || *back != value) std::abort();
    }
  }
  return 0;
}
