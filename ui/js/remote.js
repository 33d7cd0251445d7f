// Every call to the backend goes through api(): it shows the progress bar while the call runs,
// turns a refusal ({success: false}) into a failure, and tells the user about every failure.
// When the program behind the pages has stopped, one banner says so, further calls fail at once
// without a notice each, and the pages come back by themselves when it answers again. When it
// refuses the page (opened without its access token, or the program was started again with a
// new one), one banner says which address to open; no call can work until then.

import { call } from './transport.js';
import { work_started, work_finished } from './busy.js';
import { notify_error } from './notice.js';

// A failure that the user has already been told about.
export class ShownError extends Error {
  constructor(message) {
    super(message);
    this.name = 'ShownError';
    this.shown = true;
  }
}

const ACTIONS = {
  get_version: 'reach Quillet',
  get_topics: 'load your topics',
  get_topic_names: 'load your topics',
  get_topic_subjects: 'load your topics',
  add_topic: 'add the topic',
  update_topic: 'save the topic',
  delete_topic: 'delete the topic',
  restore_topic: 'restore the topic',
  get_topic_sessions: 'load the topic history',
  get_sessions: 'load the sessions',
  get_today_sessions: "load today's sessions",
  get_sessions_for_date: 'load the day',
  get_sessions_in_range: 'load the calendar',
  get_session_chips: 'load the calendar',
  get_month_chips: 'load the calendar',
  get_day_sessions: 'load the day',
  update_subject_color: 'change the subject colour',
  complete_session: 'save the review',
  skip_session: 'skip the session',
  unskip_session: 'undo the skip',
  schedule_manual_session: 'add the session',
  reschedule_session: 'move the session',
  set_session_time: 'set the time',
  delete_session: 'delete the session',
  restore_session: 'restore the session',
  check_missed_sessions: 'check for missed sessions',
  get_stats: 'load your progress',
  get_settings: 'load the settings',
  update_settings: 'save the settings',
  mark_tutorial_done: 'finish the introduction',
  get_exams: 'load the exams',
  get_exam_dates: 'load the exams',
  add_exam: 'add the exam',
  update_exam: 'save the exam',
  delete_exam: 'delete the exam',
  get_special_dates: 'load the days off',
  add_special_date: 'save the day off',
  add_special_date_series: 'save the repeating days',
  update_special_date_series: 'save the repeating days',
  delete_special_date_series: 'remove the repeating days',
  add_study_restriction_series: 'save the repeating pause',
  update_study_restriction_series: 'save the repeating pause',
  delete_study_restriction_series: 'remove the repeating pause',
  fit_memory_model: 'fit the memory model to your reviews',
  use_fitted_memory_model: 'change the memory model',
  update_special_date: 'save the day off',
  delete_special_date: 'delete the day off',
  get_manual_conflicts: 'check the sessions you placed',
  release_sessions: 'hand the sessions back to the planner',
  get_study_restrictions: 'load the study pauses',
  add_study_restriction: 'add the study pause',
  delete_study_restriction: 'remove the study pause',
  deep_refresh: 'refresh the plan',
  recalculate_schedule: 'rebuild the plan',
  get_flashcards: 'load the flashcards',
  add_flashcard: 'add the card',
  update_flashcard: 'save the card',
  delete_flashcard: 'delete the card',
  rate_flashcard: 'record the answer',
  grade_flashcard: 'record the answer',
  undo_flashcard_rating: 'take the answer back',
  get_due_flashcards: "load today's cards",
  get_flashcard_page: 'load the cards',
  get_flashcard_lists: 'load the cards',
  get_due_flashcard_ids: "load today's cards",
  get_flashcard_counts: 'load the flashcards',
  preview_flashcard_import: 'read the cards to import',
  import_flashcards: 'import the cards',
  export_flashcards_csv: 'export the cards',
  restore_flashcard: 'bring the card back',
  get_fitness_sports: 'load your sports',
  add_fitness_sport: 'add the sport',
  update_fitness_sport: 'save the sport',
  delete_fitness_sport: 'delete the sport',
  get_fitness_workouts: 'load the workouts',
  get_all_fitness_workouts: 'load the workouts',
  add_fitness_workout: 'add the workout',
  update_fitness_workout: 'save the workout',
  delete_fitness_workout: 'delete the workout',
  get_fitness_exercises: 'load the exercises',
  add_fitness_exercise: 'add the exercise',
  update_fitness_exercise: 'save the exercise',
  delete_fitness_exercise: 'delete the exercise',
  undo_completion: 'undo the rating',
  export_file: 'export your data',
  import_data: 'import the file',
  list_backups: 'load the backups',
  backup_now: 'make a backup',
  restore_backup: 'restore the backup',
  set_calendar_account: 'save the calendar account',
  get_calendar_account: 'load the calendar account',
  remove_calendar_account: 'remove the calendar account',
  sync_calendar: 'sync the calendar',
  add_busy_calendar: 'add the busy calendar',
  get_busy_calendars: 'load the busy calendars',
  refresh_busy_calendars: 'refresh the busy calendars',
  delete_busy_calendar: 'remove the busy calendar',
};

