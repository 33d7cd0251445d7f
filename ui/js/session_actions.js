// The actions on one review session, shared by the Today and Calendar views: complete with a
// rating (with undo), skip (with undo), set a time, pin to another day, add an extra session,
// remove an extra session (with undo) and hand a pinned one back to the planner.

import { el, unique_id } from './dom.js';
import { api } from './remote.js';
import { open_dialog } from './dialog.js';
import { with_busy } from './busy.js';
import { notify } from './notice.js';
import { field, report_errors, whole_in_range } from './forms.js';
import { measured_minutes } from './session_timer.js';
import { RATING_BANDS, rating_band, days_label } from './labels.js';
import { today_str, pretty_day, relative_day, is_date_str, is_time_str, long_day } from './dates.js';

function rating_control() {
  const name = unique_id('rating');
  const live = el('p', { class: 'rating-meaning', 'aria-live': 'polite', text: 'Choose how well you recalled it.' });
  const error = el('p', { class: 'field-error', hidden: true });
  const groups = RATING_BANDS.map((band) => el('div', { class: ['rating-band', `band-${band.word.toLowerCase()}`] },
    el('div', { class: 'rating-options' },
      Array.from({ length: band.to - band.from + 1 }, (_, i) => {
        const value = band.from + i;
        const input = el('input', {
          type: 'radio', name, value: String(value), class: 'rating-input', id: `${name}-${value}`,
          'aria-label': `${value}, ${band.word}`,
          on: {
            change: () => {
              const b = rating_band(value);
              live.textContent = `${value} — ${b.word}: ${b.detail}`;
              error.hidden = true;
            },
          },
        });
        return el('label', { class: 'rating-option', htmlFor: input.id }, input, el('span', { text: String(value) }));
      })),
    el('span', { class: 'rating-word', text: `${band.from}–${band.to} ${band.word}` })));
  const fieldset = el('fieldset', { class: 'rating' },
    el('legend', { text: 'How well did you recall it? (0 to 10)' }),
    el('div', { class: 'rating-scale' }, groups),
    live, error);
  // Digits choose the rating from the keyboard; "1" then "0" quickly makes 10.
  let last_digit = { value: null, at: 0 };
  const choose = (value) => {
    const input = fieldset.querySelector(`input[value="${value}"]`);
    if (!input) return;
    input.checked = true;
    input.focus();
    input.dispatchEvent(new Event('change', { bubbles: true }));
  };
  const on_key = (event) => {
    // Digits typed into a text or number field (the notes, the minutes) are that field's.
    const typing = event.target.tagName === 'TEXTAREA' || (event.target.tagName === 'INPUT' && event.target.type !== 'radio');
    if (event.ctrlKey || event.metaKey || event.altKey || typing) return;
    if (/^[0-9]$/.test(event.key)) {
      event.preventDefault();
      const now = Date.now();
      const value = last_digit.value === 1 && event.key === '0' && now - last_digit.at < 700 ? 10 : Number(event.key);
      last_digit = { value, at: now };
      choose(value);
    } else if (event.key === 'Enter' && event.target.classList?.contains('rating-input')) {
      event.preventDefault();
      event.target.form?.requestSubmit();
    }
  };
  return {
    node: fieldset,
    on_key,
    value() {
      const checked = fieldset.querySelector('input:checked');
      return checked ? Number(checked.value) : null;
    },
    show_error(text) {
      error.textContent = text;
      error.hidden = false;
      fieldset.querySelector('input').focus();
    },
  };
}

// The outcome of a rating: the next review date first, as the plan has it; then what the rating
// did to the memory. The stability is described as what it is (how long the memory holds at 90 %
// recall), so it does not read as a second, contradicting review date.
function review_result(topic_name, result, undo) {
  const today = today_str();
  if (!('next_review' in result)) {
    return el('div', { class: 'review-result' },
      el('p', { class: 'result-lead', text: `Review of “${topic_name}” saved.` }),
      el('p', { class: 'muted', text: 'Its topic no longer exists, so nothing new was planned.' }));
  }
  const next = result.next_review;
  const holds = result.stability === null || result.stability === undefined ? '—' : `≈ ${days_label(result.stability)}`;
  return el('div', { class: 'review-result' },
    el('p', { class: 'result-lead', text: `Review of “${topic_name}” saved.` }),
    el('div', { class: 'next-review' },
      el('span', { class: 'next-review-label', text: 'Next review' }),
      next ? el('strong', { class: 'next-review-date', text: `${pretty_day(next)} · ${relative_day(next, today)}` })
        : el('strong', { class: 'next-review-date', text: 'not planned yet' })),
    el('dl', { class: 'result-facts' },
      el('div', {}, el('dt', { text: 'Memory level' }), el('dd', { text: result.level ?? '—' })),
      el('div', {}, el('dt', { text: 'Memory holds' }), el('dd', { text: holds }))),
    el('p', { class: 'muted small', text: '“Memory holds” is about how long your recall of this topic stays above 90 %. '
      + 'The next review is planned where your recall reaches your retention target, weighed against the rest of your plan.' }),
    undo ? el('div', { class: 'result-undo' },
      el('p', { class: 'muted small', text: 'Tapped the wrong rating?' }), undo) : null);
}

