// Calendar: month and week views of the plan. Sessions carry their subject colour and tell their
// state by icon and word as well as by style. A day's list explains why each session is there.
// Sessions are pinned to another day by dragging them or through the "Move" dialog. The week
// view puts sessions with a set time on a time grid and the others above it. A subject filter
// narrows both views and the day list.

import { el, replace_children } from '../dom.js';
import { api } from '../remote.js';
import { icon } from '../icons.js';
import { notify } from '../notice.js';
import { make_colorer } from '../subjects.js';
import {
  today_str, month_grid, week_days, add_days, add_months, first_of_month, month_title, long_day, pretty_day,
  parse_date, WEEKDAYS_SHORT, WEEKDAYS_LONG, MONTHS_SHORT, start_of_week, is_date_str,
} from '../dates.js';
import { minutes_label, status_info, reason_info, PRIORITY_WORDS } from '../labels.js';
import { view_header, loading_state, failed_state, status_badge, reason_badge, button } from './common.js';
import { complete_dialog, time_dialog, move_dialog, extra_dialog, pin_session, remove_extra, release_pin } from '../session_actions.js';
import { with_busy } from '../busy.js';
import { day_entries } from './today.js';
import { load_workouts, workout_chip, workout_day_items } from './calendar_workouts.js';
import { mark_day_minutes, export_calendar_button } from '../calendar_extras.js';

const DRAG_TYPE = 'application/x-quillet-session';

// Survives switching views, so the calendar opens where the user left it.
const state = { mode: 'month', anchor: null, selected: null, focus_session: null, subject: '' };

const HOUR_PX = 44;

// Minutes after midnight of an "HH:MM" time, or null.
function minutes_of(time) {
  const m = /^(\d{1,2}):(\d{2})/.exec(time || '');
  return m ? Number(m[1]) * 60 + Number(m[2]) : null;
}

