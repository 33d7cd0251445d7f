/*
 * Fills an existing database with generated rows through one writer object, given an open
 * connection and options for size, seed and day. A single transaction clears the old rows, then
 * writes topics with their sessions, flashcards, sports and calendar entries in that order. The
 * topic step leaves its ids, names and subjects in a member that the flashcard and exam steps draw
 * from, so it has to run first. Random choices come from one seeded engine, so adding or moving a
 * draw changes the values that follow it. An SQL error prints a message and ends the process.
 */
#pragma once
// The benchmarks' study: a year of a student's data, written straight on the sqlite3 C API into
// a file whose tables already exist (made by the program: `quillet call get_settings`).
//
// N topics over eight subjects and five priorities with descriptions of realistic length;
// most were first studied 200 to 365 days ago and reviewed since at growing intervals, so a
// year holds about ten finished sessions per topic (completed with a rating and often notes,
// some missed, a few skipped); a fifth as many sessions as topics are still scheduled on the
// past 14 days (the missed-session check finds them); flashcards (half as many as topics),
// three sports with workouts three times a week and their exercises, exams, days off and a
// study pause. Ids are random UUIDv4, times carry microseconds as the program writes them,
// texts include non-ASCII letters. The same seed and day make the same file.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <vector>

namespace quillet::bench {

// A random version 4 UUID in its text form, as the program makes its ids.
template <class Engine>
std::string random_uuid4(Engine& rng) {
  // The draw is unsigned because the standard does not allow character types as the result type of
  // this distribution.
  std::uniform_int_distribution<unsigned> byte(0, 255);
  unsigned char b[16];
  for (unsigned char& x : b) x = static_cast<unsigned char>(byte(rng));
  // The high half of byte 6 becomes the version digit: 0xAB turns into 0x4B, so the third group of
  // the text starts with 4.
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  // The top two bits of byte 8 become binary 10, the variant mark: 0xF3 turns into 0xB3, so the
  // fourth group starts with 8, 9, a or b.
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  // 32 hex digits, 4 hyphens and the closing NUL make 37.
  char out[37];
  std::snprintf(out, sizeof out, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return out;
}

struct YearStudyOptions {
  int topics = 4000;
  unsigned seed = 7;
  // Left unset this is 1970-01-01, and since the dates in the study count from it, callers set it,
  // for instance from local_today().
  std::chrono::sys_days today{};
  int overdue = -1;              // scheduled sessions left on past days; -1: topics / 5
  bool numbered_topics = false;  // topic ids "topic-0", "topic-1", ... instead of UUIDs
};

class YearStudyWriter {
 public:
  // The connection is borrowed: the writer neither opens nor closes it, and it must stay open
  // while write() runs.
  YearStudyWriter(sqlite3* db, const YearStudyOptions& options) : db_(db), o_(options), rng_(options.seed) {}

  void write() {
    // Takes the write lock at once, so a busy database fails here and not halfway through. It also
    // fails if the connection is already inside a transaction. Because a later error exits before
    // COMMIT, a half-written study is not kept.
    exec("BEGIN IMMEDIATE");
    exec(
        "DELETE FROM sessions; DELETE FROM topics; DELETE FROM flashcards; DELETE FROM exams; "
        "DELETE FROM special_dates; DELETE FROM study_restrictions; DELETE FROM fitness_sports; "
        "DELETE FROM fitness_workouts; DELETE FROM fitness_exercises");
    // The text value carries its own double quotes while the flag below is a bare false, so both
    // read as JSON. An UPDATE adds no row: a key that is absent from the table stays absent.
    exec("UPDATE settings SET value = '\"Alex\"' WHERE key = 'user_name'");
    exec("UPDATE settings SET value = 'false' WHERE key = 'first_run'");
    // Fills topics_, which flashcards() and calendar_rules() read; run after them, it would leave
    // them with no topics to refer to.
    topics_and_history();
    flashcards();
    fitness();
    calendar_rules();
    exec("COMMIT");
  }

 private:
  struct TopicRow {
    std::string id, name, subject;
  };

  void exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
      std::fprintf(stderr, "%s: %s\n", sql, error ? error : "failed");
      std::exit(1);
    }
  }