const STOPPED_TEXT = 'Quillet is not running any more — restart it; nothing you saved is lost.';
export const REFUSED_TEXT = 'This page has no valid access key for Quillet: Quillet was started again, or the page was opened '
  + 'without its key. Open the address that Quillet printed when it started (the one ending in “#token=…”); nothing you saved is lost.';
const RETRY_MS = 2000;
let stopped = false;
let refused = false;

export function is_stopped() {
  return stopped;
}

// True once the program refused this page; reloading the page with the printed address is the way out.
export function is_refused() {
  return refused;
}

function show_banner(text) {
  const banner = document.getElementById('stopped');
  if (banner) {
    banner.textContent = text;
    banner.hidden = false;
  }
}

function enter_refused() {
  if (refused) return;
  refused = true;
  show_banner(REFUSED_TEXT);
  document.body.dataset.stopped = 'true';
}

function enter_stopped() {
  if (stopped) return;
  stopped = true;
  show_banner(STOPPED_TEXT);
  const banner = document.getElementById('stopped');
  document.body.dataset.stopped = 'true';
  const timer = setInterval(async () => {
    try {
      await call('get_version');
    } catch (err) {
      if (err && err.stopped) return;
      // Started again, with a new access key this page does not have.
      if (err && err.refused) {
        clearInterval(timer);
        stopped = false;
        enter_refused();
        return;
      }
    }
    clearInterval(timer);
    stopped = false;
    if (banner) banner.hidden = true;
    delete document.body.dataset.stopped;
    window.dispatchEvent(new Event('quillet:reconnected'));
  }, RETRY_MS);
}

export function describe(name) {
  return ACTIONS[name] || 'finish that step';
}

function failure_text(err) {
  const text = err && typeof err.message === 'string' ? err.message.trim() : String(err ?? '');
  return text || 'No reason was given.';
}

// Calls the operation; resolves with its result, or tells the user and rejects with ShownError.
export async function api(name, ...args) {
  if (refused) throw new ShownError(REFUSED_TEXT);
  if (stopped) throw new ShownError(STOPPED_TEXT);
  work_started();
  try {
    let result;
    try {
      result = await call(name, ...args);
    } catch (err) {
      if (err && err.stopped) {
        enter_stopped();
        throw new ShownError(STOPPED_TEXT);
      }
      if (err && err.refused) {
        enter_refused();
        throw new ShownError(REFUSED_TEXT);
      }
      const message = failure_text(err);
      notify_error(`Could not ${describe(name)}.`, [message]);
      throw new ShownError(message);
    }
    if (result && typeof result === 'object' && !Array.isArray(result) && result.success === false) {
      const message = typeof result.error === 'string' && result.error ? result.error : 'The request was refused.';
      notify_error(`Could not ${describe(name)}.`, [message]);
      throw new ShownError(message);
    }
    return result;
  } finally {
    work_finished();
  }
}

// Like api() but silent: for reads whose failure has a fallback. Resolves null on failure.
export async function try_api(name, ...args) {
  if (stopped || refused) return null;
  work_started();
  try {
    return await call(name, ...args);
  } catch (err) {
    if (err && err.stopped) enter_stopped();
    if (err && err.refused) enter_refused();
    return null;
  } finally {
    work_finished();
  }
}