// Side-by-side lanes for the timed sessions of one day: overlapping ones share the width.
function lay_out_timed(items) {
  const placed = items.map((s) => {
    const start = minutes_of(s.scheduled_time);
    return { s, start, end: start + Math.max(15, Number(s.scheduled_duration) || 25) };
  }).sort((a, b) => a.start - b.start);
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

function range_of(mode, anchor) {
  const days = mode === 'week' ? week_days(anchor) : month_grid(anchor);
  return { days, start: days[0], end: days.at(-1) };
}

function title_of(mode, anchor) {
  if (mode === 'month') return month_title(anchor);
  const days = week_days(anchor);
  const a = parse_date(days[0]);
  const b = parse_date(days[6]);
  return a.month === b.month ? `${a.day} – ${b.day} ${MONTHS_SHORT[b.month - 1]} ${b.year}`
    : `${a.day} ${MONTHS_SHORT[a.month - 1]} – ${b.day} ${MONTHS_SHORT[b.month - 1]} ${b.year}`;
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

function can_move(session, today) {
  return session.status === 'scheduled' && session.scheduled_date >= today;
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
    let sessions; let topics; let settings;
    try {
      [sessions, topics, settings] = await Promise.all([
        api('get_sessions_in_range', start, end), api('get_topics'), api('get_settings'),
      ]);
    } catch {
      replace_children(root, failed_state('the calendar', () => ctx.reload()));
      return;
    }
    // Days off and exams enrich the calendar; without them it still works.
    const [special_result, exam_result, pause_result] = await Promise.allSettled([
      api('get_special_dates'), api('get_exams'), api('get_study_restrictions')]);
    const special_dates = special_result.status === 'fulfilled' ? special_result.value : [];
    const exams = exam_result.status === 'fulfilled' ? exam_result.value : [];
    const pauses = pause_result.status === 'fulfilled' ? pause_result.value : [];
    const workouts_by_day = await load_workouts(start, end);

    const color_of = make_colorer(topics, settings);
    const subjects = [...new Set([...topics.map((t) => t.subject || ''), ...sessions.map((s) => s.subject || '')])]
      .sort((a, b) => a.localeCompare(b));
    if (state.subject && !subjects.includes(state.subject)) state.subject = '';
    const shown = (s) => !state.subject || (s.subject || '') === state.subject;
    sessions = sessions.filter(shown);
    const by_day = new Map(days.map((d) => [d, []]));
    for (const s of sessions) if (by_day.has(s.scheduled_date)) by_day.get(s.scheduled_date).push(s);
    const by_id = new Map(sessions.map((s) => [s.id, s]));
    const exams_by_day = new Map();
    for (const e of exams) {
      if (!exams_by_day.has(e.exam_date)) exams_by_day.set(e.exam_date, []);
      exams_by_day.get(e.exam_date).push(e);
    }
    const reload = () => ctx.reload();
    let why_cache = null;
    const load_why = async () => {
      if (!why_cache) why_cache = api('get_sessions');
      return why_cache;
    };

    // --- drag and drop -------------------------------------------------------------------------
    const drop_handlers = (day) => ({
      dragover: (event) => {
        if (!event.dataTransfer.types.includes(DRAG_TYPE)) return;
        if (day < today) return;
        event.preventDefault();
        event.dataTransfer.dropEffect = 'move';
        event.currentTarget.classList.add('drop-target');
      },
      dragleave: (event) => event.currentTarget.classList.remove('drop-target'),
      drop: async (event) => {
        event.currentTarget.classList.remove('drop-target');
        const id = event.dataTransfer.getData(DRAG_TYPE);
        const session = by_id.get(id);
        if (!session) return;
        event.preventDefault();
        if (day < today) {
          notify('Sessions can only be moved to today or a later day.', { kind: 'warning' });
          return;
        }
        if (day === session.scheduled_date) return;
        state.selected = day;
        state.focus_session = id;
        try {
          await pin_session(session, day, session.scheduled_time, reload);
        } catch { /* already shown */ }
      },
    });

    const drag_props = (session) => (can_move(session, today) ? {
      draggable: true,
      on: {
        dragstart: (event) => {
          event.dataTransfer.setData(DRAG_TYPE, session.id);
          event.dataTransfer.setData('text/plain', session.topic_name);
          event.dataTransfer.effectAllowed = 'move';
          event.currentTarget.classList.add('dragging');
        },
        dragend: (event) => event.currentTarget.classList.remove('dragging'),
      },
    } : { draggable: false });

    // --- the day list ----------------------------------------------------------------------------
    const panel = el('aside', { class: 'day-panel', 'aria-label': 'Selected day' });

    const render_panel = async () => {
      const day = state.selected;
      const entries = day_entries(special_dates, day);
      const day_exams = exams_by_day.get(day) || [];
      const heading = el('h2', { class: 'day-panel-title', text: long_day(day, false), tabindex: '-1' });
      const add_button = day >= today && !entries.off.length ? button('Extra session', {
        icon_name: 'plus', small: true,
        on_click: () => extra_dialog({ topics, date: day, on_change: reload }),
      }) : null;
      const notes = [
        ...entries.off.map((o) => el('p', { class: 'day-note note-off' }, icon('days_off'), `Day off: ${o.name}`)),
        ...entries.reduced.map((r) => el('p', { class: 'day-note note-reduced' }, icon('info'),
          `Reduced day: ${r.name} — priority ${r.max_priority} (${PRIORITY_WORDS[r.max_priority] ?? r.max_priority}) and more important only`)),
        ...entries.timed.map((t) => el('p', { class: 'day-note note-timed' }, icon('clock'), `${t.start_time}–${t.end_time}: ${t.name}`)),
        ...day_exams.map((e) => el('p', { class: 'day-note note-exam' }, icon('exams'), `Exam: ${e.name}${e.subject ? ` (${e.subject})` : ''}`)),
        ...pauses.filter((r) => r.start_date <= day && day <= r.end_date).map((r) => el('p', { class: 'day-note note-pause' }, icon('pause'),
          `Paused: ${r.scope === 'topic' ? r.topic_name || 'a topic' : r.subject || 'a subject'}${r.name ? ` (${r.name})` : ''}`)),
      ];
      const list = el('ul', { class: 'day-sessions' }, el('li', { class: 'muted' }, loading_state('Loading the day…')));
      replace_children(panel,
        el('div', { class: 'day-panel-head' }, heading, add_button),
        notes,
        workout_day_items(workouts_by_day.get(day), reload),
        list);
      let all;
      try {
        all = await load_why();
      } catch {
        replace_children(list, el('li', { class: 'muted', text: 'The day could not be loaded.' }));
        return;
      }
      if (state.selected !== day) return;
      const items = all.filter((s) => s.scheduled_date === day && shown(s));
      if (!items.length) {
        replace_children(list, el('li', { class: 'day-empty muted', text: entries.off.length ? 'Nothing planned: it is a day off.'
          : state.subject ? `No sessions of ${state.subject || 'the empty subject'} on this day.` : 'No sessions on this day.' }));
        return;
      }
      replace_children(list, items.map((s) => {
        const actions = [];
        if (s.status === 'scheduled' && s.scheduled_date === today) {
          actions.push(button('Complete', { icon_name: 'check', kind: 'primary', small: true, on_click: () => complete_dialog(s, reload) }));
        }
        if (can_move(s, today)) {
          actions.push(
            button('Move…', { icon_name: 'pin', small: true, on_click: () => { state.focus_session = s.id; move_dialog(s, reload); } }),
            button(s.scheduled_time ? 'Change time' : 'Set time', { icon_name: 'clock', small: true, on_click: () => time_dialog(s, reload) }));
        }
        if (s.status === 'scheduled' && s.reschedule_reason === 'extra') {
          actions.push(button('Remove', {
            icon_name: 'trash', small: true, title: 'Remove this extra session; the plan stays as it is',
            on_click: (event) => with_busy(event.currentTarget, () => remove_extra(s, reload)),
          }));
        }
        if (s.status === 'scheduled' && s.reschedule_reason === 'manual') {
          actions.push(button('Hand back to the planner', {
            icon_name: 'catch_up', small: true, title: 'Unpin it: the planner places this review again',
            on_click: (event) => with_busy(event.currentTarget, () => release_pin(s, reload)),
          }));
        }
        return el('li', {
          class: ['day-session', `status-${s.status}`], style: { '--subject': color_of(s) }, tabindex: '-1',
          dataset: { sessionId: s.id },
          ...drag_props(s),
        },
        el('div', { class: 'session-stripe', 'aria-hidden': 'true' }),
        el('div', { class: 'day-session-main' },
          el('div', { class: 'session-title-row' },
            el('h3', { class: 'session-title', text: s.topic_name }),
            status_badge(s.status), reason_badge(s.reschedule_reason)),
          el('p', { class: 'session-meta' },
            el('span', { class: 'subject-tag' }, el('span', { class: 'swatch', 'aria-hidden': 'true' }), s.subject || 'No subject'),
            el('span', { text: minutes_label(s.scheduled_duration) }),
            el('span', { class: s.scheduled_time ? null : 'muted', text: s.scheduled_time ? `at ${s.scheduled_time}` : 'no set time' })),
          s.why ? el('p', { class: 'session-why' }, icon('info'), el('span', { text: s.why })) : null,
          s.status === 'completed' && s.rating !== null && s.rating !== undefined
            ? el('p', { class: 'session-outcome', text: `Rated ${s.rating}${s.notes ? ` — ${s.notes}` : ''}` }) : null,
          actions.length ? el('div', { class: 'session-actions' }, actions) : null));
      }));
      if (state.focus_session) {
        const target = list.querySelector(`[data-session-id="${CSS.escape(state.focus_session)}"]`);
        state.focus_session = null;
        if (target) {
          target.classList.add('highlight');
          target.scrollIntoView({ block: 'nearest' });
        }
      }
    };

    const select_day = (day, { focus_panel = false, session_id = null } = {}) => {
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
      render_panel().then(() => {
        if (focus_panel) panel.querySelector('.day-panel-title')?.focus();
      });
    };

    // --- cells -----------------------------------------------------------------------------------
    const day_classes = (day) => {
      const e = day_entries(special_dates, day);
      return {
        entries: e,
        classes: [day === today ? 'is-today' : null, day < today ? 'is-past' : null,
          e.off.length ? 'day-off' : null, e.reduced.length ? 'day-reduced' : null,
          exams_by_day.has(day) ? 'has-exam' : null, day === state.selected ? 'selected' : null],
      };
    };

    const day_marks = (day, entries) => [
      entries.off.length ? el('span', { class: 'day-mark mark-off', title: `Day off: ${entries.off.map((o) => o.name).join(', ')}` },
        icon('days_off'), el('span', { class: 'mark-word', text: 'Off' })) : null,
      entries.reduced.length ? el('span', { class: 'day-mark mark-reduced', title: entries.reduced.map((o) => o.name).join(', ') }, 'Reduced') : null,
      ...(exams_by_day.get(day) || []).map((e) => el('span', { class: 'day-mark mark-exam', title: `Exam: ${e.name}` }, icon('exams'), e.name)),
    ];

    const day_button = (day, label, count) => {
      const e = day_entries(special_dates, day);
      const notes = [
        day === today ? 'today' : null,
        e.off.length ? 'day off' : null,
        e.reduced.length ? 'reduced day' : null,
        ...(exams_by_day.get(day) || []).map((x) => `exam ${x.name}`),
        count === 0 ? 'no sessions' : count === 1 ? '1 session' : `${count} sessions`,
      ].filter(Boolean);
      return el('button', {
        type: 'button', class: 'day-button', dataset: { day }, tabIndex: day === state.selected ? 0 : -1,
        'aria-pressed': String(day === state.selected),
        'aria-label': `${long_day(day, false)}, ${notes.join(', ')}`,
      }, label);
    };

    const chip = (s) => el('button', {
      type: 'button', class: ['chip', `status-${s.status}`, s.reschedule_reason ? `reason-${s.reschedule_reason}` : null],
      style: { '--subject': color_of(s) }, tabindex: '-1', title: session_summary(s), dataset: { sessionId: s.id },
      ...drag_props(s),
      on: {
        ...(drag_props(s).on || {}),
        click: (event) => { event.stopPropagation(); select_day(s.scheduled_date, { session_id: s.id }); },
      },
    }, session_icon(s), el('span', { class: 'chip-text', text: s.scheduled_time ? `${s.scheduled_time} ${s.topic_name}` : s.topic_name }));

    // As many chips as fit the cell height (the cells grow with the window, within bounds).
    const cell_height = Math.min(118, Math.max(74, (window.innerHeight - 252) / 6));
    const MONTH_CHIPS = Math.max(1, Math.floor((cell_height - 30) / 22));

    const month_view = () => {
      const anchor_month = parse_date(state.anchor).month;
      const cells = days.map((day) => {
        const items = by_day.get(day);
        const { entries, classes } = day_classes(day);
        const p = parse_date(day);
        const marks = day_marks(day, entries).filter(Boolean);
        const fit = Math.max(1, MONTH_CHIPS - (marks.length ? 1 : 0) - (workouts_by_day.get(day) || []).length);
        const hidden = items.length - fit;
        return el('div', {
          class: ['day-cell', p.month !== anchor_month ? 'other-month' : null, ...classes],
          dataset: { day }, role: 'gridcell',
          on: { ...drop_handlers(day), click: () => select_day(day) },
        },
        el('div', { class: 'day-cell-head' }, day_button(day, String(p.day), items.length)),
        marks.length ? el('div', { class: 'day-marks' }, marks) : null,
        el('div', { class: 'chips' }, (workouts_by_day.get(day) || []).map((w) => workout_chip(w, reload)), items.slice(0, hidden > 0 ? fit - 1 : fit).map(chip),
          hidden > 0 ? el('button', {
            type: 'button', class: 'more-link', tabindex: '-1', text: `+${hidden + 1} more`,
            on: { click: (event) => { event.stopPropagation(); select_day(day, { focus_panel: true }); } },
          }) : null));
      });
      const rows = [];
      for (let i = 0; i < 6; i += 1) rows.push(el('div', { class: 'grid-row', role: 'row' }, cells.slice(i * 7, i * 7 + 7)));
      return el('div', { class: 'month-grid', role: 'grid', 'aria-label': month_title(state.anchor) },
        el('div', { class: 'grid-row grid-head', role: 'row' },
          WEEKDAYS_SHORT.map((w, i) => el('div', { class: 'weekday', role: 'columnheader', title: WEEKDAYS_LONG[i], text: w }))),
        rows);
    };

    const week_card = (s) => el('button', {
      type: 'button', class: ['week-card', `status-${s.status}`], style: { '--subject': color_of(s) },
      title: session_summary(s), dataset: { sessionId: s.id }, tabindex: '-1',
      ...drag_props(s),
      on: {
        ...(drag_props(s).on || {}),
        click: (event) => { event.stopPropagation(); select_day(s.scheduled_date, { session_id: s.id }); },
      },
    },
    el('span', { class: 'week-card-title' }, session_icon(s), el('span', { class: 'week-card-name', text: s.topic_name })),
    el('span', { class: 'week-card-meta', text: [s.scheduled_time, minutes_label(s.scheduled_duration), s.status === 'scheduled' ? null : status_info(s.status).label].filter(Boolean).join(' · ') }));

    // The week: a head per day, the sessions without a set time, then a time grid for the others.
    const week_view = () => {
      const timed = sessions.filter((x) => by_day.has(x.scheduled_date) && minutes_of(x.scheduled_time) !== null);
      const starts = timed.map((x) => minutes_of(x.scheduled_time));
      const ends = timed.map((x) => minutes_of(x.scheduled_time) + (Number(x.scheduled_duration) || 25));
      const first_hour = Math.min(8, ...starts.map((m) => Math.floor(m / 60)));
      const last_hour = Math.min(24, Math.max(18, ...ends.map((m) => Math.ceil(m / 60))));
      const hours = Array.from({ length: last_hour - first_hour }, (_, i) => first_hour + i);
      const head_cells = days.map((day) => {
        const items = by_day.get(day);
        const { entries, classes } = day_classes(day);
        const minutes = items.filter((x) => x.status !== 'skipped' && x.status !== 'missed')
          .reduce((sum, x) => sum + (Number(x.scheduled_duration) || 0), 0);
        return el('div', {
          class: ['week-col', ...classes], dataset: { day }, role: 'gridcell',
          on: { ...drop_handlers(day), click: () => select_day(day) },
        },
        el('div', { class: 'week-col-head' },
          day_button(day, pretty_day(day).split(' ').slice(0, 2).join(' '), items.length),
          el('span', { class: 'week-minutes muted', text: minutes ? minutes_label(minutes) : '' })),
        el('div', { class: 'week-marks' }, day_marks(day, entries)),
        el('div', { class: 'week-cards' }, (workouts_by_day.get(day) || []).map((w) => workout_chip(w, reload, 'week-card')),
          items.filter((x) => minutes_of(x.scheduled_time) === null).map(week_card)));
      });
      const time_cols = days.map((day) => {
        const { classes } = day_classes(day);
        const placed = lay_out_timed(by_day.get(day).filter((x) => minutes_of(x.scheduled_time) !== null));
        return el('div', {
          class: ['time-col', ...classes.filter((c) => c !== 'selected')], dataset: { day }, role: 'gridcell',
          style: { height: `${hours.length * HOUR_PX}px` },
          on: { ...drop_handlers(day), click: () => select_day(day) },
        }, placed.map((p) => {
          const card = week_card(p.s);
          card.classList.add('timed');
          card.style.top = `${((p.start - first_hour * 60) / 60) * HOUR_PX}px`;
          card.style.height = `${Math.max(22, ((p.end - p.start) / 60) * HOUR_PX - 2)}px`;
          card.style.left = `calc(${(100 * p.lane) / p.lanes}% + 2px)`;
          card.style.width = `calc(${100 / p.lanes}% - 4px)`;
          return card;
        }));
      });
      return el('div', { class: 'week-grid', role: 'grid', 'aria-label': title_of('week', state.anchor) },
        el('div', { class: 'grid-row week-days', role: 'row' }, el('div', { class: 'time-gutter', role: 'rowheader', text: 'No set time' }), head_cells),
        timed.length ? el('div', { class: 'grid-row week-times', role: 'row' },
          el('div', { class: 'time-gutter hours', role: 'rowheader', 'aria-label': 'Set times' },
            hours.map((h) => el('span', { class: 'hour-label', style: { height: `${HOUR_PX}px` }, text: `${String(h).padStart(2, '0')}:00` }))),
          time_cols)
          : el('p', { class: 'week-times-empty muted small', text: 'Sessions with a set time appear here on a time grid.' }));
    };

    // --- toolbar ---------------------------------------------------------------------------------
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
    const toolbar = el('div', { class: 'calendar-toolbar' },
      el('div', { class: 'toolbar-group' },
        el('button', { type: 'button', class: 'icon-btn', 'aria-label': state.mode === 'month' ? 'Previous month' : 'Previous week', title: 'Previous', on: { click: () => step(-1) } }, icon('chevron_left')),
        el('button', { type: 'button', class: 'btn btn-small', text: 'Today', on: { click: () => { state.selected = today; go_to(today); } } }),
        el('button', { type: 'button', class: 'icon-btn', 'aria-label': state.mode === 'month' ? 'Next month' : 'Next week', title: 'Next', on: { click: () => step(1) } }, icon('chevron_right')),
        el('h2', { class: 'calendar-title', 'aria-live': 'polite', text: title_of(state.mode, state.anchor) })),
      el('div', { class: 'toolbar-group' },
        el('select', {
          class: 'subject-filter', 'aria-label': 'Show subject',
          on: { change: (event) => { state.subject = event.currentTarget.value; ctx.reload(); } },
        }, el('option', { value: '', text: 'All subjects', selected: !state.subject }),
        subjects.map((name) => el('option', { value: name, text: name || '(no subject)', selected: state.subject === name }))),
        jump,
        el('div', { class: 'segmented', role: 'group', 'aria-label': 'Calendar view' }, mode_button('month', 'Month'), mode_button('week', 'Week'))));

    const legend = el('ul', { class: 'legend', 'aria-label': 'Legend' },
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
      workouts_by_day.size ? el('li', {}, el('span', { class: 'legend-workout', 'aria-hidden': 'true', text: '💪' }), 'Workout (sport icon and colour)') : null,
    );

    const grid = state.mode === 'week' ? week_view() : month_view();

    // Arrow keys move between days; Enter or Space selects (the day buttons are real buttons).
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
        select_day(next);
      } else {
        state.selected = next;
        state.anchor = next;
        ctx.reload().then(() => root.querySelector(`.day-button[data-day="${next}"]`)?.focus());
      }
    });

    const header = view_header('Calendar', 'Select a day to see why each session is there. Drag a planned session to another day to pin it there.',
      button('Extra session', {
        icon_name: 'plus',
        on_click: () => extra_dialog({ topics, date: state.selected >= today ? state.selected : today, on_change: reload }),
      }),
      export_calendar_button());

    replace_children(root, header, toolbar, legend,
      el('div', { class: ['calendar-body', `mode-${state.mode}`] }, el('div', { class: 'calendar-main' }, grid), panel));
    select_day(state.selected);
    if (state.mode === 'month') await mark_day_minutes(root, start, end);
  },
};