// Takes a rating back: the topic's memory, the calibration and the plan return to what they were.
async function undo_rating(session, previous, on_change) {
  await api('undo_completion', session.id, previous);
  notify(`Rating of “${session.topic_name}” undone. The review is open again.`, { kind: 'success' });
  on_change();
}

// Opens the rating dialog; on_change runs after a saved review once the dialog closes.
export function complete_dialog(session, on_change) {
  const rating = rating_control();
  const notes = el('textarea', { rows: 3, maxlength: 2000, placeholder: 'What was hard, what to look at next time…' });
  const notes_field = field({ label: 'Notes (optional)', control: notes });
  // The minutes studied: what the study timer measured, which the student may change.
  const measured = measured_minutes(session);
  const minutes = el('input', {
    type: 'number', min: 0, max: 1440, step: 1, inputmode: 'numeric', class: 'minutes-input',
    value: measured === null ? '' : String(measured),
  });
  const minutes_field = field({
    label: 'Minutes studied (optional)', control: minutes,
    hint: measured === null ? 'Leave it empty if you did not keep track.'
      : `The timer measured ${measured} min; change it if that is not what you studied.`,
  });
  let saved = null;
  let rated = null;
  let undone = false;
  const handle = open_dialog({
    title: `Complete “${session.topic_name}”`,
    intro: session.subject ? `${session.subject} · ${session.scheduled_duration ?? ''} min` : null,
    body: [rating.node, minutes_field.node, notes_field.node],
    submit: {
      label: 'Save review',
      run: async (dialog) => {
        const value = rating.value();
        if (value === null) {
          rating.show_error('Choose a rating from 0 to 10 first.');
          return false;
        }
        const typed = minutes.value.trim();
        const studied = typed === '' ? { value: null } : whole_in_range(typed, 0, 1440, 'the minutes studied');
        if (!report_errors([[minutes_field, studied.error || null]])) return false;
        const result = await api('complete_session', session.id, value, notes.value.trim(), studied.value);
        saved = result;
        rated = value;
        const undo = result.previous ? el('button', {
          type: 'button', class: 'btn btn-small', text: `Undo rating ${value}`,
          on: {
            click: (event) => with_busy(event.currentTarget, async () => {
              try {
                await api('undo_completion', session.id, result.previous);
              } catch {
                return;
              }
              undone = true;
              dialog.close(null);
              notify(`Rating of “${session.topic_name}” undone. The review is open again.`, { kind: 'success' });
            }),
          },
        }) : null;
        dialog.show_result(review_result(session.topic_name, result, undo));
        return false;
      },
    },
    on_close: () => {
      if (!saved) return;
      if (!undone && saved.previous) {
        const previous = saved.previous;
        notify(`Rated “${session.topic_name}” ${rated}.`, {
          kind: 'success', timeout: 10000, brief: true,
          action: { label: 'Undo', name: `Undo rating of “${session.topic_name}”`, run: () => undo_rating(session, previous, on_change) },
        });
      }
      on_change();
    },
  });
  handle.node.addEventListener('keydown', rating.on_key);
}

// Skips the session and offers to undo it.
export async function skip_with_undo(session, on_change) {
  const result = await api('skip_session', session.id);
  const moved = result.rescheduled_to;
  notify(moved ? `Skipped “${session.topic_name}”. A replacement is planned for ${pretty_day(moved)} (${relative_day(moved)}).`
    : `Skipped “${session.topic_name}”. No replacement was planned because its topic no longer exists.`, {
    action: {
      label: 'Undo',
      run: async () => {
        await api('unskip_session', session.id);
        notify(`“${session.topic_name}” is back on ${pretty_day(session.scheduled_date < today_str() ? today_str() : session.scheduled_date)}.`,
          { kind: 'success' });
        on_change();
      },
    },
  });
  on_change();
}

export async function unskip(session, on_change) {
  await api('unskip_session', session.id);
  notify(`Skip undone: “${session.topic_name}” is planned again.`, { kind: 'success' });
  on_change();
}

