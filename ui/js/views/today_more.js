// Today beside the reviews: the flashcards due (a count, the first questions and a way into the
// review mode), the day's workouts with complete and skip in place, and the warning that a day
// off tomorrow ends the study streak. All of it comes from one get_today answer.

import { el } from '../dom.js';
import { with_busy } from '../busy.js';
import { icon } from '../icons.js';
import { minutes_label } from '../labels.js';
import { button } from './common.js';
import { complete_workout_dialog, skip_workout_action, difficulty_word } from './fitness.js';

const STREAK_WARNING = 'A day off tomorrow ends your streak.';

function plural(n, word) {
  return `${n} ${word}${n === 1 ? '' : 's'}`;
}

/** Whether the day holds anything besides the reviews. */
export function has_more(day) {
  return Number(day?.flashcards_due?.count) > 0 || (day?.workouts?.length ?? 0) > 0;
}

export function streak_banner(day) {
  if (!day?.streak?.day_off_tomorrow_ends_it) return null;
  const days = Number(day.streak.days) || 0;
  return el('div', { class: 'banner banner-streak', role: 'note' }, icon('flame'),
    el('p', {}, el('strong', { text: `${STREAK_WARNING} ` }),
      days ? `Your ${plural(days, 'day')} in a row start again after it.` : 'A streak you start today starts again after it.'));
}

function cards_section(due, ctx) {
  const count = Number(due.count) || 0;
  const waiting = Number(due.new_waiting) || 0;
  return el('section', { class: 'today-cards', 'aria-labelledby': 'today-cards-title' },
    el('div', { class: 'list-head' },
      el('h2', { id: 'today-cards-title' }, 'Flashcards due ', el('span', { class: 'count-badge', text: String(count) })),
      button('Review', { icon_name: 'flashcards', kind: 'primary', on_click: () => ctx.go('flashcards', 'review') })),
    el('ul', { class: 'today-card-questions' }, due.questions.map((q) => el('li', { text: q.question }))),
    count > due.questions.length ? el('p', { class: 'muted small', text: `and ${count - due.questions.length} more` }) : null,
    waiting ? el('p', { class: 'muted small', text: `${plural(waiting, 'new card')} ${waiting === 1 ? 'waits' : 'wait'} for the next days.` }) : null);
}

function workout_row(w, sport, on_change) {
  const planned = w.status === 'planned';
  const exercises = Array.isArray(w.exercises) ? w.exercises : [];
  const name = w.name || sport?.name || 'Workout';
  return el('li', { class: ['today-workout', `workout-${w.status || 'planned'}`], style: { '--sport': sport?.color || 'var(--faint)' }, dataset: { workoutId: w.id } },
    el('span', { class: 'sport-icon', 'aria-hidden': 'true', text: sport?.icon || '💪' }),
    el('div', { class: 'workout-main' },
      el('h3', { class: 'workout-title', text: name }),
      el('p', { class: 'session-meta' },
        sport && w.name ? el('span', { text: sport.name }) : null,
        w.scheduled_time ? el('span', { text: `at ${w.scheduled_time}` }) : null,
        w.duration !== null && w.duration !== undefined ? el('span', { text: minutes_label(w.duration) }) : null,
        exercises.length ? el('span', { text: exercises.map((e) => e.name).join(', ') }) : null,
        w.status === 'completed' ? el('span', { class: 'badge badge-workout-completed' }, icon('check'),
          w.difficulty !== null && w.difficulty !== undefined ? `Done · ${w.difficulty} (${difficulty_word(Number(w.difficulty))})` : 'Done') : null,
        w.status === 'skipped' ? el('span', { class: 'badge badge-workout-skipped' }, icon('skip'), 'Skipped') : null)),
    planned ? el('div', { class: 'session-actions' },
      button('Complete', { icon_name: 'check', kind: 'primary', small: true, on_click: () => complete_workout_dialog(w, sport, on_change) }),
      button('Skip', {
        icon_name: 'skip', small: true, title: 'Move it to the next open day',
        on_click: (event) => with_busy(event.currentTarget, () => skip_workout_action(w, on_change)),
      })) : null);
}

function workouts_section(workouts, sports, on_change) {
  const by_id = new Map(sports.map((s) => [s.id, s]));
  const open = workouts.filter((w) => w.status === 'planned').length;
  return el('section', { class: 'today-workouts', 'aria-labelledby': 'today-workouts-title' },
    el('div', { class: 'list-head' },
      el('h2', { id: 'today-workouts-title', text: open ? `${plural(open, 'workout')} to do` : 'Today’s workouts' })),
    el('ul', { class: 'today-workout-list' }, workouts.map((w) => workout_row(w, by_id.get(w.sport_id), on_change))));
}

/** The sections after the reviews: cards due, then workouts; none when the day has neither. */
export function more_sections(day, sports, ctx) {
  const out = [];
  if (Number(day.flashcards_due?.count) > 0) out.push(cards_section(day.flashcards_due, ctx));
  if (day.workouts?.length) out.push(workouts_section(day.workouts, sports, () => ctx.reload()));
  return out;
}
