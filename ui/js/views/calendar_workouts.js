// The workouts layer of the calendar: the workouts of sports shown in the calendar, on their
// days, in the sport's colour with its icon (study sessions carry neither), each opening the
// workout with its actions.

import { el } from '../dom.js';
import { try_api } from '../remote.js';
import { minutes_label } from '../labels.js';
import { open_workout } from './fitness.js';

const STATUS_WORDS = { planned: 'planned workout', completed: 'workout done', skipped: 'workout skipped' };

// Map day -> [{workout, sport}] for the days of [start, end]; empty when the fitness data
// cannot be read (the calendar still works without it).
export async function load_workouts(start, end) {
  const [workouts, sports] = await Promise.all([try_api('get_all_fitness_workouts'), try_api('get_fitness_sports')]);
  const by_day = new Map();
  if (!Array.isArray(workouts) || !Array.isArray(sports)) return by_day;
  const shown = new Map(sports.filter((s) => Number(s.show_in_calendar) === 1).map((s) => [s.id, s]));
  for (const w of workouts) {
    const sport = shown.get(w.sport_id);
    if (!sport || !w.scheduled_date || w.scheduled_date < start || w.scheduled_date > end) continue;
    if (!by_day.has(w.scheduled_date)) by_day.set(w.scheduled_date, []);
    by_day.get(w.scheduled_date).push({ workout: w, sport });
  }
  return by_day;
}

function describe({ workout, sport }) {
  return [workout.name || sport.name, sport.name, STATUS_WORDS[workout.status] || workout.status,
    workout.scheduled_time ? `at ${workout.scheduled_time}` : null, workout.duration ? minutes_label(workout.duration) : null]
    .filter(Boolean).join(' · ');
}

// A chip in a month cell or a card in a week column. Its accessible name starts with the text
// it shows, so speech commands that say what is seen reach it.
export function workout_chip(item, on_change, kind = 'chip') {
  const { workout, sport } = item;
  const shown = workout.scheduled_time ? `${workout.scheduled_time} ${workout.name || sport.name}` : workout.name || sport.name;
  const rest = [sport.name, STATUS_WORDS[workout.status] || workout.status, workout.duration ? minutes_label(workout.duration) : null].filter(Boolean);
  return el('button', {
    type: 'button', class: [kind, 'workout-chip', `workout-${workout.status || 'planned'}`],
    style: { '--sport': sport.color || 'var(--faint)' }, title: describe(item), 'aria-label': [shown, ...rest].join(', '),
    dataset: { workoutId: workout.id },
    on: { click: (event) => { event.stopPropagation(); open_workout(workout, sport, on_change); } },
  },
  el('span', { class: 'workout-chip-icon', 'aria-hidden': 'true', text: sport.icon || '💪' }),
  el('span', { class: 'chip-text', text: shown }));
}

// The day list's part: one line per workout with a button to open it.
export function workout_day_items(items, on_change) {
  if (!items || !items.length) return null;
  return el('ul', { class: 'day-workouts', 'aria-label': 'Workouts' }, items.map((item) => el('li', {
    class: ['day-workout', `workout-${item.workout.status || 'planned'}`], style: { '--sport': item.sport.color || 'var(--faint)' },
  },
  el('span', { class: 'workout-chip-icon', 'aria-hidden': 'true', text: item.sport.icon || '💪' }),
  el('span', { class: 'day-workout-text', text: describe(item) }),
  el('button', {
    type: 'button', class: 'btn btn-small', text: 'Open', 'aria-label': `Open workout ${item.workout.name || item.sport.name}`,
    on: { click: () => open_workout(item.workout, item.sport, on_change) },
  }))));
}
