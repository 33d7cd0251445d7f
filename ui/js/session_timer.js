// The study timer of a review in Today: Start / Pause (Resume) / Stop with the running time
// shown live. The time itself lives with the session in the program, so a reload or a restart
// finds the timer as it was; the page only counts on from the seconds the program answered.

import { el } from './dom.js';
import { api } from './remote.js';
import { with_busy } from './busy.js';
import { notify } from './notice.js';
import { button } from './views/common.js';

// When each session's timer state was read, to count on from it: id -> { seconds, running, at }.
const read_at = new Map();

function remember(session) {
  const t = session.timer || { state: 'idle', seconds: 0 };
  read_at.set(session.id, { seconds: Number(t.seconds) || 0, running: t.state === 'running', at: performance.now() });
}

// Seconds measured so far, counted on from the last answer while the timer runs.
export function measured_seconds(session) {
  const r = read_at.get(session.id);
  if (!r) return Number(session.timer?.seconds) || 0;
  const extra = r.running ? Math.floor((performance.now() - r.at) / 1000) : 0;
  return Math.min(r.seconds + extra, 24 * 60 * 60);
}

// Whole minutes of the time measured, halves to even as the program rounds them; null when the
// timer never ran.
export function measured_minutes(session) {
  const t = session.timer;
  if (!t || t.state === 'idle') return null;
  const seconds = measured_seconds(session);
  const exact = seconds / 60;
  const floor = Math.floor(exact);
  const rest = exact - floor;
  return rest > 0.5 || (rest === 0.5 && floor % 2 === 1) ? floor + 1 : floor;
}

// "4:05" or "1:02:09".
export function clock_text(seconds) {
  const h = Math.floor(seconds / 3600);
  const m = Math.floor((seconds % 3600) / 60);
  const s = seconds % 60;
  const two = (n) => String(n).padStart(2, '0');
  return h ? `${h}:${two(m)}:${two(s)}` : `${m}:${two(s)}`;
}

function spoken(seconds) {
  const m = Math.floor(seconds / 60);
  return m === 1 ? '1 minute' : `${m} minutes`;
}

// The timer row of one review: the live clock and its buttons. `on_stop(session)` runs after a
// stop with the session's new timer (the page then offers the completion); `on_change` after the
// other actions.
export function timer_controls(session, { on_change, on_stop }) {
  remember(session);
  const state = session.timer?.state || 'idle';
  const clock = el('span', {
    class: 'timer-clock', role: 'timer', 'aria-live': 'off',
    'aria-label': `Study time of ${session.topic_name}`, text: clock_text(measured_seconds(session)),
  });
  const status = el('span', {
    class: 'timer-state',
    text: state === 'running' ? 'Timing' : state === 'paused' ? `Paused at ${spoken(measured_seconds(session))}` : 'Timer',
  });
  const run = async (operation) => {
    const result = await api(operation, session.id);
    if (!result.success) {
      notify(result.error || 'The timer could not be changed.', { kind: 'error' });
      on_change();
      return null;
    }
    if (result.paused_sessions?.length) notify('The timer of the review you were timing before is paused.', { kind: 'info' });
    return result;
  };
  const buttons = [];
  if (state === 'running') {
    buttons.push(button('Pause', {
      icon_name: 'pause', small: true, aria_label: `Pause the timer of ${session.topic_name}`,
      on_click: (event) => with_busy(event.currentTarget, async () => { if (await run('pause_session_timer')) on_change(); }),
    }));
  } else {
    buttons.push(button(state === 'paused' ? 'Resume' : 'Start', {
      icon_name: 'play', small: true,
      aria_label: `${state === 'paused' ? 'Resume' : 'Start'} the timer of ${session.topic_name}`,
      on_click: (event) => with_busy(event.currentTarget, async () => { if (await run('start_session_timer')) on_change(); }),
    }));
  }
  if (state !== 'idle') {
    buttons.push(button('Stop', {
      icon_name: 'stop', small: true, aria_label: `Stop the timer of ${session.topic_name} and complete the review`,
      title: 'Stop timing and rate the review; the time measured is offered as its length',
      on_click: (event) => with_busy(event.currentTarget, async () => {
        const result = await run('stop_session_timer');
        if (!result) return;
        on_stop({ ...session, timer: result.timer });
      }),
    }));
  }
  const node = el('div', { class: ['session-timer', `timer-${state}`] }, status, clock, el('div', { class: 'timer-buttons' }, buttons));
  if (state === 'running') {
    const tick = setInterval(() => {
      if (!node.isConnected) {
        clearInterval(tick);
        return;
      }
      clock.textContent = clock_text(measured_seconds(session));
    }, 1000);
  }
  return node;
}
