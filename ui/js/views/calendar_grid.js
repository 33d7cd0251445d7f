// The calendar's grids: the month (a cell per day with as many chips as fit) and the week (a
// column per day: the entries without a set time above, a time grid for the timed ones).
// Sessions carry their subject colour and tell their state by icon and word as well as by style;
// workouts carry their sport's colour and icon.

import { el } from '../dom.js';
import { icon } from '../icons.js';
import { long_day, parse_date, pretty_day, month_title, WEEKDAYS_SHORT, WEEKDAYS_LONG, MONTHS_SHORT, week_days } from '../dates.js';
import { minutes_label, status_info, reason_info } from '../labels.js';
import { day_entries } from '../special_days.js';
import { workout_chip } from './calendar_workouts.js';
import { drop_handlers, drag_props } from './calendar_drag.js';
import { blocked_times } from './calendars.js';

const HOUR_PX = 44;
const WORKOUT_MINUTES = 60;
// The entries without a set time a week column shows; the rest are behind "+N more", which
// opens the day's list (a day of a large study holds a hundred sessions).
const WEEK_CARDS_SHOWN = 10;

// Minutes after midnight of an "HH:MM" time, or null.
export function minutes_of(time) {
  const m = /^(\d{1,2}):(\d{2})/.exec(time || '');
  return m ? Number(m[1]) * 60 + Number(m[2]) : null;
}

// Side-by-side lanes for the timed entries of one day ({start, end} in minutes): overlapping
// ones share the width. Answers the entries sorted, each with `lane` and `lanes`.
export function lay_out_timed(items) {
  const placed = [...items].sort((a, b) => a.start - b.start);
  let group = [];
  let group_end = -1;
  const finish = () => {
    const lanes = Math.max(1, ...group.map((g) => g.lane + 1));
    for (const g of group) g.lanes = lanes;
    group = [];
  };
  for (const p of placed) {
    if (p.start >= group_end && group.length) finish();
    const used = new Set(group.filter((g) => g.end > p.start).map((g) => g.lane));
    let lane = 0;
    while (used.has(lane)) lane += 1;
    p.lane = lane;
    group.push(p);
    group_end = Math.max(group_end, p.end);
  }
  if (group.length) finish();
  return placed;
}

export function week_title(anchor) {
  const days = week_days(anchor);
  const a = parse_date(days[0]);
  const b = parse_date(days[6]);
  return a.month === b.month ? `${a.day} – ${b.day} ${MONTHS_SHORT[b.month - 1]} ${b.year}`
    : `${a.day} ${MONTHS_SHORT[a.month - 1]} – ${b.day} ${MONTHS_SHORT[b.month - 1]} ${b.year}`;
}

// A day's total in a few characters that never wrap: "45m", "2h", "2h50".
export function compact_minutes(total) {
  const h = Math.floor(total / 60);
  const m = total % 60;
  if (!h) return `${m}m`;
  return m ? `${h}h${String(m).padStart(2, '0')}` : `${h}h`;
}

function session_icon(session) {
  const s = status_info(session.status);
  if (s.icon) return icon(s.icon, s.label);
  const r = reason_info(session.reschedule_reason);
  if (r) return icon(r.icon, r.label);
  return null;
}

function session_summary(session) {
  const parts = [session.topic_name, session.subject || 'No subject', status_info(session.status).label];
  const r = reason_info(session.reschedule_reason);
  if (r) parts.push(r.label);
  if (session.scheduled_time) parts.push(`at ${session.scheduled_time}`);
  parts.push(minutes_label(session.scheduled_duration));
  return parts.join(' · ');
}

function day_classes(cal, day) {
  const e = day_entries(cal.special_dates, day);
  return {
    entries: e,
    classes: [day === cal.today ? 'is-today' : null, day < cal.today ? 'is-past' : null,
      e.off.length ? 'day-off' : null, e.reduced.length ? 'day-reduced' : null,
      cal.exams_by_day.has(day) ? 'has-exam' : null, day === cal.state.selected ? 'selected' : null],
  };
}

function day_marks(cal, day, entries) {
  return [
    entries.off.length ? el('span', { class: 'day-mark mark-off', title: `Day off: ${entries.off.map((o) => o.name).join(', ')}` },
      icon('days_off'), el('span', { class: 'mark-word', text: 'Off' })) : null,
    entries.reduced.length ? el('span', { class: 'day-mark mark-reduced', title: entries.reduced.map((o) => o.name).join(', ') }, 'Reduced') : null,
    ...(cal.exams_by_day.get(day) || []).map((e) => el('span', { class: 'day-mark mark-exam', title: `Exam: ${e.name}` },
      icon('exams'), el('span', { class: 'mark-text', text: e.name }))),
  ].filter(Boolean);
}

