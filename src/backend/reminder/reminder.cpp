/*
 * Switches the daily reminder on or off by writing and deleting files below the user's
 * configuration directory and steering systemctl, and composes and sends the notification when the
 * program is run for it. apply first removes both kinds of installation and then writes one,
 * falling back to the login entry when the timer cannot be set up. The two halves share only
 * stored data: a timer carries its time in the unit text, while a waiting run reads reminder_time
 * from the settings. Both ways of starting end in remind, which sends what due_text returns.
 */
#include "backend/reminder/reminder.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <thread>

#include "backend/autostart/autostart.h"
#include "backend/database/database.h"
#include "backend/version/version.h"
#include "common/dates.h"
#include "common/errors.h"
#include "common/notification_text.h"
#include "platform/desktop.h"

namespace quillet::reminder {
namespace {

namespace fs = std::filesystem;

fs::path config_home() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  return fs::path(home ? home : "") / ".config";
}

std::string plural(std::int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string text_of(const Json& record, const char* key) {
  auto it = record.find(key);
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A failed directory creation is not checked by itself: opening the file then fails too, and the
// stream state returned at the end reports it.
bool write_file(const fs::path& path, const std::string& text) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

// Whether a systemd user instance answers (`systemctl --user` reaches it).
bool has_systemd_user() { return platform::run_and_wait({"systemctl", "--user", "show-environment"}) == 0; }

// The order matters: the timer's existence is noted before its file goes, systemctl disables it
// while the unit can still be found, and the reload comes last so that systemd forgets the deleted
// units. Files that are already absent are no error, so this can run when nothing is installed.
void remove_all() {
  std::error_code ec;
  const bool had_timer = fs::exists(systemd_unit_dir() / (std::string(UNIT_NAME) + ".timer"), ec);
  if (had_timer && has_systemd_user())
    platform::run_and_wait({"systemctl", "--user", "disable", "--now", std::string(UNIT_NAME) + ".timer"});
  fs::remove(systemd_unit_dir() / (std::string(UNIT_NAME) + ".timer"), ec);
  fs::remove(systemd_unit_dir() / (std::string(UNIT_NAME) + ".service"), ec);
  fs::remove(autostart_entry(), ec);
  if (had_timer && has_systemd_user()) platform::run_and_wait({"systemctl", "--user", "daemon-reload"});
}

std::string clock_text(std::pair<int, int> hm) {
  char out[8];
  std::snprintf(out, sizeof out, "%02d:%02d", hm.first, hm.second);
  return out;
}

}  // namespace

// The length test comes first because the fixed indexes rely on it. "07:30" gives 7 and 30, while
// "7:30" fails on length and "24:00" on range. The casts are needed because isdigit is undefined
// for negative char values.
std::optional<std::pair<int, int>> parse_time(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  const std::string& t = value.get_ref<const std::string&>();
  if (t.size() != 5 || t[2] != ':' || !std::isdigit(static_cast<unsigned char>(t[0])) ||
      !std::isdigit(static_cast<unsigned char>(t[1])) || !std::isdigit(static_cast<unsigned char>(t[3])) ||
      !std::isdigit(static_cast<unsigned char>(t[4])))
    return std::nullopt;
  const int h = (t[0] - '0') * 10 + (t[1] - '0'), m = (t[3] - '0') * 10 + (t[4] - '0');
  if (h > 23 || m > 59) return std::nullopt;
  return std::make_pair(h, m);
}

fs::path systemd_unit_dir() { return config_home() / "systemd" / "user"; }
fs::path autostart_entry() { return config_home() / "autostart" / "Quillet-reminder.desktop"; }

std::string due_text(database::Store& store, const ApiCall& call) {
  const std::string today = today_string();
  std::int64_t reviews = 0, minutes = 0;
  for (const Json& s : store.get_sessions_in_range(today, today)) {
    if (text_of(s, "status") != "scheduled") continue;
    ++reviews;
    const Json& d = s["scheduled_duration"];
    // A duration that is not a whole number counts as 25 minutes: sessions of 30, 20 and null give
    // "3 reviews (75 min)".
    minutes += d.is_number_integer() ? d.get<std::int64_t>() : 25;
  }
  std::vector<std::string> parts;
  if (reviews > 0) parts.push_back(plural(reviews, "review", "reviews") + " (" + std::to_string(minutes) + " min)");
  const Json cards = call("get_due_flashcards", Json::array());
  const std::int64_t due_cards =
      cards.is_object() && cards["due"].is_number_integer() ? cards["due"].get<std::int64_t>() : 0;
  if (due_cards > 0) parts.push_back(plural(due_cards, "card", "cards"));

  std::map<std::string, std::string> sports;
  for (const Json& sport : store.get_all_fitness_sports()) sports[text_of(sport, "id")] = text_of(sport, "name");
  for (const Json& w : store.get_all_fitness_workouts()) {
    if (text_of(w, "scheduled_date") != today || text_of(w, "status") != "planned") continue;
    // An unknown sport id yields an empty name here, which makes the workout's own name step in.
    std::string name = sports[text_of(w, "sport_id")];
    if (name.empty()) name = text_of(w, "name");
    const std::string at = text_of(w, "scheduled_time");
    // Five characters keep hours and minutes, so "18:00:00" shows as "18:00".
    parts.push_back(at.empty() ? name : name + " at " + at.substr(0, 5));
  }
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : ", ") + p;
  return out;
}

std::string systemd_exec_path(const std::string& path) {
  std::string quoted = "\"";
  for (char c : path) {
    if (c == '"' || c == '\\') quoted += '\\';
    if (c == '%') quoted += c;
    quoted += c;
  }
  return quoted + '"';
}

std::string apply(const Json& time) {
  if (time.is_null()) {
    remove_all();
    return "off";
  }
  // The time is checked before anything is removed, so an invalid value leaves the installed
  // reminder as it was.
  const auto hm = parse_time(time);
  if (!hm) fail("InvalidValue", "reminder_time is \"HH:MM\" or null");
  remove_all();
  const std::string exe = autostart::get_exe_path();
  if (has_systemd_user()) {
    const std::string command = systemd_exec_path(autostart::exe_path()) + " remind";
    const fs::path dir = systemd_unit_dir();
    // The timer is written only after the service file succeeded. Persistent=true makes systemd
    // catch up on a run that fell due while the timer was inactive.
    const bool written =
        write_file(
            dir / (std::string(UNIT_NAME) + ".service"),
            "[Unit]\nDescription=Quillet's daily reminder\n\n[Service]\nType=oneshot\nExecStart=" + command + "\n") &&
        write_file(dir / (std::string(UNIT_NAME) + ".timer"),
                   "[Unit]\nDescription=Quillet's daily reminder at " + clock_text(*hm) +
                       "\n\n[Timer]\nOnCalendar=*-*-* " + clock_text(*hm) +
                       ":00\nPersistent=true\n\n[Install]\nWantedBy=timers.target\n");
    // systemd must reload before it can enable units it has not read yet.
    if (written && platform::run_and_wait({"systemctl", "--user", "daemon-reload"}) == 0 &&
        platform::run_and_wait({"systemctl", "--user", "enable", "--now", std::string(UNIT_NAME) + ".timer"}) == 0)
      return "systemd";
    // Clears a half-finished installation, so that a leftover timer does not fire beside the login
    // entry written next.
    remove_all();
  }
  // No systemd user instance: started at login, the command waits for the time itself.
  const std::string entry = std::string("[Desktop Entry]\nType=Application\nName=Quillet reminder\nExec=") + exe +
                            " remind --wait\nNoDisplay=true\nX-GNOME-Autostart-enabled=true\n";
  if (!write_file(autostart_entry(), entry)) fail("OSError", "cannot write " + autostart_entry().string());
  return "autostart";
}

int remind(database::Store& store, const ApiCall& call, bool wait) {
  if (wait) {
    const auto hm = parse_time(store.get_settings().value("reminder_time", Json()));
    if (!hm) return 0;  // turned off meanwhile
    const LocalDateTime now = local_now();
    // Seconds until the time today: for 18:00 at 17:59:30 this is 64800 - 64770 = 30. Zero or less
    // means no sleep.
    const int left = (hm->first * 60 + hm->second) * 60 - (now.hour * 3600 + now.minute * 60 + now.second);
    if (left > 0) std::this_thread::sleep_for(std::chrono::seconds(left));
  }
  // Composed after the sleep, so the text reflects the plan at the time of sending. With nothing
  // due the run still counts as a success.
  const std::string text = due_text(store, call);
  if (text.empty()) return 0;
  // Sent here and waited for: the notify operation's own thread would not outlive the process.
  platform::Notification n;
  n.app_name = version::APP_NAME;
  n.app_icon = version::APP_ID;
  n.desktop_entry = version::APP_ID;
  n.summary = "Today in Quillet";
  n.body_markup = escape_markup(text);
  n.body_plain = text;
  return platform::send_notification(n, std::chrono::seconds(20)) ? 0 : 1;
}

}  // namespace quillet::reminder
