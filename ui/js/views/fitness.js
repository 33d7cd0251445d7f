// Fitness: sports (each with a colour and an icon), their workouts and template exercises.
// Completing a workout asks how hard it was (0–10); a sport that plans its workouts then gets
// its next one, and the dialog says where it went. Skipping moves a workout to the next open day.

import { el, replace_children } from '../dom.js';
import { api } from '../remote.js';
import { call } from '../transport.js';
import { with_busy } from '../busy.js';
import { icon } from '../icons.js';
import { notify, notify_error } from '../notice.js';
import { open_dialog, confirm_dialog } from '../dialog.js';
import { field, report_errors, whole_in_range } from '../forms.js';
import { today_str, pretty_day, relative_day, long_day, is_date_str, is_time_str, add_days, WEEKDAYS_SHORT, WEEKDAYS_LONG } from '../dates.js';
import { day_entries } from '../special_days.js';
import { minutes_label } from '../labels.js';
import { view_header, loading_state, failed_state, empty_state, button } from './common.js';
import { weekdays_text } from './series.js';

export const SPORT_ICONS = ['💪', '🏃', '🚴', '🏊', '🧘', '🏋️', '⚽', '🎾', '🥾', '🧗'];
const STATUS_WORDS = { planned: 'Planned', completed: 'Done', skipped: 'Skipped' };

// A sport's week (0 is Monday, as the backend counts) in words, or '' for none.
function week_text(weekdays) {
  return Array.isArray(weekdays) && weekdays.length ? weekdays_text(weekdays) : '';
}

const state = { selected: null };

// The 0-10 scale says how the workout went: 6 or more counts as managed, and the next workout
// comes later each time; below 6 it comes the next day.
export function difficulty_word(n) {
  if (n <= 2) return 'could not manage it';
  if (n <= 5) return 'a struggle';
  if (n <= 7) return 'manageable';
  if (n <= 9) return 'went well';
  return 'easy';
}

// The day the planner will give the next workout for a rating `n`: one SM-2 step on the sport's
// state from today, moved past closed days (at most 13), as the backend's workout planning does.
export function next_workout_day(sport, n, special_dates, today = today_str()) {
  const q = Math.min(5, n / 2);
  const reps = Number(sport.repetitions) || 0;
  const prev = Number(sport.interval) || 1;
  const ease = Number(sport.ease_factor) || 2.5;
  let interval = 1;
  if (q >= 3) {
    const product = prev * ease;
    const rounded = Math.abs(product - Math.trunc(product) - 0.5) < 1e-9 ? 2 * Math.round(product / 2) : Math.round(product);
    interval = reps === 0 ? 1 : reps === 1 ? 6 : Math.max(1, rounded);
  }
  const target = add_days(today, Math.max(1, interval));
  for (let i = 0; i < 14; i += 1) {
    const day = add_days(target, i);
    if (!day_entries(special_dates, day).off.length) return day;
  }
  return add_days(today, 2);
}

function status_word(status) {
  return STATUS_WORDS[status] || status || 'Planned';
}

function when_text(w) {
  if (!w.scheduled_date) return 'no date';
  return `${pretty_day(w.scheduled_date)}${w.scheduled_time ? ` at ${w.scheduled_time}` : ''}`;
}

// --- sports -----------------------------------------------------------------------------------

