// Keeps keyboard focus in a sensible place when a view is drawn again or a dialog closes over a
// view that changed: the same control when it is there again, else a control of the item that
// took the place of the one that went (the next session or topic in the list), else the view's
// title. The last focused control of the view is remembered as the user moves. A row of a
// windowed list that is not drawn at the moment is drawn for it (virtual_list.js).

import { reveal_row } from './virtual_list.js';

const ITEM = '[data-session-id], [data-topic-id]';

let last = null;

export function track_focus() {
  document.addEventListener('focusin', () => {
    const memory = remember_focus();
    if (memory) last = memory;
  });
}

function lost() {
  const active = document.activeElement;
  return !active || active === document.body || active === document.documentElement || !active.isConnected;
}

// Puts focus back when it fell to the page body (its element left the page).
export function restore_lost_focus() {
  // Focus left on the body by the user (a click on no control) stays there.
  if (last && last.node.isConnected) return;
  if (lost() && !document.querySelector('dialog[open]')) restore_focus(last);
}

// What the focused element is, in terms that survive a redraw.
function remember_focus() {
  const node = /** @type {HTMLElement | null} */ (document.activeElement);
  if (!node || node === document.body || !document.getElementById('view')?.contains(node)) return null;
  const item = /** @type {HTMLElement | null} */ (node.closest(ITEM));
  return {
    node,
    id: node.id || null,
    label: node.getAttribute('aria-label') || node.textContent.trim(),
    item_key: item ? (item.dataset.sessionId ? `s:${item.dataset.sessionId}` : `t:${item.dataset.topicId}`) : null,
    item_index: item ? [...document.getElementById('view').querySelectorAll(ITEM)].indexOf(item) : -1,
  };
}

function item_of(root, key) {
  if (!key) return null;
  const [type, id] = [key.slice(0, 1), key.slice(2)];
  const attribute = type === 's' ? 'data-session-id' : 'data-topic-id';
  return root.querySelector(`[${attribute}="${CSS.escape(id)}"]`) || reveal_row(root, attribute, id);
}

/** @param {HTMLElement | null | undefined} node */
function focusable(node) {
  return node && typeof node.focus === 'function' && !node.closest('[hidden]') && !node.closest('[inert]');
}

/** @param {Element} item @returns {HTMLElement[]} */
function controls_of(item) {
  return [.../** @type {NodeListOf<HTMLElement>} */ (item.querySelectorAll('button, a[href], input, select, textarea'))].filter(focusable);
}

function restore_focus(memory) {
  const root = document.getElementById('view');
  if (!root) return;
  if (!memory) {
    /** @type {HTMLElement | null} */ (root.querySelector('.view-title'))?.focus();
    return;
  }
  if (memory.node.isConnected && focusable(memory.node)) {
    memory.node.focus();
    return;
  }
  let target = memory.id ? document.getElementById(memory.id) : null;
  const same_item = item_of(root, memory.item_key);
  if (!target && same_item) {
    target = controls_of(same_item).find((c) => (c.getAttribute('aria-label') || c.textContent.trim()) === memory.label) || null;
  }
  if (!target && memory.item_index >= 0) {
    // The item at the same place in the list or the nearest one after it (then before it) that
    // still offers an action: the next review after a rating, the next topic after a delete.
    const items = [...root.querySelectorAll(ITEM)];
    const start = Math.min(memory.item_index, items.length - 1);
    const order = [...items.slice(start), ...items.slice(0, start).reverse()];
    for (const item of order) {
      const controls = controls_of(item);
      if (controls.length) { target = controls[0]; break; }
    }
  }
  if (!target && !memory.item_key) {
    target = [.../** @type {NodeListOf<HTMLElement>} */ (root.querySelectorAll('button, a[href], input, select, textarea'))]
      .find((c) => (c.getAttribute('aria-label') || c.textContent.trim()) === memory.label) || null;
  }
  if (!focusable(target)) target = /** @type {HTMLElement | null} */ (root.querySelector('.view-title'));
  target?.focus({ preventScroll: false });
}
