// Keyboard shortcuts of the whole window, listed in the overlay that "?" opens:
//   g then a letter   switch to a view (the letters are shown in the overlay and the sidebar)
//   n                 add a topic
//   /                 search the topics (or the list of the view that has a search field)
//   ?                 this list
// In the rating dialog the digits choose the rating (1 then 0 quickly is 10) and Enter saves.
// Shortcuts never fire while typing in a field, with Ctrl, Alt or Meta held, or while a dialog is open.

import { el } from './dom.js';
import { open_dialog } from './dialog.js';

const PREFERRED = {
  today: 't', calendar: 'c', topics: 'o', exams: 'e', days_off: 'd', flashcards: 'f', fitness: 'i', stats: 'a', data: 'b',
  settings: 's', help: 'h',
};
const SEQUENCE_MS = 1200;

// One letter per view: the preferred one, else the first free letter of its title.
export function view_keys(views) {
  const keys = new Map();
  const taken = new Set();
  for (const v of views) {
    const k = PREFERRED[v.id];
    if (k && !taken.has(k)) { keys.set(v.id, k); taken.add(k); }
  }
  for (const v of views) {
    if (keys.has(v.id)) continue;
    const k = [...`${v.title}${v.id}`.toLowerCase()].find((c) => /[a-z]/.test(c) && !taken.has(c) && c !== 'n' && c !== 'g');
    if (k) { keys.set(v.id, k); taken.add(k); }
  }
  return keys;
}

function typing(target) {
  if (!(target instanceof Element)) return false;
  if (/** @type {HTMLElement} */ (target).isContentEditable) return true;
  const tag = target.tagName;
  if (tag === 'TEXTAREA' || tag === 'SELECT') return true;
  if (tag !== 'INPUT') return false;
  return !['checkbox', 'radio', 'button', 'submit', 'reset', 'color', 'range'].includes(/** @type {HTMLInputElement} */ (target).type);
}

function key_cap(text) {
  return el('kbd', { class: 'kbd', text });
}

// Every shortcut as [keys, the word between them, what it does]; the overlay and Help list these.
export function shortcut_rows(views) {
  const keys = view_keys(views);
  return [
    ...views.filter((v) => keys.has(v.id)).map((v) => [['g', keys.get(v.id)], 'then', `Go to ${v.title}`]),
    [['n'], '', 'Add a topic'],
    [['/'], '', 'Search the topics (or the list of the view that has a search field)'],
    [['0', '9'], 'to', 'In the rating dialog: choose the rating (1 then 0 for 10)'],
    [['Space'], '', 'In a flashcard review: show the answer; then → right, ← wrong'],
    [['←', '→'], 'and', 'In the calendar: the day before or after (↑ ↓ a week in the month)'],
    [['Enter'], '', 'In a dialog: save or confirm'],
    [['Esc'], '', 'Close the dialog or this list'],
    [['?'], '', 'Show this list'],
  ];
}

// The rows as a definition list.
export function shortcut_list(views) {
  return el('dl', { class: 'shortcut-list' }, shortcut_rows(views).map(([caps, joiner, what]) => el('div', { class: 'shortcut-row' },
    el('dt', {}, /** @type {string[]} */ (caps).map((c, i) => [i ? el('span', { class: 'muted', text: ` ${joiner} ` }) : null, key_cap(c)])),
    el('dd', { text: what }))));
}

export function shortcuts_overlay(ctx) {
  open_dialog({ title: 'Keyboard shortcuts', body: shortcut_list(ctx.views()), initial_focus: 'footer .btn' });
}

export function install_shortcuts(ctx) {
  document.getElementById('show-shortcuts')?.addEventListener('click', () => shortcuts_overlay(ctx));
  let pending_g = 0;
  document.addEventListener('keydown', (event) => {
    if (event.defaultPrevented || event.ctrlKey || event.metaKey || event.altKey) return;
    if (typing(event.target) || document.querySelector('dialog[open]')) return;
    const key = event.key;
    if (pending_g && Date.now() - pending_g < SEQUENCE_MS) {
      pending_g = 0;
      const keys = view_keys(ctx.views());
      const view = ctx.views().find((v) => keys.get(v.id) === key.toLowerCase());
      if (view) {
        event.preventDefault();
        ctx.go(view.id);
      }
      return;
    }
    pending_g = 0;
    if (key === 'g') {
      pending_g = Date.now();
      event.preventDefault();
    } else if (key === '?') {
      event.preventDefault();
      shortcuts_overlay(ctx);
    } else if (key === 'n') {
      event.preventDefault();
      ctx.go('topics', 'new-topic');
    } else if (key === '/') {
      event.preventDefault();
      const search = /** @type {HTMLInputElement | null} */ (document.querySelector('#view input[type="search"]'));
      if (search) search.focus();
      else ctx.go('topics', 'search');
    }
  });
}
