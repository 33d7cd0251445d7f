// Calendar: month and week views of the plan, with a list of the selected day that explains why
// each session is there. Sessions are pinned to another day by dragging them or through the
// "Move" dialog. A subject filter narrows both views and the day list.
//
// The view reads only what it shows: the sessions of the shown range (in the month only the
// chips each day's cell has room for, and each day's count), their topics' colours, workouts and
// day totals, the topics' subjects for the filter, and the explanations of the selected day once
// it is selected; the topics themselves only when an extra session is added.
// The grids are in calendar_grid.js, the day list in calendar_day.js, dragging in calendar_drag.js.

import { el, replace_children } from '../dom.js';
import { api } from '../remote.js';
import { with_busy } from '../busy.js';
import { icon } from '../icons.js';
import { make_colorer } from '../subjects.js';
import { today_str, month_grid, week_days, add_days, add_months, first_of_month, month_title, start_of_week, is_date_str } from '../dates.js';
import { view_header, loading_state, failed_state, button } from './common.js';
import { extra_dialog } from '../session_actions.js';
import { load_workouts } from './calendar_workouts.js';
import { mark_day_minutes, export_calendar_button } from '../calendar_extras.js';
import { month_view, week_view, week_title, month_chips_fit } from './calendar_grid.js';
import { render_day_panel } from './calendar_day.js';
import { from_busy_calendar } from './calendars.js';

// Survives switching views, so the calendar opens where the user left it.
const state = { mode: 'month', anchor: null, selected: null, focus_session: null, subject: '' };

function range_of(mode, anchor) {
  const days = mode === 'week' ? week_days(anchor) : month_grid(anchor);
  return { days, start: days[0], end: days.at(-1) };
}

function title_of(mode, anchor) {
  return mode === 'month' ? month_title(anchor) : week_title(anchor);
}

// Everything the grids show for [start, end]. Days off, exams, pauses and workouts enrich the
// calendar; without them it still works. The month reads of each day only the chips its cell
// can show (of the subject filtered for) and how many there are; the week reads every session.
async function load_range(mode, start, end) {
  const soft = (promise) => promise.catch(() => []);
  const sessions = mode === 'month'
    ? api('get_month_chips', start, end, month_chips_fit(), state.subject || null)
    : api('get_session_chips', start, end).then((chips) => ({
      chips, counts: {}, subjects: chips.map((s) => s.subject || ''), colors: Object.fromEntries(chips.map((s) => [s.topic_id, s.topic_color])),
    }));
  const [shown, topic_subjects, settings, special_dates, exams, pauses, workouts_by_day] = await Promise.all([
    sessions, api('get_topic_subjects'), api('get_settings'),
    soft(api('get_special_dates')), soft(api('get_exam_dates')), soft(api('get_study_restrictions')), load_workouts(start, end)]);
  return {
    sessions: shown.chips, counts: new Map(Object.entries(shown.counts)), range_subjects: shown.subjects,
    colors: Object.entries(shown.colors).map(([id, color]) => ({ id, color })),
    topic_subjects, settings, special_dates, exams, pauses, workouts_by_day,
  };
}

// The shared facts of one drawing of the calendar, handed to the grids and the day list.
function calendar_of(data, days, ctx) {
  const today = today_str();
  const subjects = [...new Set([...data.topic_subjects.map((name) => name || ''), ...data.range_subjects])]
    .sort((a, b) => a.localeCompare(b));
  if (state.subject && !subjects.includes(state.subject)) state.subject = '';
  const shown = (s) => !state.subject || (s.subject || '') === state.subject;
  const sessions = data.sessions.filter(shown);
  const by_day = new Map(days.map((d) => [d, []]));
  for (const s of sessions) by_day.get(s.scheduled_date)?.push(s);
  const exams_by_day = new Map();
  for (const e of data.exams) {
    if (!exams_by_day.has(e.exam_date)) exams_by_day.set(e.exam_date, []);
    exams_by_day.get(e.exam_date).push(e);
  }
  return {
    state, today, days, subjects, shown, sessions, by_day, exams_by_day, counts: data.counts,
    by_id: new Map(sessions.map((s) => [s.id, s])),
    special_dates: data.special_dates, pauses: data.pauses, workouts_by_day: data.workouts_by_day,
    // The topics' colours as the range's sessions carry them (the day list's sessions are among them).
    color_of: make_colorer(data.colors, data.settings),
    add_extra: (event, date) => add_extra(event, date, () => ctx.reload()),
    explained: new Map(),
    reload: () => ctx.reload(),
    /** @type {(day: string, options?: {focus_panel?: boolean, session_id?: string | null}) => Promise<void>} */
    select_day: async () => {},
  };
}

