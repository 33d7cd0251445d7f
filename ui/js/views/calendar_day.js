// The calendar's day list: the selected day's notes (day off, reduced, timed blocks, exams,
// pauses), its workouts, and its sessions with the reason each one is there and its actions.
// The explanations are read for that one day when it is selected.

import { el, replace_children } from '../dom.js';
import { api } from '../remote.js';
import { icon } from '../icons.js';
import { long_day } from '../dates.js';
import { minutes_label, PRIORITY_WORDS } from '../labels.js';
import { loading_state, status_badge, reason_badge, button } from './common.js';
import { complete_dialog, time_dialog, move_dialog, remove_extra, release_pin } from '../session_actions.js';
import { with_busy } from '../busy.js';
import { day_entries } from '../special_days.js';
import { workout_day_items } from './calendar_workouts.js';
import { can_move, drag_props } from './calendar_drag.js';

function day_notes(cal, day) {
  const entries = day_entries(cal.special_dates, day);
  return [
    ...entries.off.map((o) => el('p', { class: 'day-note note-off' }, icon('days_off'), `Day off: ${o.name}`)),
    ...entries.reduced.map((r) => el('p', { class: 'day-note note-reduced' }, icon('info'),
      `Reduced day: ${r.name} — priority ${r.max_priority} (${PRIORITY_WORDS[r.max_priority] ?? r.max_priority}) and more important only`)),
    ...entries.timed.map((t) => el('p', { class: 'day-note note-timed' }, icon('clock'), `${t.start_time}–${t.end_time}: ${t.name}`)),
    ...(cal.exams_by_day.get(day) || []).map((e) => el('p', { class: 'day-note note-exam' }, icon('exams'), `Exam: ${e.name}${e.subject ? ` (${e.subject})` : ''}`)),
    ...cal.pauses.filter((r) => r.start_date <= day && day <= r.end_date).map((r) => el('p', { class: 'day-note note-pause' }, icon('pause'),
      `Paused: ${r.scope === 'topic' ? r.topic_name || 'a topic' : r.subject || 'a subject'}${r.name ? ` (${r.name})` : ''}`)),
  ];
}

function session_actions(s, cal) {
  const { today, reload } = cal;
  const actions = [];
  if (s.status === 'scheduled' && s.scheduled_date === today) {
    actions.push(button('Complete', { icon_name: 'check', kind: 'primary', small: true, on_click: () => complete_dialog(s, reload) }));
  }
  if (can_move(s, today)) {
    actions.push(
      button('Move…', { icon_name: 'pin', small: true, on_click: () => { cal.state.focus_session = s.id; move_dialog(s, reload); } }),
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
  return actions;
}

function session_item(s, cal) {
  const actions = session_actions(s, cal);
  const drag = drag_props(s, cal.today);
  // The month draws only a day's first chips: a session dragged from the list is found here.
  if (drag.draggable && !cal.by_id.has(s.id)) cal.by_id.set(s.id, s);
  return el('li', {
    class: ['day-session', `status-${s.status}`], style: { '--subject': cal.color_of(s) }, tabindex: '-1',
    dataset: { sessionId: s.id }, draggable: drag.draggable, on: drag.on,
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
}

// The day's sessions with their explanations, read once per day and drawing of the calendar.
function explained(cal, day) {
  if (!cal.explained.has(day)) cal.explained.set(day, api('get_day_sessions', day));
  return cal.explained.get(day);
}

// Draws the selected day into `panel`; resolves once its sessions are shown.
export async function render_day_panel(panel, cal) {
  const day = cal.state.selected;
  const { today } = cal;
  const off = day_entries(cal.special_dates, day).off.length > 0;
  const heading = el('h2', { class: 'day-panel-title', text: long_day(day, false), tabindex: '-1' });
  const add_button = day >= today && !off ? button('Extra session', {
    icon_name: 'plus', small: true,
    on_click: (event) => cal.add_extra(event, day),
  }) : null;
  const list = el('ul', { class: 'day-sessions' }, el('li', { class: 'muted' }, loading_state('Loading the day…')));
  replace_children(panel,
    el('div', { class: 'day-panel-head' }, heading, add_button),
    day_notes(cal, day),
    workout_day_items(cal.workouts_by_day.get(day), cal.reload),
    list);
  let all;
  try {
    all = await explained(cal, day);
  } catch {
    cal.explained.delete(day);
    replace_children(list, el('li', { class: 'muted', text: 'The day could not be loaded.' }));
    return;
  }
  if (cal.state.selected !== day) return;
  const items = all.filter(cal.shown);
  if (!items.length) {
    const subject = cal.state.subject;
    replace_children(list, el('li', { class: 'day-empty muted', text: off ? 'Nothing planned: it is a day off.'
      : subject ? `No sessions of ${subject} on this day.` : 'No sessions on this day.' }));
    return;
  }
  replace_children(list, items.map((s) => session_item(s, cal)));
  if (cal.state.focus_session) {
    const target = list.querySelector(`[data-session-id="${CSS.escape(cal.state.focus_session)}"]`);
    cal.state.focus_session = null;
    if (target) {
      target.classList.add('highlight');
      target.scrollIntoView({ block: 'nearest' });
    }
  }
}