function day_button(cal, day, label, count) {
  const e = day_entries(cal.special_dates, day);
  const notes = [
    day === cal.today ? 'today' : null,
    e.off.length ? 'day off' : null,
    e.reduced.length ? 'reduced day' : null,
    ...(cal.exams_by_day.get(day) || []).map((x) => `exam ${x.name}`),
    count === 0 ? 'no sessions' : count === 1 ? '1 session' : `${count} sessions`,
  ].filter(Boolean);
  return el('button', {
    type: 'button', class: 'day-button', dataset: { day }, tabIndex: day === cal.state.selected ? 0 : -1,
    'aria-pressed': String(day === cal.state.selected),
    'aria-label': `${long_day(day, false)}, ${notes.join(', ')}`,
  }, label);
}

function session_button(cal, s, kind, ...content) {
  const drag = drag_props(s, cal.today);
  return el('button', {
    type: 'button', class: [kind, `status-${s.status}`, s.reschedule_reason ? `reason-${s.reschedule_reason}` : null],
    style: { '--subject': cal.color_of(s) }, tabindex: '-1', title: session_summary(s), dataset: { sessionId: s.id },
    draggable: drag.draggable,
    on: { ...drag.on, click: (event) => { event.stopPropagation(); cal.select_day(s.scheduled_date, { session_id: s.id }); } },
  }, ...content);
}

const chip = (cal, s) => session_button(cal, s, 'chip', session_icon(s),
  el('span', { class: 'chip-text', text: s.scheduled_time ? `${s.scheduled_time} ${s.topic_name}` : s.topic_name }));

const week_card = (cal, s) => session_button(cal, s, 'week-card',
  el('span', { class: 'week-card-title' }, el('span', { class: 'week-card-name', text: s.topic_name })),
  el('span', { class: 'week-card-meta' }, session_icon(s),
    [s.scheduled_time, minutes_label(s.scheduled_duration), s.status === 'scheduled' ? null : status_info(s.status).label].filter(Boolean).join(' · ')));

// "+N more": the entries of the day that its cell or column leaves out, in the day's list.
function more_link(cal, day, count) {
  return el('button', {
    type: 'button', class: 'more-link', tabindex: '-1', text: `+${count} more`,
    on: { click: (event) => { event.stopPropagation(); cal.select_day(day, { focus_panel: true }); } },
  });
}

// As many chips as fit a month cell's height (the cells grow with the window, within bounds):
// the most a day shows, and so all the month reads of each day.
export function month_chips_fit() {
  const cell_height = Math.min(118, Math.max(74, (window.innerHeight - 252) / 6));
  return Math.max(1, Math.floor((cell_height - 30) / 22));
}

export function month_view(cal) {
  const { state, days, by_day, workouts_by_day } = cal;
  const chips_fit = month_chips_fit();
  const anchor_month = parse_date(state.anchor).month;
  const cells = days.map((day) => {
    const items = by_day.get(day);
    const count = cal.counts.get(day) ?? items.length;
    const workouts = workouts_by_day.get(day) || [];
    const { entries, classes } = day_classes(cal, day);
    const p = parse_date(day);
    const marks = day_marks(cal, day, entries);
    const fit = Math.max(1, chips_fit - (marks.length ? 1 : 0) - workouts.length);
    const hidden = count - fit;
    return el('div', {
      class: ['day-cell', p.month !== anchor_month ? 'other-month' : null, ...classes],
      dataset: { day }, role: 'gridcell',
      on: { ...drop_handlers(day, cal), click: () => cal.select_day(day) },
    },
    el('div', { class: 'day-cell-head' }, day_button(cal, day, String(p.day), count)),
    marks.length ? el('div', { class: 'day-marks' }, marks) : null,
    el('div', { class: 'chips' }, workouts.map((w) => workout_chip(w, cal.reload)), items.slice(0, hidden > 0 ? fit - 1 : fit).map((s) => chip(cal, s)),
      hidden > 0 ? more_link(cal, day, hidden + 1) : null));
  });
  const rows = [];
  for (let i = 0; i < 6; i += 1) rows.push(el('div', { class: 'grid-row', role: 'row' }, cells.slice(i * 7, i * 7 + 7)));
  return el('div', { class: 'month-grid', role: 'grid', 'aria-label': month_title(state.anchor) },
    el('div', { class: 'grid-row grid-head', role: 'row' },
      WEEKDAYS_SHORT.map((w, i) => el('div', { class: 'weekday', role: 'columnheader', title: WEEKDAYS_LONG[i], text: w }))),
    rows);
}

