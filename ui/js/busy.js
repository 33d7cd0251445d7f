// Busy state of a button while its work runs, and the thin progress bar at the top of the window
// that shows whenever a call to the backend is under way.

const SHOW_AFTER_MS = 150;
const SLOW_AFTER_MS = 2500;
let pending = 0;
let show_timer = null;
let slow_timer = null;

function bar() {
  return document.getElementById('progress');
}

export function work_started() {
  pending += 1;
  if (pending !== 1) return;
  document.body.setAttribute('aria-busy', 'true');
  // Quick answers do not flash the bar.
  show_timer = setTimeout(() => {
    const node = bar();
    if (node) node.hidden = false;
  }, SHOW_AFTER_MS);
  slow_timer = setTimeout(() => {
    const node = document.getElementById('progress-text');
    if (node) node.textContent = 'Still working — replanning can take a moment…';
  }, SLOW_AFTER_MS);
}

export function work_finished() {
  pending = Math.max(0, pending - 1);
  if (pending !== 0) return;
  clearTimeout(show_timer);
  clearTimeout(slow_timer);
  const node = bar();
  if (node) node.hidden = true;
  const text = document.getElementById('progress-text');
  if (text) text.textContent = '';
  document.body.removeAttribute('aria-busy');
}

export function is_busy(button) {
  return button?.getAttribute('aria-busy') === 'true';
}

// Runs fn while the button shows it is busy; a second press meanwhile does nothing.
// The button keeps focus (aria-disabled instead of disabled) so keyboard users stay in place.
export async function with_busy(button, fn) {
  if (!button) return fn();
  if (is_busy(button)) return undefined;
  button.setAttribute('aria-busy', 'true');
  button.setAttribute('aria-disabled', 'true');
  button.classList.add('busy');
  try {
    return await fn();
  } finally {
    button.removeAttribute('aria-busy');
    button.removeAttribute('aria-disabled');
    button.classList.remove('busy');
  }
}
