// Notices at the foot of the window. Errors stay until the user closes them; other notices fade
// after a while. A notice may carry one action button (such as "Undo"). At most three show at
// once; a notice that repeats one still shown counts up on it instead of stacking. The page's
// notices lie over the foot of the view, taking no height from it; the view keeps as much room
// under its content as they take, so whatever they lie over can be scrolled clear of them, and a
// control reached with the keyboard is scrolled above them.

import { el } from './dom.js';
import { icon } from './icons.js';
import { with_busy } from './busy.js';

const MAX_VISIBLE = 3;
const KIND_ICON = { info: 'info', success: 'check', error: 'alert', warning: 'alert' };

function page_region() {
  let node = document.getElementById('notices');
  if (!node) {
    node = el('section', { id: 'notices', class: 'notices', 'aria-label': 'Notices' });
    document.body.append(node);
  }
  keep_room(node);
  return node;
}

// The room the page's notices take at the foot of their column, as --notices-room on it (the
// stack's height and its gap to the column's foot; 0 when no notice shows).
/** @type {HTMLElement | null} */
let watched = null;
function keep_room(node) {
  if (watched === node || typeof ResizeObserver === 'undefined') return;
  watched = node;
  const column = node.parentElement;
  if (!column) return;
  new ResizeObserver(() => {
    const room = node.childElementCount ? column.getBoundingClientRect().bottom - node.getBoundingClientRect().top : 0;
    column.style.setProperty('--notices-room', `${Math.max(0, Math.ceil(room))}px`);
  }).observe(node);
}

// While a modal dialog is open everything outside it is inert, so notices go inside it.
function region() {
  const dialog = [...document.querySelectorAll('dialog[open]')].at(-1);
  if (!dialog) return page_region();
  let node = dialog.querySelector(':scope > .notices');
  if (!node) {
    node = el('section', { class: 'notices', 'aria-label': 'Notices' });
    dialog.append(node);
  }
  return node;
}

// Called as a dialog closes: its notices move back to the page so none is lost.
export function release_notices(dialog) {
  const node = dialog.querySelector(':scope > .notices');
  if (!node) return;
  const host = page_region();
  for (const toast of [...node.children]) host.append(toast);
  node.remove();
  trim(host);
}

// The oldest notices give way; an error gives way only to other errors.
function trim(host) {
  const shown = () => [...host.children].filter((n) => !n.classList.contains('leaving'));
  while (shown().length > MAX_VISIBLE) {
    const children = shown();
    const oldest = children.find((n) => !n.classList.contains('notice-error')) || children[0];
    oldest.remove();
  }
}

// notify('Saved', {kind: 'success'}); notify('Deleted', {action: {label: 'Undo', run}}).
// kind: info | success | warning | error. timeout in ms; 0 keeps the notice until closed.
// details: optional list of extra lines shown under the text. brief: the text on one line, cut
// with an ellipsis when it is longer (its whole text stays in the title and for screen readers).
// action.name: the button's accessible name when its label alone is too short to tell.
export function notify(text, options = {}) {
  const kind = options.kind || 'info';
  const timeout = options.timeout ?? (kind === 'error' ? 0 : options.action ? 12000 : kind === 'success' ? 4000 : 7000);
  let timer = null;

  const close = () => {
    clearTimeout(timer);
    if (!toast.isConnected) return;
    toast.classList.add('leaving');
    setTimeout(() => toast.remove(), 180);
  };

  const lines = (options.details || []).filter(Boolean);
  const body = el('div', { class: 'notice-body' },
    el('p', { class: 'notice-text', text, title: options.brief ? text : null }),
    lines.length ? el('ul', { class: 'notice-details' }, lines.map((line) => el('li', { text: line }))) : null);

  const action_button = options.action ? el('button', {
    type: 'button',
    class: 'btn btn-small notice-action',
    text: options.action.label,
    'aria-label': options.action.name || null,
    on: {
      click: (event) => with_busy(event.currentTarget, async () => {
        // Once its action runs, the notice tells nothing a later one could repeat.
        toast.dataset.spent = 'true';
        await options.action.run();
        close();
      }),
    },
  }) : null;

  const close_button = el('button', {
    type: 'button', class: 'icon-btn notice-close', 'aria-label': 'Close notice', title: 'Close',
    on: { click: close },
  }, icon('close'));

  const toast = el('div', {
    class: ['notice', `notice-${kind}`, options.brief ? 'notice-brief' : null],
    role: kind === 'error' ? 'alert' : 'status',
  }, icon(KIND_ICON[kind] || 'info', null, 'notice-icon'), body, action_button, close_button);

  const host = region();
  // The same message again (a view reloaded over the same failure, one action done twice) shows
  // once, with a count; a notice with an action replaces its twin, whose action is spent.
  const key = JSON.stringify([kind, text, lines]);
  toast.dataset.key = key;
  const twin = [.../** @type {NodeListOf<HTMLElement>} */ (host.querySelectorAll('.notice:not(.leaving):not([data-spent])'))]
    .find((other) => other.dataset.key === key);
  if (twin) {
    const times = (Number(twin.dataset.times) || 1) + 1;
    toast.dataset.times = String(times);
    body.querySelector('.notice-text').append(el('span', { class: 'notice-count', text: ` (×${times})` }));
    twin.remove();
  }
  host.append(toast);
  trim(host);

  if (timeout > 0) {
    const arm = () => { timer = setTimeout(close, timeout); };
    // A notice under the pointer or holding focus stays until the user moves on.
    // (pointermove rather than mouseenter: a notice that appears under a resting pointer still fades.)
    toast.addEventListener('pointermove', () => clearTimeout(timer));
    toast.addEventListener('pointerleave', arm);
    toast.addEventListener('focusin', () => clearTimeout(timer));
    toast.addEventListener('focusout', arm);
    arm();
  }
  return { close, node: toast };
}

export function notify_error(text, details) {
  return notify(text, { kind: 'error', details });
}