export function time_dialog(session, on_change) {
  const input = el('input', { type: 'time', value: session.scheduled_time || '', step: 60 });
  const f = field({ label: 'Time of day', control: input, hint: 'Leave empty for no particular time.' });
  open_dialog({
    title: `Time for “${session.topic_name}”`,
    intro: `${long_day(session.scheduled_date, false)}`,
    body: f.node,
    extra_actions: session.scheduled_time ? [{
      label: 'Remove time',
      run: async (dialog) => {
        await api('set_session_time', session.id, null);
        dialog.close(true);
        notify(`“${session.topic_name}” has no set time now.`, { kind: 'success' });
        on_change();
      },
    }] : [],
    submit: {
      label: 'Set time',
      run: async () => {
        const value = input.value.trim();
        if (value && !is_time_str(value)) {
          report_errors([[f, 'Enter a time as hours and minutes, for example 14:30.']]);
          return false;
        }
        await api('set_session_time', session.id, value || null);
        notify(value ? `“${session.topic_name}” is set for ${value}.` : `“${session.topic_name}” has no set time now.`, { kind: 'success' });
        on_change();
        return true;
      },
    },
  });
}

// Validates a target day for moving or adding a session; returns the error text or null.
export function day_error(value, { allow_past = false } = {}) {
  if (!value) return 'Choose a day.';
  if (!is_date_str(value)) return 'That is not a valid date.';
  if (!allow_past && value < today_str()) return 'Choose today or a later day.';
  return null;
}

// Pins the session to a day (and optional time); the planner works around it afterwards.
export async function pin_session(session, date, time, on_change) {
  await api('reschedule_session', session.id, date, time || null);
  notify(`“${session.topic_name}” is pinned to ${pretty_day(date)}${time ? ` at ${time}` : ''}. The plan was rebuilt around it.`,
    { kind: 'success' });
  on_change();
}

export function move_dialog(session, on_change) {
  const date = el('input', { type: 'date', value: session.scheduled_date, min: today_str(), required: true });
  const time = el('input', { type: 'time', value: session.scheduled_time || '' });
  const date_field = field({ label: 'New day', control: date });
  const time_field = field({ label: 'Time (optional)', control: time });
  open_dialog({
    title: `Move “${session.topic_name}”`,
    intro: 'The session is pinned to the day you choose; the planner will not move it again and rearranges the rest of the plan around it.',
    body: el('div', { class: 'field-row' }, date_field.node, time_field.node),
    submit: {
      label: 'Pin to this day',
      run: async () => {
        const t = time.value.trim();
        const ok = report_errors([
          [date_field, day_error(date.value)],
          [time_field, t && !is_time_str(t) ? 'Enter a time as hours and minutes, for example 09:00.' : null],
        ]);
        if (!ok) return false;
        await pin_session(session, date.value, t, on_change);
        return true;
      },
    },
  });
}

// Adds an extra session of a chosen topic on a chosen day.
export function extra_dialog({ topics, date = today_str(), on_change }) {
  if (!topics.length) {
    notify('Add a topic first: extra sessions are practice of one of your topics.', { kind: 'warning' });
    return;
  }
  const select = el('select', {}, topics.map((t) => el('option', { value: t.id, text: `${t.name} — ${t.subject}` })));
  const date_input = el('input', { type: 'date', value: date, min: today_str() });
  const time_input = el('input', { type: 'time' });
  const topic_field = field({ label: 'Topic', control: select, wide: true });
  const date_field = field({ label: 'Day', control: date_input });
  const time_field = field({ label: 'Time (optional)', control: time_input });
  open_dialog({
    title: 'Add an extra session',
    intro: 'Extra practice comes on top of the plan; the planner keeps it where you put it.',
    body: [topic_field.node, el('div', { class: 'field-row' }, date_field.node, time_field.node)],
    submit: {
      label: 'Add session',
      run: async () => {
        const t = time_input.value.trim();
        const ok = report_errors([
          [topic_field, select.value ? null : 'Choose a topic.'],
          [date_field, day_error(date_input.value)],
          [time_field, t && !is_time_str(t) ? 'Enter a time as hours and minutes, for example 18:00.' : null],
        ]);
        if (!ok) return false;
        const result = await api('schedule_manual_session', select.value, date_input.value, t || null);
        const s = result.session || {};
        notify(`Extra session of “${s.topic_name ?? 'the topic'}” added on ${pretty_day(date_input.value)}.`, { kind: 'success' });
        on_change();
        return true;
      },
    },
  });
}


// Removes a session the user added on top of the plan; undo puts the same record back.
export async function remove_extra(session, on_change) {
  await api('delete_session', session.id);
  notify(`Removed the extra session of “${session.topic_name}” on ${pretty_day(session.scheduled_date)}.`, {
    action: {
      label: 'Undo',
      run: async () => {
        await api('restore_session', session);
        notify(`The extra session of “${session.topic_name}” is back.`, { kind: 'success' });
        on_change();
      },
    },
  });
  on_change();
}

// Hands a session the user pinned back to the planner, which may then move it.
export async function release_pin(session, on_change) {
  await api('release_sessions', [session.id]);
  notify(`“${session.topic_name}” is no longer pinned; the planner placed it again with the rest of the plan.`, { kind: 'success' });
  on_change();
}
