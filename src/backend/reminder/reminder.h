#pragma once
// The daily reminder: at `reminder_time` ("HH:MM", null = off) a systemd user timer runs
// `quillet remind`, which sends one notification of what is due today, or none. Where there is
// no systemd user instance an XDG autostart entry runs `quillet remind --wait` at login, which
// waits in the background for the time instead.
#include <filesystem>
#include <optional>
#include <string>

#include "backend/database/database.h"
#include "common/api_call.h"
#include "common/json.h"

namespace quillet::reminder {

inline constexpr const char* UNIT_NAME = "quillet-reminder";

// "3 reviews (75 min), 12 cards, Gym at 18:00"; empty when nothing is due today.
// The cards due come through `call` (get_due_flashcards), as the pages count them.
std::string due_text(database::Store& store, const ApiCall& call);

// Hours and minutes of an "HH:MM" text; nullopt for anything else.
std::optional<std::pair<int, int>> parse_time(const Json& value);

// Where the timer, its service and the fallback entry are written.
std::filesystem::path systemd_unit_dir();
std::filesystem::path autostart_entry();

// The program's path as the first word of a systemd unit's command line: in double quotes, with
// `\\` and `"` escaped and `%` doubled, since systemd reads specifiers in the whole line. (The
// program's path is never expanded for variables, so a `$` stays as it is.)
std::string systemd_exec_path(const std::string& path);

// Installs the timer (or the fallback entry) for `time`, or removes both for null. Answers
// what it did: "systemd", "autostart" or "off"; throws Failure("InvalidValue") for a time that
// is not "HH:MM".
std::string apply(const Json& time);

// `quillet remind`: sends the notification of due_text when there is one; with `wait`, first
// sleeps until today's reminder time (right away when it has passed). Answers the exit status.
int remind(database::Store& store, const ApiCall& call, bool wait);

}  // namespace quillet::reminder