  // The caller owns the returned statement and must finalize it.
  sqlite3_stmt* prepare(const char* sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "%s: %s\n", sql, sqlite3_errmsg(db_));
      std::exit(1);
    }
    return st;
  }

  // Runs a bound INSERT and readies the statement for the next row. Clearing matters because a
  // reset alone keeps the old bindings, so a parameter forgotten in the next row would silently
  // repeat this row's value; cleared, it is NULL.
  void done(sqlite3_stmt* st) {
    if (sqlite3_step(st) != SQLITE_DONE) {
      std::fprintf(stderr, "insert failed: %s\n", sqlite3_errmsg(db_));
      std::exit(1);
    }
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
  }

  // Parameter numbers start at 1. SQLITE_TRANSIENT makes SQLite copy the bytes, which lets callers
  // pass temporaries such as uuid4(). An empty string is stored as empty text, not as NULL.
  static void text(sqlite3_stmt* st, int i, const std::string& v) {
    sqlite3_bind_text(st, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  }

  // Both ends are included, so pick(0, 9) == 0 holds one time in ten. lo must not exceed hi, which
  // is why callers check for an empty list before picking an index up to size - 1.
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }

  std::string uuid4() { return random_uuid4(rng_); }

  // Day arithmetic runs on the calendar, so month ends come out right: with today 2026-03-02,
  // day(-2) is 2026-02-28. Negative offsets lie in the past. The buffer holds exactly ten
  // characters and the NUL, enough for four-digit years.
  std::string day(int offset) const {
    const std::chrono::year_month_day ymd{o_.today + std::chrono::days(offset)};
    char out[11];
    std::snprintf(out, sizeof out, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()));
    return out;
  }

  std::string timestamp(int offset) {
    char out[40];
    std::snprintf(out, sizeof out, "%sT%02d:%02d:%02d.%06d", day(offset).c_str(), pick(7, 22), pick(0, 59), pick(0, 59),
                  pick(0, 999999));
    return out;
  }

  // Words of study texts, some with letters outside ASCII.
  std::string words(int min_chars, int max_chars) {
    static const char* const vocabulary[] = {
        "the",      "équation",   "cell",    "reaction", "theorem", "Gödel",       "proof",  "mitosis",  "vector",
        "integral", "revolution", "empire",  "treaty",   "verb",    "conjugaison", "energy", "momentum", "field",
        "résumé",   "enzyme",     "climate", "matrix",   "limit",   "über",        "naïve",  "and",      "of",
        "in",       "history",    "protein", "acid",     "base",    "wave",        "—",      "spectrum", "orbit"};
    // The target counts bytes, so an accented letter counts as two or more. Words are added whole
    // and may pass it: with a target of 5, "the" is too short and adding " proof" ends at 9. A
    // target of 0 gives an empty string.
    const int target = pick(min_chars, max_chars);
    std::string out;
    while (static_cast<int>(out.size()) < target) {
      if (!out.empty()) out += ' ';
      out += vocabulary[pick(0, static_cast<int>(std::size(vocabulary)) - 1)];
    }
    return out;
  }

  void topics_and_history() {
    static const char* const subjects[] = {"Mathematics", "Biology", "History",    "Chemistry",
                                           "Français",    "Physics", "Literature", "Economics"};
    static const char* const colors[] = {"#337EA9", "#448361", "#9065B0", "#C14C8A", "#D9730D", "#CB912F"};
    // Ease factor and next review date are literals in the VALUES list, so parameter numbers fall
    // behind column positions: interval is the eighth column but parameter 7, last_review_date the
    // eleventh but parameter 9.
    sqlite3_stmt* topic = prepare(
        "INSERT INTO topics (id, name, subject, priority, description, color, ease_factor, interval, repetitions, "
        "next_review_date, last_review_date, last_rating, created_at, session_duration, stability, difficulty) "
        "VALUES (?, ?, ?, ?, ?, ?, 2.5, ?, ?, NULL, ?, ?, ?, ?, ?, ?)");
    // Shared by the history loop and the overdue loop below. The literal 0 for is_rescheduled
    // shifts the numbers after it: original_date is parameter 13 and created_at is 14.
    sqlite3_stmt* session = prepare(
        "INSERT INTO sessions (id, topic_id, topic_name, subject, scheduled_date, scheduled_time, scheduled_duration, "
        "completed_date, actual_duration, rating, notes, status, is_rescheduled, original_date, reschedule_reason, "
        "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, 'auto', ?)");
    std::vector<TopicRow> rows;
    for (int i = 0; i < o_.topics; ++i) {
      TopicRow t{o_.numbered_topics ? "topic-" + std::to_string(i) : uuid4(), "", subjects[i % 8]};
      // Subjects rotate by index and the number goes up after each round of eight, so topic 9 is
      // named "Biology 2: ...".
      t.name = std::string(t.subject) + " " + std::to_string(i / 8 + 1) + ": " + words(12, 40);
      const int first = -pick(200, 365);
      // About 12 topics in 100 get no history at all.
      const bool reviewed = pick(0, 99) < 88;
      // Every fourth topic has its own length of 10 to 45 minutes in steps of five; the others use
      // 25 and store NULL as their session_duration further down.
      const int duration = i % 4 == 0 ? pick(2, 9) * 5 : 25;
      // Reviews at growing intervals from the first day until yesterday.
      int last_completed = 0, rating = 0, interval = 1, repetitions = 0;
      if (reviewed) {
        int gap = 1, d = first;
        // The last history session falls at least two days before today.
        while (d < -1) {
          const int kind = pick(0, 99);
          // Of 100 draws, 0 to 92 are completed, 93 to 97 missed, and 98 and 99 skipped.
          const char* status = kind < 93 ? "completed" : kind < 98 ? "missed" : "skipped";
          const std::string date = day(d);
          text(session, 1, uuid4());
          text(session, 2, t.id);
          text(session, 3, t.name);
          text(session, 4, t.subject);
          text(session, 5, date);
          if (pick(0, 9) == 0)
            text(session, 6, std::to_string(pick(10, 20)) + ":" + (pick(0, 1) ? "00" : "30"));
          else
            sqlite3_bind_null(session, 6);
          sqlite3_bind_int(session, 7, duration);
          // The first letter is enough to tell the three statuses apart. Only completed sessions
          // update the rating, date and repetition count that the topic row takes over later.
          if (status[0] == 'c') {
            rating = pick(2, 10);
            text(session, 8, timestamp(d));
            sqlite3_bind_int(session, 9, duration + pick(-5, 10));
            sqlite3_bind_int(session, 10, rating);
            text(session, 11, pick(0, 4) == 0 ? words(20, 90) : "");
            last_completed = d;
            ++repetitions;
          } else {
            for (int c = 8; c <= 10; ++c) sqlite3_bind_null(session, c);
            text(session, 11, "");
          }
          text(session, 12, status);
          text(session, 13, date);
          // d was last moved forward by this same gap, so the session is created on the day of the
          // one before it; the first is created one day ahead.
          text(session, 14, timestamp(d - gap));
          done(session);
          // Must be read before the gap grows: the topic keeps the gap that led to its last
          // session, even if that session was missed or skipped.
          interval = gap;
          // Grows by half plus 1 to 3 days, up to 40. If the draw is 2 each time, the gaps run 3,
          // 6, 11, 18, 29, 40, 40, so a topic begun 200 days ago gets nine sessions, the last 13
          // days ago. The gap is never below 1, so the loop ends.
          gap = std::min(40, gap + gap / 2 + pick(1, 3));
          d += gap;
        }
      }
      // The topic is written after its sessions because its interval, repetitions and last review
      // are known only now. The sessions table must therefore accept a topic_id whose topic does
      // not exist yet.
      text(topic, 1, t.id);
      text(topic, 2, t.name);
      text(topic, 3, t.subject);
      sqlite3_bind_int(topic, 4, 1 + pick(0, 4));
      text(topic, 5, pick(0, 2) == 0 ? "" : words(30, 160));
      text(topic, 6, colors[i % 6]);
      sqlite3_bind_int(topic, 7, interval);
      sqlite3_bind_int(topic, 8, repetitions);
      // Also false for a topic whose sessions were all missed or skipped. Without this check
      // last_completed, still 0, would be written as a review today.
      if (repetitions > 0) {
        text(topic, 9, day(last_completed));
        sqlite3_bind_int(topic, 10, rating);
      } else {
        sqlite3_bind_null(topic, 9);
        sqlite3_bind_null(topic, 10);
      }
      text(topic, 11, timestamp(first - 1));
      if (i % 4 == 0)
        sqlite3_bind_int(topic, 12, duration);
      else
        sqlite3_bind_null(topic, 12);
      if (repetitions > 0) {
        // Stability stays near the last interval: an interval of 10 days gives 8 to 16.
        sqlite3_bind_double(topic, 13, static_cast<double>(interval) * uniform(0.8, 1.6));
        sqlite3_bind_double(topic, 14, uniform(2.0, 9.0));
      } else {
        sqlite3_bind_null(topic, 13);
        sqlite3_bind_null(topic, 14);
      }
      done(topic);
      rows.push_back(std::move(t));
    }
    // Planned sessions on the past fortnight that nobody did: the missed-session check's input.
    const int overdue = o_.overdue >= 0 ? o_.overdue : o_.topics / 5;
    // The emptiness check keeps pick() from getting the range 0 to -1 when there are no topics but
    // overdue was set explicitly.
    for (int k = 0; k < overdue && !rows.empty(); ++k) {
      // Topics are drawn independently, so one may get several overdue sessions, and topics
      // without history can be drawn too.
      const TopicRow& t = rows[static_cast<std::size_t>(pick(0, static_cast<int>(rows.size()) - 1))];
      const std::string date = day(-pick(1, 14));
      text(session, 1, uuid4());
      text(session, 2, t.id);
      text(session, 3, t.name);
      text(session, 4, t.subject);
      text(session, 5, date);
      sqlite3_bind_null(session, 6);
      sqlite3_bind_int(session, 7, 25);
      for (int c = 8; c <= 10; ++c) sqlite3_bind_null(session, c);
      text(session, 11, "");
      text(session, 12, "scheduled");
      text(session, 13, date);
      // Twenty days back is earlier than the oldest planned day, 14 days ago, so no session is
      // created after its own date.
      text(session, 14, timestamp(-20));
      done(session);
    }
    sqlite3_finalize(topic);
    sqlite3_finalize(session);
    topics_ = std::move(rows);
  }

  void flashcards() {
    sqlite3_stmt* card = prepare(
        "INSERT INTO flashcards (id, question, answer, subject, topic_id, ease_factor, interval, repetitions, "
        "next_review_date, last_review_date, last_correct, times_correct, times_shown, created_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (int i = 0; i < o_.topics / 2 && !topics_.empty(); ++i) {
      // With half as many cards as topics, the first half of the topics get one card each.
      const TopicRow& t = topics_[static_cast<std::size_t>(i) % topics_.size()];
      const int shown = pick(0, 30);
      text(card, 1, uuid4());
      text(card, 2, words(30, 120) + "?");
      text(card, 3, words(60, 300));
      text(card, 4, t.subject);
      text(card, 5, t.id);
      sqlite3_bind_double(card, 6, uniform(1.3, 3.0));
      sqlite3_bind_int(card, 7, pick(1, 60));
      sqlite3_bind_int(card, 8, pick(0, 10));
      text(card, 9, day(pick(-10, 40)));
      // A card that was never shown has no last review date.
      if (shown)
        text(card, 10, day(-pick(1, 60)));
      else
        sqlite3_bind_null(card, 10);
      sqlite3_bind_int(card, 11, pick(0, 1));
      // Rounds down, so 7 showings give 3 correct answers and the count never exceeds times_shown.
      sqlite3_bind_int(card, 12, shown / 2);
      sqlite3_bind_int(card, 13, shown);
      text(card, 14, timestamp(-pick(30, 365)));
      done(card);
    }
    sqlite3_finalize(card);
  }

  void fitness() {
    sqlite3_stmt* sport = prepare(
        "INSERT INTO fitness_sports (id, name, color, icon, show_in_calendar, use_scheduling, ease_factor, interval, "
        "repetitions, notes, created_at) VALUES (?, ?, ?, ?, 1, ?, 2.5, 2, ?, ?, ?)");
    sqlite3_stmt* workout = prepare(
        "INSERT INTO fitness_workouts (id, sport_id, name, scheduled_date, scheduled_time, duration, status, "
        "difficulty, notes, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    sqlite3_stmt* exercise = prepare(
        "INSERT INTO fitness_exercises (id, sport_id, workout_id, name, sets, reps, weight, duration_min, distance, "
        "notes, order_index, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    const char* names[] = {"Running", "Musculation", "Swimming"};
    const char* icons[] = {"🏃", "🏋️", "🏊"};
    for (int s = 0; s < 3; ++s) {
      const std::string sport_id = uuid4();
      text(sport, 1, sport_id);
      text(sport, 2, names[s]);
      text(sport, 3, s == 0 ? "#7C3AED" : s == 1 ? "#DC2626" : "#0EA5E9");
      text(sport, 4, icons[s]);
      // Only the first sport uses scheduling.
      sqlite3_bind_int(sport, 5, s == 0 ? 1 : 0);
      sqlite3_bind_int(sport, 6, pick(0, 20));
      text(sport, 7, words(0, 40));
      text(sport, 8, timestamp(-365));
      done(sport);
      // A null workout_id stores an exercise that belongs to the sport alone; otherwise it is tied
      // to that workout as well. The lambda refers to this round's sport_id, so it must not
      // outlive the loop body.
      auto add_exercise = [&](const std::string* workout_id, int order) {
        text(exercise, 1, uuid4());
        text(exercise, 2, sport_id);
        if (workout_id)
          text(exercise, 3, *workout_id);
        else
          sqlite3_bind_null(exercise, 3);
        text(exercise, 4, words(6, 24));
        sqlite3_bind_int(exercise, 5, pick(2, 5));
        text(exercise, 6, std::to_string(pick(6, 15)));
        text(exercise, 7, std::to_string(pick(10, 80)) + " kg");
        sqlite3_bind_null(exercise, 8);
        sqlite3_bind_null(exercise, 9);
        text(exercise, 10, "");
        sqlite3_bind_int(exercise, 11, order);
        text(exercise, 12, timestamp(-300));
        done(exercise);
      };
      for (int e = 0; e < 5; ++e) add_exercise(nullptr, e);
      // About once a week per sport over the year, a few planned ahead.
      for (int d = -364 + s; d < 21; d += pick(5, 9)) {
        const std::string workout_id = uuid4();
        text(workout, 1, workout_id);
        text(workout, 2, sport_id);
        text(workout, 3, names[s] + std::string(" ") + words(4, 20));
        text(workout, 4, day(d));
        text(workout, 5, std::to_string(pick(6, 20)) + ":00");
        sqlite3_bind_int(workout, 6, pick(3, 12) * 10);
        // The sign of d decides: past workouts are completed nine times in ten, while today's and
        // later ones are planned and get no difficulty.
        text(workout, 7, d < 0 ? (pick(0, 9) ? "completed" : "skipped") : "planned");
        if (d < 0)
          sqlite3_bind_int(workout, 8, pick(1, 10));
        else
          sqlite3_bind_null(workout, 8);
        text(workout, 9, pick(0, 3) == 0 ? words(10, 80) : "");
        text(workout, 10, timestamp(d - 2));
        done(workout);
        // The count is drawn once, in the loop's initializer; in the condition it would be drawn
        // again on each pass.
        for (int e = 0, n = pick(2, 5); e < n; ++e) add_exercise(&workout_id, e);
      }
    }
    sqlite3_finalize(sport);
    sqlite3_finalize(workout);
    sqlite3_finalize(exercise);
  }

  void calendar_rules() {
    sqlite3_stmt* exam = prepare(
        "INSERT INTO exams (id, name, subject, exam_date, importance, topic_ids, notes, created_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    for (int e = 0; e < 4; ++e) {
      // The ids are stored as JSON text, such as ["topic-3", "topic-17"]. They are joined without
      // escaping, which works because both id forms hold only letters, digits and hyphens. The
      // same id may come up twice, and without topics the list is [].
      std::string ids = "[";
      for (int k = 0; k < 10 && !topics_.empty(); ++k)
        ids += (k ? ", \"" : "\"") +
               topics_[static_cast<std::size_t>(pick(0, static_cast<int>(topics_.size()) - 1))].id + "\"";
      ids += "]";
      text(exam, 1, uuid4());
      text(exam, 2, "Examen " + std::to_string(e + 1));
      text(exam, 3, topics_.empty() ? "Mathematics" : topics_[static_cast<std::size_t>(e)].subject);
      // The exams fall 6, 17, 28 and 39 days ahead.
      text(exam, 4, day(6 + e * 11));
      sqlite3_bind_int(exam, 5, 1 + e % 3);
      text(exam, 6, ids);
      text(exam, 7, words(0, 60));
      text(exam, 8, timestamp(-40));
      done(exam);
    }
    sqlite3_finalize(exam);
    sqlite3_stmt* special = prepare(
        "INSERT INTO special_dates (id, name, start_date, end_date, date_type, max_priority, start_time, end_time, "
        "created_at) VALUES (?, ?, ?, ?, ?, ?, NULL, NULL, ?)");
    // Takes day offsets from today; a single day passes the same offset twice. The priority limit
    // of 2 is written for both types of date.
    auto add_special = [&](const char* name, int from, int to, const char* type) {
      text(special, 1, uuid4());
      text(special, 2, name);
      text(special, 3, day(from));
      text(special, 4, day(to));
      text(special, 5, type);
      sqlite3_bind_int(special, 6, 2);
      text(special, 7, timestamp(-30));
      done(special);
    };
    add_special("Week-end chez mamie", 5, 6, "off");
    add_special("Vacances", 20, 24, "off");
    add_special("Busy day", 9, 9, "reduced");
    add_special("Last summer", -200, -180, "off");
    sqlite3_finalize(special);
    // The subject is spelled exactly as in the subjects list of topics_and_history(), so the pause
    // matches topics that exist; change both together.
    sqlite3_stmt* pause = prepare(
        "INSERT INTO study_restrictions (id, name, scope, subject, topic_id, topic_name, start_date, end_date, "
        "created_at) VALUES (?, 'Pause', 'subject', 'Français', NULL, NULL, ?, ?, ?)");
    text(pause, 1, uuid4());
    text(pause, 2, day(2));
    text(pause, 3, day(8));
    text(pause, 4, timestamp(-10));
    done(pause);
    sqlite3_finalize(pause);
  }

  sqlite3* db_;
  YearStudyOptions o_;
  // One engine serves the whole run; it is seeded once and not reset between steps.
  std::mt19937 rng_;
  // Empty until topics_and_history() ends, then read-only for the later steps.
  std::vector<TopicRow> topics_;
};

// Today as the local calendar day.
inline std::chrono::sys_days local_today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0, so 126, 2 and 2 give 2026-03-02.
  return std::chrono::sys_days{std::chrono::year{local.tm_year + 1900} / (local.tm_mon + 1) / local.tm_mday};
}

}  // namespace quillet::bench
