// notify, open_external and get_support_info: the program's ties to the desktop around it.
#include <thread>

#include "backend/api/operations.h"
#include "backend/version/version.h"
#include "common/convert.h"
#include "common/notification_text.h"
#include "common/utf8.h"
#include "platform/desktop.h"

namespace quillet::api {

namespace {

constexpr auto NOTIFY_LIMIT = std::chrono::seconds(20);

// The five entities back to their characters: a freedesktop summary is plain text (and so is
// the body for a server without markup), so it is sent as the reader should see it, cut where
// the escaped text was cut.
std::string plain(const std::string& escaped) {
  std::string out;
  for (std::size_t i = 0; i < escaped.size();) {
    static const std::pair<std::string_view, char> entities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    bool matched = false;
    for (auto [entity, ch] : entities) {
      if (escaped.compare(i, entity.size(), entity) == 0) {
        out += ch;
        i += entity.size();
        matched = true;
        break;
      }
    }
    if (!matched) out += escaped[i++];
  }
  return out;
}

Json notify(API&, const Arguments& args) {
  platform::Notification n;
  try {
    n.app_name = version::APP_NAME;
    n.app_icon = version::APP_ID;  // the installed icon, named like the menu entry
    n.desktop_entry = version::APP_ID;
    n.summary = plain(cut_escaped(escape_markup(as_text(args.at(0))), NOTIFY_TITLE_LIMIT));
    n.body_markup = cut_escaped(escape_markup(as_text(args.at(1))), NOTIFY_MESSAGE_LIMIT);
    n.body_plain = plain(n.body_markup);
    // Best effort: the thread reports nothing, and the process does not wait for it at exit.
    std::thread([n = std::move(n)] {
      try {
        platform::send_notification(n, NOTIFY_LIMIT);
      } catch (...) {
      }
    }).detach();
  } catch (const std::system_error&) {
    return Json{{"success", false}};
  }
  return Json{{"success", true}};
}

Json open_external(API&, const Arguments& args) {
  const Json& url = args.get(0);
  // A control character (a NUL would end the link early for the handler) is never part of a link.
  bool accepted = url.is_string() &&
                  (url.get_ref<const std::string&>().rfind("mailto:", 0) == 0 ||
                   url.get_ref<const std::string&>().rfind("https://", 0) == 0) &&
                  !has_control_character(url.get_ref<const std::string&>());
  if (!accepted) return Json{{"success", false}, {"error", "blocked"}};
  if (!platform::open_with_default_handler(url.get<std::string>()))
    return Json{{"success", false}, {"error", "no default handler could be started"}};
  return Json{{"success", true}};
}

Json get_support_info(API&, const Arguments&) {
  return Json{{"email", version::SUPPORT_EMAIL}, {"version", version::APP_VERSION}};
}

}  // namespace

void register_desktop_operations(Registry& registry) {
  registry.add("notify", notify);
  registry.add("open_external", open_external);
  registry.add("get_support_info", get_support_info);
}

}  // namespace quillet::api
