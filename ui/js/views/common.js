// Pieces shared by the views: headings, loading and failure states, status badges.

import { el } from '../dom.js';
import { icon } from '../icons.js';
import { status_info, reason_info } from '../labels.js';
import { is_stopped, is_refused } from '../remote.js';

export function view_header(title, subtitle, ...actions) {
  return el('header', { class: 'view-header' },
    el('div', { class: 'view-heading' },
      el('h1', { text: title, tabindex: '-1', class: 'view-title' }),
      subtitle ? el('p', { class: 'view-subtitle', text: subtitle }) : null),
    el('div', { class: 'view-actions' }, actions));
}

export function loading_state(text = 'Loading…') {
  return el('div', { class: 'loading-state', role: 'status' }, el('span', { class: 'spinner', 'aria-hidden': 'true' }), text);
}

// Shown when the data of a view could not be read: the banner says why when Quillet stopped or
// refused the page, else the notice already did.
export function failed_state(what, retry) {
  const reason = is_refused() ? 'The banner above says which address to open.'
    : is_stopped() ? 'Quillet is not running. Start it again; this page comes back by itself.'
      : 'The reason is in the notice. Check it, then try again.';
  return el('div', { class: 'empty-state failed-state', role: 'alert' },
    icon('alert', null, 'empty-icon'),
    el('h2', { text: `Could not load ${what}` }),
    el('p', { text: reason }),
    el('button', { type: 'button', class: 'btn btn-primary', text: 'Try again', on: { click: retry } }));
}

export function empty_state(icon_name, title, text, ...actions) {
  return el('div', { class: 'empty-state' },
    icon(icon_name, null, 'empty-icon'),
    el('h2', { text: title }),
    text ? el('p', { text }) : null,
    actions.length ? el('div', { class: 'empty-actions' }, actions) : null);
}

// A status badge that reads the same without colour: icon plus word.
export function status_badge(status) {
  const info = status_info(status);
  return el('span', { class: ['badge', `badge-${status || 'scheduled'}`] },
    info.icon ? icon(info.icon) : null, info.label);
}

export function reason_badge(reason) {
  const info = reason_info(reason);
  if (!info) return null;
  return el('span', { class: ['badge', 'badge-reason', `reason-${reason}`] }, icon(info.icon), info.label);
}

/**
 * A button with an optional icon before its label.
 * @param {string | null} label shown text; null for an icon-only button (give it aria_label)
 * @param {{ icon_name?: string | null, kind?: string | null, small?: boolean,
 *           on_click?: (event: MouseEvent) => void, title?: string | null, aria_label?: string | null }} [options]
 */
export function button(label, { icon_name = null, kind = null, small = false, on_click, title = null, aria_label = null } = {}) {
  return el('button', {
    type: 'button',
    class: ['btn', kind ? `btn-${kind}` : null, small ? 'btn-small' : null],
    title,
    'aria-label': aria_label,
    on: { click: on_click },
  }, icon_name ? icon(icon_name) : null, label ? el('span', { text: label }) : null);
}