// The extra session dialog, with the topics read when it opens (the grids do not need them).
async function add_extra(event, date, on_change) {
  await with_busy(event.currentTarget, async () => {
    let topics;
    try {
      topics = await api('get_topic_names');
    } catch {
      return;
    }
    extra_dialog({ topics, date, on_change });
  });
}

function toolbar_of(cal, ctx) {
  const go_to = (anchor) => {
    state.anchor = anchor;
    ctx.reload();
  };
  const step = (n) => go_to(state.mode === 'month' ? add_months(first_of_month(state.anchor), n) : add_days(start_of_week(state.anchor), 7 * n));
  const mode_button = (mode, label) => el('button', {
    type: 'button', class: 'segment', 'aria-pressed': String(state.mode === mode), text: label,
    on: { click: () => { if (state.mode !== mode) { state.mode = mode; state.anchor = state.selected || state.anchor; ctx.reload(); } } },
  });
  const jump = el('input', {
    type: 'date', class: 'jump-date', 'aria-label': 'Go to date', value: state.selected,
    on: {
      change: (event) => {
        const v = event.currentTarget.value;
        if (!is_date_str(v)) return;
        state.selected = v;
        go_to(v);
      },
    },
  });
  const previous = state.mode === 'month' ? 'Previous month' : 'Previous week';
  const next = state.mode === 'month' ? 'Next month' : 'Next week';
  return el('div', { class: 'calendar-toolbar' },
    el('div', { class: 'toolbar-group' },
      el('button', { type: 'button', class: 'icon-btn', 'aria-label': previous, title: 'Previous', on: { click: () => step(-1) } }, icon('chevron_left')),
      el('button', { type: 'button', class: 'btn btn-small', text: 'Today', on: { click: () => { state.selected = cal.today; go_to(cal.today); } } }),
      el('button', { type: 'button', class: 'icon-btn', 'aria-label': next, title: 'Next', on: { click: () => step(1) } }, icon('chevron_right')),
      el('h2', { class: 'calendar-title', 'aria-live': 'polite', text: title_of(state.mode, state.anchor) })),
    el('div', { class: 'toolbar-group' },
      el('select', {
        class: 'subject-filter', 'aria-label': 'Show subject',
        on: { change: (event) => { state.subject = event.currentTarget.value; ctx.reload(); } },
      }, el('option', { value: '', text: 'All subjects', selected: !state.subject }),
      cal.subjects.map((name) => el('option', { value: name, text: name || '(no subject)', selected: state.subject === name }))),
      jump,
      el('div', { class: 'segmented', role: 'group', 'aria-label': 'Calendar view' }, mode_button('month', 'Month'), mode_button('week', 'Week'))));
}

function legend_of(cal) {
  return el('ul', { class: 'legend', 'aria-label': 'Legend' },
    el('li', {}, el('span', { class: 'legend-chip status-scheduled' }), 'Planned'),
    el('li', {}, icon('check'), 'Done'),
    el('li', {}, icon('missed'), 'Missed'),
    el('li', {}, icon('skip'), 'Skipped'),
    el('li', {}, icon('pin'), 'Pinned by you'),
    el('li', {}, icon('extra'), 'Extra'),
    el('li', {}, icon('catch_up'), 'Catch-up'),
    el('li', {}, icon('moved'), 'Moved after a skip'),
    el('li', {}, el('span', { class: 'legend-swatch swatch-off' }), 'Day off'),
    el('li', {}, el('span', { class: 'legend-swatch swatch-reduced' }), 'Reduced day'),
    cal.workouts_by_day.size ? el('li', {}, el('span', { class: 'legend-workout', 'aria-hidden': 'true', text: '💪' }), 'Workout (sport icon and colour)') : null,
    // The week's time grid draws blocked times, those of a busy calendar striped.
    state.mode === 'week' ? el('li', {}, el('span', { class: 'legend-swatch swatch-blocked' }), 'Blocked time') : null,
    state.mode === 'week' && (cal.special_dates || []).some(from_busy_calendar)
      ? el('li', {}, el('span', { class: 'legend-swatch swatch-busy' }), 'Busy (from a calendar)') : null,
  );
}