// A week column's entries without a set time: its workouts, then its sessions, as many as
// WEEK_CARDS_SHOWN, the rest behind "+N more".
function week_cards(cal, day, items) {
  const workouts = (cal.workouts_by_day.get(day) || []).filter((w) => minutes_of(w.workout.scheduled_time) === null);
  const sessions = items.filter((x) => minutes_of(x.scheduled_time) === null);
  const total = workouts.length + sessions.length;
  const room = total > WEEK_CARDS_SHOWN ? WEEK_CARDS_SHOWN - 1 : total;
  const shown_workouts = workouts.slice(0, room);
  return el('div', { class: 'week-cards' },
    shown_workouts.map((w) => workout_chip(w, cal.reload, 'week-card')),
    sessions.slice(0, room - shown_workouts.length).map((s) => week_card(cal, s)),
    total > room ? more_link(cal, day, total - room) : null);
}

// The timed entries of one day: blocked times, and sessions and workouts with a set time.
function timed_entries(cal, day) {
  const sessions = cal.by_day.get(day).filter((s) => minutes_of(s.scheduled_time) !== null).map((s) => {
    const start = minutes_of(s.scheduled_time);
    return { start, end: start + Math.max(15, Number(s.scheduled_duration) || 25), draw: () => week_card(cal, s) };
  });
  const workouts = (cal.workouts_by_day.get(day) || []).filter((w) => minutes_of(w.workout.scheduled_time) !== null).map((w) => {
    const start = minutes_of(w.workout.scheduled_time);
    return { start, end: start + Math.max(15, Number(w.workout.duration) || WORKOUT_MINUTES), draw: () => workout_chip(w, cal.reload, 'week-card') };
  });
  return [...blocked_times(day_entries(cal.special_dates, day).timed, minutes_of), ...sessions, ...workouts];
}

export function week_view(cal) {
  const { state, days, by_day } = cal;
  const timed_by_day = new Map(days.map((day) => [day, timed_entries(cal, day)]));
  const timed = [...timed_by_day.values()].flat();
  const first_hour = Math.min(8, ...timed.map((t) => Math.floor(t.start / 60)));
  const last_hour = Math.min(24, Math.max(18, ...timed.map((t) => Math.ceil(t.end / 60))));
  const hours = Array.from({ length: last_hour - first_hour }, (_, i) => first_hour + i);
  const head_cells = days.map((day) => {
    const items = by_day.get(day);
    const { entries, classes } = day_classes(cal, day);
    const minutes = items.filter((x) => x.status !== 'skipped' && x.status !== 'missed')
      .reduce((sum, x) => sum + (Number(x.scheduled_duration) || 0), 0);
    return el('div', {
      class: ['week-col', ...classes], dataset: { day }, role: 'gridcell',
      on: { ...drop_handlers(day, cal), click: () => cal.select_day(day) },
    },
    el('div', { class: 'week-col-head' },
      day_button(cal, day, pretty_day(day).split(' ').slice(0, 2).join(' '), items.length),
      minutes ? el('span', { class: 'week-minutes muted', title: `${minutes_label(minutes)} planned`, text: compact_minutes(minutes) }) : null),
    el('div', { class: 'week-marks' }, day_marks(cal, day, entries)),
    week_cards(cal, day, items));
  });
  const time_cols = days.map((day) => {
    const { classes } = day_classes(cal, day);
    return el('div', {
      class: ['time-col', ...classes.filter((c) => c !== 'selected')], dataset: { day }, role: 'gridcell',
      style: { height: `${hours.length * HOUR_PX}px` },
      on: { ...drop_handlers(day, cal), click: () => cal.select_day(day) },
    }, lay_out_timed(timed_by_day.get(day)).map((p) => {
      const card = p.draw();
      card.classList.add('timed');
      card.style.top = `${((p.start - first_hour * 60) / 60) * HOUR_PX}px`;
      card.style.height = `${Math.max(22, ((p.end - p.start) / 60) * HOUR_PX - 2)}px`;
      card.style.left = `calc(${(100 * p.lane) / p.lanes}% + 2px)`;
      card.style.width = `calc(${100 / p.lanes}% - 4px)`;
      return card;
    }));
  });
  return el('div', { class: 'week-grid', role: 'grid', 'aria-label': week_title(state.anchor) },
    el('div', { class: 'grid-row week-days', role: 'row' }, el('div', { class: 'time-gutter', role: 'rowheader', text: 'No set time' }), head_cells),
    timed.length ? el('div', { class: 'grid-row week-times', role: 'row' },
      el('div', { class: 'time-gutter hours', role: 'rowheader', 'aria-label': 'Set times' },
        hours.map((h) => el('span', { class: 'hour-label', style: { height: `${HOUR_PX}px` }, text: `${String(h).padStart(2, '0')}:00` }))),
      time_cols)
      : el('p', { class: 'week-times-empty muted small', text: 'Sessions and workouts with a set time appear here on a time grid.' }));
}
