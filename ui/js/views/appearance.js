// The Appearance section of Settings: light, dark, or as the system says. The choice belongs to
// the pages (js/theme.js keeps it in local storage) and applies at once; it is not part of the
// settings form, so it neither needs saving nor counts as an unsaved change.

import { el, unique_id } from '../dom.js';

const LABELS = { system: 'Same as the system', light: 'Light', dark: 'Dark' };

export function appearance_section() {
  const theme = window.quilletTheme;
  const name = unique_id('theme');
  const current = theme ? theme.choice() : 'system';
  const options = ['system', 'light', 'dark'].map((value) => {
    const id = `${name}-${value}`;
    return el('li', { class: 'theme-option' },
      el('input', {
        type: 'radio', name, id, value, checked: value === current,
        on: { change: () => theme?.set(value) },
      }),
      el('label', { htmlFor: id, text: LABELS[value] }));
  });
  return el('section', { class: 'settings-section appearance' },
    el('h2', { text: 'Appearance' }),
    el('fieldset', { class: 'theme-picks' },
      el('legend', { text: 'Theme' }),
      el('ul', { class: 'theme-options' }, options)),
    el('p', { class: 'muted small', text: 'Kept in this window’s browser storage; the plan is not affected.' }));
}