// Arrow keys move between days; Enter or Space selects (the day buttons are real buttons).
function keyboard_of(grid, root, cal, ctx) {
  grid.addEventListener('keydown', (event) => {
    const target = event.target.closest('.day-button');
    if (!target) return;
    const shift = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: state.mode === 'month' ? -7 : 0, ArrowDown: state.mode === 'month' ? 7 : 0 }[event.key];
    if (!shift) return;
    const next = add_days(target.dataset.day, shift);
    const button_node = grid.querySelector(`.day-button[data-day="${next}"]`);
    event.preventDefault();
    if (button_node) {
      button_node.focus();
      cal.select_day(next);
    } else {
      state.selected = next;
      state.anchor = next;
      ctx.reload().then(() => root.querySelector(`.day-button[data-day="${next}"]`)?.focus());
    }
  });
}

// Selecting a day marks it in the grid (the grid's one Tab stop) and draws its list in the panel.
function day_selector(root, panel, cal) {
  return (day, { focus_panel = false, session_id = null } = {}) => {
    state.selected = day;
    state.focus_session = session_id;
    for (const node of root.querySelectorAll('.day-cell.selected, .week-col.selected')) node.classList.remove('selected');
    for (const node of root.querySelectorAll('[data-day]')) {
      const is_selected = node.dataset.day === day;
      if (node.classList.contains('day-cell') || node.classList.contains('week-col')) node.classList.toggle('selected', is_selected);
      if (node.classList.contains('day-button')) {
        node.setAttribute('aria-pressed', String(is_selected));
        // The grid is one Tab stop: the selected day; the arrow keys move inside it.
        node.tabIndex = is_selected ? 0 : -1;
      }
    }
    return render_day_panel(panel, cal).then(() => {
      if (focus_panel) panel.querySelector('.day-panel-title')?.focus();
    });
  };
}

// The view's title and what it adds: an extra session (on the selected day, or today when that is
// past) and the calendar file.
function header_of(cal, today) {
  return view_header('Calendar', 'Select a day to see why each session is there. Drag a planned session to another day to pin it there.',
    button('Extra session', {
      icon_name: 'plus',
      on_click: (event) => cal.add_extra(event, state.selected >= today ? state.selected : today),
    }),
    export_calendar_button());
}

export const calendar_view = {
  id: 'calendar',
  title: 'Calendar',
  icon: 'calendar',

  async show(root, ctx) {
    const today = today_str();
    if (!state.anchor) state.anchor = today;
    if (!state.selected) state.selected = today;
    const { days, start, end } = range_of(state.mode, state.anchor);
    // The selected day (and the date box that shows it) follows the shown month or week.
    if (!days.includes(state.selected)) {
      state.selected = days.includes(today) ? today : (state.mode === 'month' ? first_of_month(state.anchor) : days[0]);
    }
    if (!root.querySelector('.calendar-body')) replace_children(root, loading_state('Loading the calendar…'));
    // The selected day's explanations and the day totals are asked for with the range, and
    // drawn once the grid is there.
    const explained = new Map([[state.selected, api('get_day_sessions', state.selected)]]);
    for (const promise of explained.values()) promise.catch(() => {});
    const workload = state.mode === 'month' ? api('get_workload', start, end).catch(() => null) : null;
    let data;
    const asked_subject = state.subject;
    try {
      data = await load_range(state.mode, start, end);
    } catch {
      replace_children(root, failed_state('the calendar', () => ctx.reload()));
      return;
    }
    const cal = calendar_of(data, days, ctx);
    // The month read only the sessions of a subject that is no more: it reads them all.
    if (state.mode === 'month' && state.subject !== asked_subject) {
      ctx.reload();
      return;
    }
    cal.explained = explained;
    const panel = el('aside', { class: 'day-panel', 'aria-label': 'Selected day' });
    cal.select_day = day_selector(root, panel, cal);

    const grid = state.mode === 'week' ? week_view(cal) : month_view(cal);
    keyboard_of(grid, root, cal, ctx);
    const header = header_of(cal, today);

    replace_children(root, header, toolbar_of(cal, ctx), legend_of(cal),
      el('div', { class: ['calendar-body', `mode-${state.mode}`] }, el('div', { class: 'calendar-main' }, grid), panel));
    await Promise.all([cal.select_day(state.selected), workload?.then((w) => mark_day_minutes(root, w))]);
  },
};
