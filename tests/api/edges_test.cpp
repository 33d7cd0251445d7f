// Dates, files and texts at their edges: workout days within reach of the calendar, backups read
// only from plain files of the folder, control characters kept out of links, notifications and
// calendar text, and what fitness operations store and answer.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "common/errors.h"
#include "common/json_text.h"
#include "common/notification_text.h"
#include "study_fixture.h"

namespace quillet::api::testing {
namespace {

namespace fs = std::filesystem;

// These tests drive fitness, backup, link and calendar operations through call() and then check
// both the answer and what is left behind. add_sport and add_workout return the ids that later
// calls take. workout() reads the row straight from the store, so a refused or fruitless change
// shows up as a row that kept its values. The backup test works on the real folder under the data
// directory and plants its own odd entries there.
class EdgesTest : public StudyTest {
 protected:
  std::string add_sport(bool planned = true) {
    return call("add_fitness_sport", Json{{"name", "Run"}, {"use_scheduling", planned}})["sport"]["id"];
  }
  std::string add_workout(const std::string& sport, const std::string& date) {
    return call("add_fitness_workout", Json{{"sport_id", sport}, {"scheduled_date", date}})["workout"]["id"];
  }
  Json workout(const std::string& id) {
    for (const Json& w : quillet::testing::test_store().get_all_fitness_workouts())
      if (w["id"] == id) return w;
    return nullptr;
  }
  fs::path backups() { return dir_.data_dir() / "backups"; }
};

TEST_F(EdgesTest, WorkoutDaysStayWithinTheCalendarsReach) {
  const std::string sport = add_sport();
  // An unreachable day is refused with a Failure, not with an answer that says success false.
  EXPECT_THROW(call("add_fitness_workout", Json{{"sport_id", sport}, {"scheduled_date", "9999-12-31"}}), Failure);
  const std::string w = add_workout(sport, day(3));
  EXPECT_THROW(call("update_fitness_workout", w, Json{{"scheduled_date", "9999-12-31"}}), Failure);
  // The refused update must leave the old day in place, so the check has to come before the write.
  EXPECT_EQ(workout(w)["scheduled_date"], day(3));

  // A day stored before the check: no later day exists, so nothing moves.
  quillet::testing::test_store().update_fitness_workout(w, {{"scheduled_date", "9999-12-31"}});
  // Skipping needs a later day. With none to be had it answers success false and a null day
  // instead of throwing.
  EXPECT_EQ(call("skip_fitness_workout", w), (Json{{"success", false}, {"rescheduled_to", nullptr}}));
  EXPECT_EQ(workout(w)["scheduled_date"], "9999-12-31");
  // Closes the very day the workout stands on, so the refresh meets a workout on a day off with no
  // later date to go to.
  add_special("9999-12-31", "9999-12-31", "off");
  call("deep_refresh");
  EXPECT_EQ(workout(w)["scheduled_date"], "9999-12-31");
}

TEST_F(EdgesTest, TheNextWorkoutCopiesTheCompletedOneAsThisUpdateLeftIt) {
  const std::string sport = add_sport();
  const std::string w = add_workout(sport, TODAY);
  // Status, name and duration arrive in one update. A copy taken from the row as it was before
  // would carry the defaults, an empty name and 60 minutes, instead of "Intervals" and 35.
  ASSERT_EQ(call("update_fitness_workout", w,
                 Json{{"status", "completed"}, {"difficulty", 7}, {"name", "Intervals"}, {"duration", 35}})["success"],
            true);
  Json next = nullptr;
  // The test added one workout itself, so a row with another id is the one the completion planned.
  for (const Json& other : quillet::testing::test_store().get_all_fitness_workouts())
    if (other["id"] != w) next = other;
  ASSERT_FALSE(next.is_null());
  EXPECT_EQ(next["name"], "Intervals");
  EXPECT_EQ(next["duration"], 35);
}

TEST_F(EdgesTest, AFreeTextAmountIsStoredAndAnsweredAsOneText) {
  const std::string sport = add_sport(false);
  struct Case {
    Json given;
    Json stored;
  };
  // The last number is the next double above 1 and needs all 17 significant digits; a shorter
  // format would store "1". The 1e20 case pins the exponent form.
  for (const Case& c :
       {Case{10, "10"}, Case{2.5, "2.5"}, Case{1e20, "1e+20"}, Case{1.0000000000000002, "1.0000000000000002"}}) {
    const Json added = call("add_fitness_exercise", Json{{"sport_id", sport}, {"name", "Squats"}, {"reps", c.given}});
    const std::string id = added["exercise"]["id"];
    Json stored = nullptr;
    for (const Json& x : call("get_fitness_exercises", sport))
      if (x["id"] == id) stored = x;
    EXPECT_EQ(stored["reps"], c.stored) << c.given.dump();
    // The answer to the addition must already hold the text a later read gives, not the number
    // that was sent.
    EXPECT_EQ(added["exercise"]["reps"], stored["reps"]) << c.given.dump();
    // An update stores the same text an addition does.
    call("update_fitness_exercise", id, Json{{"reps", c.given}, {"weight", c.given}});
    for (const Json& x : call("get_fitness_exercises", sport))
      if (x["id"] == id) stored = x;
    EXPECT_EQ(stored["reps"], c.stored) << c.given.dump();
    // The addition gave no weight, so this column shows that the update itself wrote the text.
    EXPECT_EQ(stored["weight"], c.stored) << c.given.dump();
  }
}

TEST_F(EdgesTest, RestoreBackupReadsOnlyAPlainFileOfTheFolder) {
  const Json backup = call("backup_now");
  ASSERT_EQ(backup["success"], true) << backup.dump();
  const Json real = call("export_data");
  fs::create_directories(backups());
  const fs::path outside = dir_.root() / "elsewhere.json";
  // The file outside holds a proper export in backup form, so the link to it must be refused for
  // where it leads and not for its content.
  std::ofstream(outside) << to_json_text(real, JsonForm::backup);

  const std::string fifo = "quillet-backup-2026-01-01.json";
  // Opening a FIFO for reading blocks until a writer comes, so a restore that opened it like a
  // plain file would hang here.
  ASSERT_EQ(::mkfifo((backups() / fifo).c_str(), 0600), 0);
  const std::string to_zero = "quillet-backup-2026-01-02.json";
  // Reading /dev/zero never reaches an end, so the link has to be turned down before its content
  // is read.
  fs::create_symlink("/dev/zero", backups() / to_zero);
  const std::string to_outside = "quillet-backup-2026-01-03.json";
  fs::create_symlink(outside, backups() / to_outside);
  const std::string huge = "quillet-backup-2026-01-04.json";
  std::ofstream(backups() / huge).close();
  fs::resize_file(backups() / huge, std::uintmax_t{385} * 1024 * 1024);  // sparse: nothing is written

  for (const std::string& name : {fifo, to_zero, to_outside, huge}) {
    const Json answer = call("restore_backup", name);
    EXPECT_EQ(answer["success"], false) << name << " " << answer.dump();
  }
  Json listed = Json::array();
  const Json list = call("list_backups");
  for (const Json& f : list.at("files")) listed.push_back(f.at("name"));
  // The huge file is left out of this check: it is a plain file, and the test settles just that it
  // cannot be restored.
  for (const std::string& name : {fifo, to_zero, to_outside})
    EXPECT_EQ(std::find(listed.begin(), listed.end(), Json(name)), listed.end()) << name;
  // The real backup is listed and still restores.
  ASSERT_FALSE(backup["name"].is_null()) << backup.dump();
  EXPECT_NE(std::find(listed.begin(), listed.end(), backup["name"]), listed.end()) << list.dump();
  // Without this a restore that refused every name would pass the loop above.
  EXPECT_EQ(call("restore_backup", backup["name"])["success"], true);
}

TEST_F(EdgesTest, ControlCharactersNeverReachALinkANotificationOrTheCalendar) {
  // The explicit length keeps the NUL, at which a plain literal would end: 20 characters of
  // address and the NUL make 21.
  for (const std::string& url : {std::string("https://example.org/\0x", 21), std::string("https://example.org/\x1b[2J"),
                                 std::string("mailto:a@example.org\r\nBcc: b@example.org")})
    EXPECT_EQ(call("open_external", url), (Json{{"success", false}, {"error", "blocked"}})) << url;

  // The literal is split after \x01 because the c that follows would be read as another hex digit.
  // Of the 12 characters NUL, \x01 and \x7f are dropped, while tab, line feed and carriage return
  // stay.
  EXPECT_EQ(as_text(std::string("a\0b\x01"
                                "c\td\ne\rf\x7f",
                                12)),
            "abc\td\ne\rf");

  // The visible text and its two control characters make 18, so a length of 19 takes in the
  // closing NUL as well.
  const std::string topic = add_topic(std::string("Vert\x0bical \x1b[31mred", 19));
  add_session(topic, day(1), "manual");
  const Json cal = call("export_calendar", day(0), day(7));
  const std::string text = cal.at("ics");
  // Just the control characters go: the printable rest of the escape sequence, "[31m", stays in
  // the title.
  EXPECT_NE(text.find("Vertical [31m"), std::string::npos) << text;
  EXPECT_EQ(text.find('\x0b'), std::string::npos);
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
}

}  // namespace
}  // namespace quillet::api::testing