function sport_form(sport, on_change) {
  const editing = Boolean(sport);
  const name = el('input', { type: 'text', value: sport?.name ?? '', maxlength: 100, autocomplete: 'off' });
  const icon_input = el('input', { type: 'text', value: sport?.icon ?? SPORT_ICONS[0], maxlength: 8, class: 'icon-input', autocomplete: 'off' });
  const icon_choices = el('div', { class: 'icon-choices', role: 'group', 'aria-label': 'Pick an icon' }, SPORT_ICONS.map((i) => el('button', {
    type: 'button', class: 'icon-choice', text: i, 'aria-label': `Use ${i}`, on: { click: () => { icon_input.value = i; } },
  })));
  const color = el('input', { type: 'color', value: sport?.color && /^#[0-9a-fA-F]{6}$/.test(sport.color) ? sport.color : '#9065B0' });
  const use_own_color = el('input', { type: 'checkbox', id: 'sport-own-color', checked: editing });
  const show = el('input', { type: 'checkbox', id: 'sport-show', checked: sport ? Number(sport.show_in_calendar) === 1 : true });
  const plan = el('input', { type: 'checkbox', id: 'sport-plan', checked: sport ? Number(sport.use_scheduling) === 1 : false });
  const notes = el('textarea', { rows: 2, maxlength: 2000, text: sport?.notes ?? '' });
  const chosen = new Set(Array.isArray(sport?.weekdays) ? sport.weekdays : []);
  const day_boxes = WEEKDAYS_SHORT.map((name, i) => el('input', {
    type: 'checkbox', id: `sport-day-${i}`, value: String(i), checked: chosen.has(i), 'aria-label': WEEKDAYS_LONG[i],
  }));
  const week = el('fieldset', { class: 'weekday-picks' },
    el('legend', { text: 'Workout days (optional)' }),
    day_boxes.map((box, i) => el('label', { class: 'weekday-pick', htmlFor: box.id }, box, el('span', { text: WEEKDAYS_SHORT[i] }))));
  const f = {
    name: field({ label: 'Name', control: name, wide: true }),
    icon: field({ label: 'Icon', control: icon_input }),
    color: field({ label: 'Colour', control: color, hint: editing ? null : 'Untick “choose my own colour” to take the next colour of the set.' }),
    notes: field({ label: 'Notes (optional)', control: notes, wide: true }),
  };
  if (!editing) color.addEventListener('input', () => { use_own_color.checked = true; });
  open_dialog({
    title: editing ? `Edit “${sport.name}”` : 'Add a sport',
    body: [f.name.node, el('div', { class: 'field-row' }, el('div', { class: 'field' }, f.icon.node, icon_choices), f.color.node),
      editing ? null : el('p', { class: 'check-row' }, use_own_color, el('label', { htmlFor: 'sport-own-color', text: 'Choose my own colour' })),
      el('p', { class: 'check-row' }, show, el('label', { htmlFor: 'sport-show', text: 'Show its workouts in the calendar' })),
      el('p', { class: 'check-row' }, plan, el('label', { htmlFor: 'sport-plan', text: 'Plan the next workout when I complete one' })),
      el('p', { class: 'field-hint', text: 'With planning on, the gap to the next workout grows after workouts you found manageable and shrinks to a day after hard ones; days off are avoided.' }),
      week,
      el('p', { class: 'field-hint', text: 'With workout days chosen, the next workout goes to the next of them that is open instead.' }),
      f.notes.node],
    submit: {
      label: editing ? 'Save changes' : 'Add sport',
      run: async () => {
        const n = name.value.trim();
        if (!report_errors([[f.name, n ? null : 'Give the sport a name.']])) return false;
        const days = day_boxes.filter((b) => b.checked).map((b) => Number(b.value));
        const data = {
          name: n, icon: icon_input.value.trim() || SPORT_ICONS[0], show_in_calendar: show.checked, use_scheduling: plan.checked,
          notes: notes.value.trim(), weekdays: days.length ? days : null,
        };
        if (editing || use_own_color.checked) data.color = color.value;
        if (editing) {
          await api('update_fitness_sport', sport.id, data);
          notify(`Saved “${n}”.`, { kind: 'success' });
        } else {
          const result = await api('add_fitness_sport', data);
          state.selected = result.sport.id;
          notify(`Added “${n}”.`, { kind: 'success' });
        }
        on_change();
        return true;
      },
    },
  });
}

async function delete_sport(sport, on_change) {
  const ok = await confirm_dialog({
    title: `Delete “${sport.name}”?`,
    text: `This deletes the sport with its ${sport.workout_count} workout${sport.workout_count === 1 ? '' : 's'} and all of its exercises. It cannot be undone.`,
    confirm_label: 'Delete sport', danger: true,
  });
  if (!ok) return;
  await api('delete_fitness_sport', sport.id);
  if (state.selected === sport.id) state.selected = null;
  notify(`Deleted “${sport.name}”.`);
  on_change();
}

// --- workouts ---------------------------------------------------------------------------------

export function workout_form(workout, sport, on_change) {
  const editing = Boolean(workout);
  const name = el('input', { type: 'text', value: workout?.name ?? '', maxlength: 100, autocomplete: 'off', placeholder: sport.name });
  const date = el('input', { type: 'date', value: workout ? workout.scheduled_date ?? '' : today_str() });
  const time = el('input', { type: 'time', value: workout?.scheduled_time ?? '' });
  const duration = el('input', { type: 'number', min: 1, max: 1440, step: 1, value: String(workout?.duration ?? 60), inputmode: 'numeric' });
  const notes = el('textarea', { rows: 2, maxlength: 2000, text: workout?.notes ?? '' });
  const f = {
    name: field({ label: 'Name (optional)', control: name, wide: true }),
    date: field({ label: 'Day', control: date, hint: 'Leave empty for a workout without a day.' }),
    time: field({ label: 'Time (optional)', control: time }),
    duration: field({ label: 'Minutes', control: duration }),
    notes: field({ label: 'Notes (optional)', control: notes, wide: true }),
  };
  open_dialog({
    title: editing ? 'Edit workout' : `Add a ${sport.name} workout`,
    body: [f.name.node, el('div', { class: 'field-row' }, f.date.node, f.time.node, f.duration.node), f.notes.node],
    submit: {
      label: editing ? 'Save changes' : 'Add workout',
      run: async () => {
        const minutes = whole_in_range(duration.value, 1, 1440, 'the minutes');
        const d = date.value;
        const t = time.value;
        if (!report_errors([
          [f.date, d && !is_date_str(d) ? 'That is not a valid date.' : null],
          [f.time, t && !is_time_str(t) ? 'Use a time like 18:30.' : null],
          [f.duration, minutes.error || null]])) return false;
        const data = { name: name.value.trim(), scheduled_date: d || null, scheduled_time: t || null, duration: minutes.value, notes: notes.value.trim() };
        if (editing) {
          await api('update_fitness_workout', workout.id, data);
          notify('Workout saved.', { kind: 'success' });
        } else {
          await api('add_fitness_workout', { sport_id: sport.id, ...data });
          notify(`Workout added${d ? ` on ${long_day(d, false)}` : ''}.`, { kind: 'success' });
        }
        on_change();
        return true;
      },
    },
  });
}

// How the workout went, on a slider labelled by what it does: a sport that plans its workouts
// shows the next workout's day while the slider moves, and where it went once saved. A workout
// more than a day ahead of its date asks first.
export async function complete_workout_dialog(workout, sport, on_change) {
  const today = today_str();
  if (workout.scheduled_date && workout.scheduled_date > add_days(today, 1)) {
    const ok = await confirm_dialog({
      title: 'Done already?',
      text: `“${workout.name || sport?.name || 'This workout'}” is planned for ${pretty_day(workout.scheduled_date)}, ${relative_day(workout.scheduled_date, today)}. Mark it as done today?`,
      confirm_label: 'Yes, done today',
      cancel_label: 'Not yet',
    });
    if (!ok) return null;
  }
  const planned = sport && Number(sport.use_scheduling) === 1;
  const special_dates = planned ? (await api('get_special_dates').catch(() => [])) : [];
  const slider = el('input', { type: 'range', min: 0, max: 10, step: 1, value: '6', class: 'difficulty-slider' });
  const output = el('output', { class: 'difficulty-value', 'aria-live': 'polite' });
  const show_value = () => {
    const n = Number(slider.value);
    // A sport with a week takes its next open workout day; the preview follows the spacing only.
    const next = planned && !week_text(sport.weekdays) ? next_workout_day(sport, n, special_dates, today) : null;
    const effect = next ? ` — next workout ${pretty_day(next)} (${relative_day(next, today)})` : '';
    output.textContent = `${n}: ${difficulty_word(n)}${effect}`;
    slider.setAttribute('aria-valuetext', `${n}, ${difficulty_word(n)}${effect}`);
  };
  slider.addEventListener('input', show_value);
  show_value();
  const notes = el('textarea', { rows: 2, maxlength: 2000, text: workout.notes ?? '' });
  const f = {
    slider: field({ label: 'How did it go? (0 = could not manage it, 10 = easy)', control: slider,
      hint: planned ? '6 or more: the next workout comes later each time. Below 6: it comes the next day.' : null }),
    notes: field({ label: 'Notes (optional)', control: notes, wide: true }),
  };
  const handle = open_dialog({
    title: `Complete “${workout.name || sport?.name || 'workout'}”`,
    intro: planned ? 'The next workout is planned from how it went: the better it went, the longer the rest before the next one.'
      : 'This sport does not plan its next workout; you add workouts yourself.',
    body: [f.slider.node, output, f.notes.node],
    submit: {
      label: 'Mark as done',
      run: async () => {
        const difficulty = Number(slider.value);
        await api('update_fitness_workout', workout.id, { status: 'completed', difficulty, notes: notes.value.trim() });
        // The sport's next workout as its header tells it, so the two never disagree.
        const next = planned ? ((await api('get_fitness_sports')).find((x) => x.id === sport.id)?.next_workout ?? null) : null;
        on_change();
        const undo = button('Undo', {
          icon_name: 'catch_up', title: 'Put the workout back to planned and take back the workout it planned',
          on_click: (event) => with_busy(event.currentTarget, async () => {
            const result = await api('undo_workout_completion', workout.id);
            handle.close(null);
            if (result.success) notify(result.removed_next || !next ? 'Completion taken back.' : 'Completion taken back; the next workout stays, since you changed it.', { kind: 'success' });
            else notify_error('Could not take the completion back.', [result.error]);
            on_change();
          }),
        });
        handle.show_result(el('div', { class: 'review-result' },
          el('p', { class: 'result-lead' }, icon('check'), ` Done: ${difficulty} (${difficulty_word(difficulty)}).`),
          next ? el('p', { class: 'next-workout-result' }, 'Next workout: ', el('strong', { text: long_day(next, false) }),
            ` (${relative_day(next)}).`)
            : el('p', { class: 'muted', text: planned ? 'No workout of this sport is planned.' : 'No next workout is planned for this sport.' }),
          el('div', { class: 'result-actions' }, undo)));
        return false;
      },
    },
  });
  return handle;
}

export async function skip_workout_action(workout, on_change) {
  let result;
  try {
    result = await call('skip_fitness_workout', workout.id);
  } catch (err) {
    notify_error('Could not skip the workout.', [err?.message || String(err)]);
    return;
  }
  if (result.success) {
    notify(`Workout moved to ${long_day(result.rescheduled_to, false)} (${relative_day(result.rescheduled_to)}).`, { kind: 'success' });
  } else {
    notify('No open day was found in the next 59 days; the workout keeps its day.', { kind: 'warning' });
  }
  on_change();
}

async function delete_workout(workout, on_change) {
  const ok = await confirm_dialog({ title: 'Delete this workout?', text: `${workout.name || 'The workout'} (${when_text(workout)}) and its exercises are deleted.`, confirm_label: 'Delete', danger: true });
  if (!ok) return;
  await api('delete_fitness_workout', workout.id);
  notify('Workout deleted.');
  on_change();
}

// --- exercises --------------------------------------------------------------------------------

function exercise_form(exercise, sport, workout_id, next_index, on_change) {
  const editing = Boolean(exercise);
  const input = (key, type = 'text') => el('input', { type, value: exercise?.[key] ?? '', autocomplete: 'off', maxlength: 60, ...(type === 'number' ? { min: 0, step: 1 } : {}) });
  const c = {
    name: input('name'), sets: input('sets', 'number'), reps: input('reps'), weight: input('weight'),
    duration_min: input('duration_min', 'number'), distance: input('distance'),
  };
  const notes = el('textarea', { rows: 2, maxlength: 2000, text: exercise?.notes ?? '' });
  const f = {
    name: field({ label: 'Exercise', control: c.name, wide: true }),
    sets: field({ label: 'Sets', control: c.sets }),
    reps: field({ label: 'Reps', control: c.reps, hint: 'e.g. 8–10' }),
    weight: field({ label: 'Weight', control: c.weight, hint: 'e.g. 40 kg' }),
    duration_min: field({ label: 'Minutes', control: c.duration_min }),
    distance: field({ label: 'Distance', control: c.distance, hint: 'e.g. 5 km' }),
    notes: field({ label: 'Notes (optional)', control: notes, wide: true }),
  };
  const optional_whole = (value, what) => (String(value).trim() === '' ? { value: null } : whole_in_range(value, 0, 100000, what));
  open_dialog({
    title: editing ? 'Edit exercise' : workout_id ? 'Add an exercise to the workout' : `Add an exercise to ${sport.name}`,
    body: [f.name.node, el('div', { class: 'field-row' }, f.sets.node, f.reps.node, f.weight.node),
      el('div', { class: 'field-row' }, f.duration_min.node, f.distance.node), f.notes.node],
    submit: {
      label: editing ? 'Save changes' : 'Add exercise',
      run: async () => {
        const n = c.name.value.trim();
        const sets = optional_whole(c.sets.value, 'the sets');
        const minutes = optional_whole(c.duration_min.value, 'the minutes');
        if (!report_errors([[f.name, n ? null : 'Name the exercise.'], [f.sets, sets.error || null], [f.duration_min, minutes.error || null]])) return false;
        const data = {
          name: n, sets: sets.value, reps: c.reps.value.trim() || null, weight: c.weight.value.trim() || null,
          duration_min: minutes.value, distance: c.distance.value.trim() || null, notes: notes.value.trim(),
        };
        if (editing) await api('update_fitness_exercise', exercise.id, data);
        else await api('add_fitness_exercise', { sport_id: sport.id, workout_id: workout_id || null, order_index: next_index, ...data });
        notify(editing ? 'Exercise saved.' : `Added “${n}”.`, { kind: 'success' });
        on_change();
        return true;
      },
    },
  });
}

function exercise_text(e) {
  return [e.sets ? `${e.sets} sets` : null, e.reps ? `${e.reps} reps` : null, e.weight || null,
    e.duration_min ? minutes_label(e.duration_min) : null, e.distance || null].filter(Boolean).join(' · ');
}

function exercise_list(exercises, sport, workout_id, on_change) {
  const next_index = exercises.reduce((m, e) => Math.max(m, Number(e.order_index) || 0), -1) + 1;
  return el('div', { class: 'exercise-block' },
    exercises.length ? el('ul', { class: 'exercise-list' }, exercises.map((e) => el('li', { class: 'exercise' },
      el('div', { class: 'exercise-main' },
        el('span', { class: 'exercise-name', text: e.name }),
        el('span', { class: 'muted small', text: exercise_text(e) }),
        e.notes ? el('span', { class: 'muted small', text: e.notes }) : null),
      el('div', { class: 'row-actions' },
        el('button', { type: 'button', class: 'icon-btn', title: 'Edit', 'aria-label': `Edit exercise ${e.name}`, on: { click: () => exercise_form(e, sport, workout_id, next_index, on_change) } }, icon('edit')),
        el('button', {
          type: 'button', class: 'icon-btn danger', title: 'Delete', 'aria-label': `Delete exercise ${e.name}`,
          on: { click: (event) => with_busy(event.currentTarget, async () => { await api('delete_fitness_exercise', e.id); notify(`Deleted “${e.name}”.`); on_change(); }) },
        }, icon('trash')))))) : el('p', { class: 'muted small', text: workout_id ? 'No exercises in this workout.' : 'No template exercises yet.' }),
    button(workout_id ? 'Add exercise' : 'Add template exercise', { icon_name: 'plus', small: true, on_click: () => exercise_form(null, sport, workout_id, next_index, on_change) }));
}

// --- the view ---------------------------------------------------------------------------------

function workout_item(w, sport, today, on_change) {
  const planned = w.status === 'planned';
  const actions = planned ? [
    button('Complete', { icon_name: 'check', kind: 'primary', small: true, on_click: () => complete_workout_dialog(w, sport, on_change) }),
    button('Skip', { icon_name: 'skip', small: true, on_click: (event) => with_busy(event.currentTarget, () => skip_workout_action(w, on_change)) }),
  ] : [];
  const exercises = Array.isArray(w.exercises) ? w.exercises : [];
  return el('li', { class: ['workout', `workout-${w.status || 'planned'}`, planned && w.scheduled_date && w.scheduled_date < today ? 'is-overdue' : null], dataset: { workoutId: w.id } },
    el('div', { class: 'workout-main' },
      el('div', { class: 'session-title-row' },
        el('h4', { class: 'workout-title', text: w.name || sport.name }),
        el('span', { class: ['badge', `badge-workout-${w.status || 'planned'}`] }, w.status === 'completed' ? icon('check') : w.status === 'skipped' ? icon('skip') : null, status_word(w.status))),
      el('p', { class: 'session-meta' },
        el('span', { class: 'workout-when', text: when_text(w) }),
        w.duration !== null && w.duration !== undefined ? el('span', { text: minutes_label(w.duration) }) : null,
        w.status === 'completed' && w.difficulty !== null && w.difficulty !== undefined ? el('span', { text: `went: ${difficulty_word(Number(w.difficulty))} (${w.difficulty})` }) : null,
        el('span', { class: 'muted', text: exercises.length ? `${exercises.length} exercise${exercises.length === 1 ? '' : 's'}` : 'no exercises' })),
      w.notes ? el('p', { class: 'muted small', text: w.notes }) : null,
      el('details', { class: 'workout-exercises' }, el('summary', { text: 'Exercises' }), exercise_list(exercises, sport, w.id, on_change))),
    el('div', { class: 'workout-actions' }, actions,
      el('button', { type: 'button', class: 'icon-btn', title: 'Edit', 'aria-label': `Edit workout ${w.name || sport.name} (${when_text(w)})`, on: { click: () => workout_form(w, sport, on_change) } }, icon('edit')),
      el('button', { type: 'button', class: 'icon-btn danger', title: 'Delete', 'aria-label': `Delete workout ${w.name || sport.name} (${when_text(w)})`, on: { click: () => delete_workout(w, on_change) } }, icon('trash'))));
}

function next_text(sport) {
  if (!sport.next_workout) return 'No workout planned';
  return `Next: ${pretty_day(sport.next_workout)} (${relative_day(sport.next_workout)})`;
}

function sport_tab(sport, selected, on_select) {
  return el('li', {},
    el('button', {
      type: 'button', class: 'sport-tab', style: { '--sport': sport.color || 'var(--faint)' }, 'aria-pressed': String(selected),
      dataset: { sportId: sport.id }, on: { click: () => on_select(sport.id) },
    },
    el('span', { class: 'sport-icon', 'aria-hidden': 'true', text: sport.icon || '💪' }),
    el('span', { class: 'sport-tab-text' },
      el('span', { class: 'sport-name', text: sport.name }),
      el('span', { class: 'sport-next small', text: next_text(sport) }))));
}

export const fitness_view = {
  id: 'fitness',
  title: 'Fitness',
  icon: 'fitness',

  async show(root, ctx) {
    if (!root.querySelector('.fitness-body, .empty-state')) replace_children(root, loading_state('Loading your sports…'));
    let sports;
    try {
      sports = await api('get_fitness_sports');
    } catch {
      replace_children(root, failed_state('your sports', () => ctx.reload()));
      return;
    }
    const reload = () => ctx.reload();
    const add = button('Add sport', { icon_name: 'plus', kind: 'primary', on_click: () => sport_form(null, reload) });
    if (!sports.length) {
      replace_children(root, view_header('Fitness', 'A training plan beside the study plan', add),
        empty_state('fitness', 'No sports yet', 'Add a sport, then its workouts. Quillet can plan the next workout from how hard the last one was, and keeps workouts off your days off.',
          button('Add a sport', { icon_name: 'plus', kind: 'primary', on_click: () => sport_form(null, reload) })));
      return;
    }
    if (!sports.some((s) => s.id === state.selected)) state.selected = sports[0].id;
    const sport = sports.find((s) => s.id === state.selected);
    let workouts; let templates;
    try {
      [workouts, templates] = await Promise.all([api('get_fitness_workouts', sport.id), api('get_fitness_exercises', sport.id)]);
    } catch {
      replace_children(root, failed_state('the workouts', () => ctx.reload()));
      return;
    }
    const today = today_str();
    const planned = workouts.filter((w) => w.status === 'planned')
      .sort((a, b) => String(a.scheduled_date ?? '9999').localeCompare(String(b.scheduled_date ?? '9999')));
    const history = workouts.filter((w) => w.status !== 'planned');
    const select = (id) => { state.selected = id; ctx.reload(); };

    const detail = el('section', { class: 'sport-detail', style: { '--sport': sport.color || 'var(--faint)' }, 'aria-labelledby': 'sport-title' },
      el('header', { class: 'sport-head' },
        el('span', { class: 'sport-icon sport-icon-large', 'aria-hidden': 'true', text: sport.icon || '💪' }),
        el('div', { class: 'sport-heading' },
          el('h2', { id: 'sport-title', text: sport.name }),
          el('p', { class: 'sport-facts small' },
            el('span', { class: 'sport-next-line', text: next_text(sport) }),
            el('span', { text: Number(sport.use_scheduling) === 1 ? 'Plans its next workout' : 'Workouts added by you' }),
            week_text(sport.weekdays) ? el('span', { class: 'sport-week', text: `On ${week_text(sport.weekdays)}` }) : null,
            el('span', { text: Number(sport.show_in_calendar) === 1 ? 'Shown in the calendar' : 'Not in the calendar' }),
            el('span', { text: `${sport.workout_count} workout${sport.workout_count === 1 ? '' : 's'}` }))),
        el('div', { class: 'row-actions' },
          button('Add workout', { icon_name: 'plus', kind: 'primary', small: true, on_click: () => workout_form(null, sport, reload) }),
          el('button', { type: 'button', class: 'icon-btn', title: 'Edit sport', 'aria-label': `Edit sport ${sport.name}`, on: { click: () => sport_form(sport, reload) } }, icon('edit')),
          el('button', { type: 'button', class: 'icon-btn danger', title: 'Delete sport', 'aria-label': `Delete sport ${sport.name}`, on: { click: () => delete_sport(sport, reload) } }, icon('trash')))),
      sport.notes ? el('p', { class: 'muted', text: sport.notes }) : null,
      el('h3', { class: 'section-label', text: `Planned (${planned.length})` }),
      planned.length ? el('ul', { class: 'workout-list' }, planned.map((w) => workout_item(w, sport, today, reload)))
        : el('p', { class: 'muted small', text: 'No planned workout. Add one to get started.' }),
      history.length ? el('details', { class: 'workout-history', open: history.length <= 5 },
        el('summary', { text: `Done and skipped (${history.length})` }),
        el('ul', { class: 'workout-list' }, history.map((w) => workout_item(w, sport, today, reload)))) : null,
      el('h3', { class: 'section-label', text: 'Template exercises' }),
      el('p', { class: 'muted small', text: 'The usual exercises of this sport, apart from those of a single workout.' }),
      exercise_list(templates, sport, null, reload));

    replace_children(root, view_header('Fitness', `${sports.length} sport${sports.length === 1 ? '' : 's'}`, add),
      el('div', { class: 'fitness-body' },
        el('nav', { class: 'sport-list', 'aria-label': 'Sports' }, el('ul', {}, sports.map((s) => sport_tab(s, s.id === sport.id, select)))),
        detail));
  },
};

// Opens a workout from elsewhere (the calendar): its details and the same actions as here.
export function open_workout(workout, sport, on_change) {
  const planned = workout.status === 'planned';
  const handle = open_dialog({
    title: `${sport.icon || '💪'} ${workout.name || sport.name}`,
    intro: `${sport.name} · ${when_text(workout)}${workout.duration ? ` · ${minutes_label(workout.duration)}` : ''} · ${status_word(workout.status)}`,
    body: [
      workout.notes ? el('p', { text: workout.notes }) : null,
      workout.status === 'completed' && workout.difficulty !== null && workout.difficulty !== undefined
        ? el('p', { text: `How it went: ${workout.difficulty} (${difficulty_word(Number(workout.difficulty))}).` }) : null,
      el('p', { class: 'muted small', text: workout.exercise_count ? `${workout.exercise_count} exercise${workout.exercise_count === 1 ? '' : 's'} — see them in Fitness.` : 'No exercises.' }),
    ],
    extra_actions: planned ? [
      { label: 'Skip', run: async (h) => { h.close(null); await skip_workout_action(workout, on_change); } },
    ] : [],
    submit: planned ? { label: 'Complete…', run: () => { setTimeout(() => complete_workout_dialog(workout, sport, on_change), 0); return true; } } : null,
  });
  return handle;
}
