// Modal dialogs on the native <dialog> element: focus moves into the dialog, Escape closes it,
// and focus returns where it was. The content sits in one form so Enter submits the main action.

import { el, append, unique_id } from './dom.js';
import { icon } from './icons.js';
import { with_busy, is_busy } from './busy.js';
import { ShownError } from './remote.js';
import { notify_error, release_notices } from './notice.js';
import { restore_lost_focus } from './focus.js';

// open_dialog({title, intro, body, submit: {label, run}, cancel_label, extra_actions, wide})
// submit.run(dialog) is awaited with the submit button busy; returning false keeps the dialog
// open (for example after a validation message). Resolves dialog.closed with the close value.
export function open_dialog(options) {
  const previous_focus = /** @type {HTMLElement | null} */ (document.activeElement);
  const title_id = unique_id('dialog-title');
  const intro_id = options.intro ? unique_id('dialog-intro') : null;
  let resolve_closed;
  const closed = new Promise((resolve) => { resolve_closed = resolve; });

  const body = el('div', { class: 'dialog-body' });
  append(body, [options.body]);

  const submit_button = options.submit ? el('button', {
    type: 'submit', class: ['btn', options.submit.danger ? 'btn-danger' : 'btn-primary'], text: options.submit.label,
  }) : null;

  const cancel_button = options.cancel_label === null ? null : el('button', {
    type: 'button', class: 'btn', text: options.cancel_label || (options.submit ? 'Cancel' : 'Close'),
    on: { click: () => handle.close(null) },
  });

  const extra = (options.extra_actions || []).map((action) => el('button', {
    type: 'button', class: ['btn', action.kind === 'danger' ? 'btn-danger' : null], text: action.label,
    on: { click: (event) => with_busy(event.currentTarget, () => run_safely(() => action.run(handle))) },
  }));

  const footer = el('footer', { class: 'dialog-footer' },
    el('div', { class: 'dialog-footer-left' }, extra),
    el('div', { class: 'dialog-footer-right' }, cancel_button, submit_button));

  const form = el('form', { class: 'dialog-form', novalidate: true },
    el('header', { class: 'dialog-header' },
      el('h2', { id: title_id, text: options.title }),
      el('button', {
        type: 'button', class: 'icon-btn', 'aria-label': 'Close dialog', title: 'Close',
        on: { click: () => handle.close(null) },
      }, icon('close'))),
    options.intro ? el('p', { class: 'dialog-intro', id: intro_id, text: options.intro }) : null,
    body,
    footer);

  const dialog = el('dialog', {
    class: ['dialog', options.wide ? 'dialog-wide' : null],
    'aria-labelledby': title_id,
    'aria-describedby': intro_id,
  }, form);

  form.addEventListener('submit', (event) => {
    event.preventDefault();
    if (!options.submit || is_busy(submit_button)) return;
    with_busy(submit_button, async () => {
      const keep_open = await run_safely(() => options.submit.run(handle));
      if (keep_open !== false && keep_open !== KEEP_OPEN_ON_ERROR) handle.close(keep_open ?? true);
    });
  });

  dialog.addEventListener('cancel', (event) => {
    event.preventDefault();
    if (!submit_button || !is_busy(submit_button)) handle.close(null);
  });

  const handle = {
    node: dialog,
    body,
    form,
    submit_button,
    closed,
    close(value) {
      if (!dialog.open) return;
      release_notices(dialog);
      dialog.close();
      dialog.remove();
      if (previous_focus && previous_focus.isConnected && typeof previous_focus.focus === 'function') {
        previous_focus.focus();
      } else {
        restore_lost_focus();
      }
      if (options.on_close) options.on_close(value);
      resolve_closed(value);
    },
    // Replaces the body, e.g. to show the outcome of the action in the same dialog.
    show_result(content, { done_label = 'Done' } = {}) {
      body.replaceChildren();
      append(body, [content]);
      if (submit_button) submit_button.remove();
      footer.querySelector('.dialog-footer-left').replaceChildren();
      if (cancel_button) {
        cancel_button.textContent = done_label;
        cancel_button.classList.add('btn-primary');
        cancel_button.focus();
      }
    },
  };

  document.body.append(dialog);
  dialog.showModal();
  const first = options.initial_focus ? dialog.querySelector(options.initial_focus)
    : body.querySelector('input:not([type=hidden]), select, textarea, button');
  if (first) first.focus();
  return handle;
}

const KEEP_OPEN_ON_ERROR = Symbol('keep-open');

// Failures already shown by api() keep the dialog open; anything else is shown here.
async function run_safely(fn) {
  try {
    return await fn();
  } catch (err) {
    if (!(err instanceof ShownError)) notify_error('Something went wrong.', [err?.message || String(err)]);
    return KEEP_OPEN_ON_ERROR;
  }
}

// Resolves true when the user confirms.
export async function confirm_dialog({ title, text, confirm_label = 'OK', cancel_label = undefined, danger = false }) {
  const handle = open_dialog({
    title,
    cancel_label,
    body: el('p', { text }),
    submit: { label: confirm_label, danger, run: () => true },
  });
  return (await handle.closed) === true;
}
