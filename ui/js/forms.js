// Labelled form fields with an inline message that says what is wrong.

import { el, unique_id } from './dom.js';

// field({label, control, hint}) -> {node, control, set_error(text|null)}.
export function field({ label, control, hint = null, wide = false, inline = false }) {
  const id = control.id || unique_id('field');
  control.id = id;
  const hint_id = hint ? `${id}-hint` : null;
  const error_id = `${id}-error`;
  const error = el('p', { class: 'field-error', id: error_id, hidden: true });
  const described = [hint_id, error_id].filter(Boolean).join(' ');
  control.setAttribute('aria-describedby', described);
  const node = el('div', { class: ['field', wide ? 'field-wide' : null, inline ? 'field-inline' : null] },
    el('label', { htmlFor: id, text: label }),
    control,
    hint ? el('p', { class: 'field-hint', id: hint_id, text: hint }) : null,
    error);
  return {
    node,
    control,
    set_error(text) {
      if (text) {
        error.textContent = text;
        error.hidden = false;
        control.setAttribute('aria-invalid', 'true');
      } else {
        error.textContent = '';
        error.hidden = true;
        control.removeAttribute('aria-invalid');
      }
    },
  };
}

// Parses a whole number in [min, max]; returns {value} or {error}.
export function whole_in_range(text, min, max, what) {
  const t = String(text ?? '').trim();
  if (t === '') return { error: `Enter ${what}.` };
  if (!/^-?\d+$/.test(t)) return { error: `${capital(what)} must be a whole number.` };
  const value = Number(t);
  if (value < min || value > max) return { error: `${capital(what)} must be between ${min} and ${max}.` };
  return { value };
}

export function capital(text) {
  return text.charAt(0).toUpperCase() + text.slice(1);
}

// Validates fields in order; focuses the first invalid one. checks: [[field, error or null]].
export function report_errors(checks) {
  let first = null;
  for (const [f, error] of checks) {
    f.set_error(error);
    if (error && !first) first = f;
  }
  if (first) first.control.focus();
  return first === null;
}
