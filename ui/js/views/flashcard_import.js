// The import of cards from a table: a file or pasted text, previewed by the backend as it is
// (columns, the mapping of question, answer, subject and topic, the first rows, duplicates and
// bad lines), then imported all at once. A file is read as bytes and checked for UTF-8 here, so
// that a file in another encoding is refused with its line instead of arriving garbled.

import { el, replace_children } from '../dom.js';
import { api } from '../remote.js';
import { watch_progress } from '../progress.js';
import { notify } from '../notice.js';
import { open_dialog } from '../dialog.js';
import { field } from '../forms.js';

const MAX_BYTES = 50 * 1024 * 1024;

/**
 * The text of a file's bytes, or the refusal naming the first line that is not UTF-8.
 * @param {ArrayBuffer} buffer
 * @returns {{ text: string } | { error: string }}
 */
export function decode_utf8(buffer) {
  const bytes = new Uint8Array(buffer);
  try {
    return { text: new TextDecoder('utf-8', { fatal: true }).decode(bytes) };
  } catch {
    const strict = new TextDecoder('utf-8', { fatal: true });
    let line = 1;
    let start = 0;
    for (let i = 0; i <= bytes.length; i += 1) {
      if (i === bytes.length || bytes[i] === 0x0a) {
        try {
          strict.decode(bytes.subarray(start, i));
        } catch {
          return { error: `Line ${line}: the file is not UTF-8; save it as UTF-8 and try again` };
        }
        line += 1;
        start = i + 1;
      }
    }
    return { error: 'The file is not UTF-8; save it as UTF-8 and try again' };
  }
}

function select_of(options, value) {
  return el('select', {}, options.map(([v, label]) => el('option', { value: v, text: label, selected: v === value })));
}

const FIELDS = [['question', 'Question'], ['answer', 'Answer'], ['subject', 'Subject'], ['topic', 'Topic (by name)']];

export function import_dialog(on_done) {
  const file = el('input', { type: 'file', accept: '.csv,.tsv,.txt,text/csv,text/plain,text/tab-separated-values' });
  const pasted = el('textarea', { rows: 5, placeholder: 'question,answer\nWhat is 2+2?,4', spellcheck: 'false' });
  const separator = select_of([['', 'Find it'], [',', 'Comma'], [';', 'Semicolon'], ['tab', 'Tab'], ['|', 'Bar']], '');
  const header = select_of([['', 'Find it'], ['yes', 'Yes'], ['no', 'No']], '');
  const duplicates = el('input', { type: 'checkbox', id: 'import-duplicates' });
  const reverse = el('input', { type: 'checkbox', id: 'import-reverse' });
  const preview = el('section', { class: 'import-preview', 'aria-live': 'polite' });
  /** @type {Record<string, number | null> | null} */
  let mapping = null;
  let text = '';
  let file_error = null;
  let last = null;

  const options = () => {
    const o = { include_duplicates: duplicates.checked, reverse: reverse.checked };
    if (separator.value) o.separator = separator.value;
    if (header.value) o.header = header.value === 'yes';
    if (mapping) o.columns = mapping;
    return o;
  };

  const show = (p) => {
    last = p;
    if (file_error) {
      replace_children(preview, el('p', { class: 'field-error import-error', text: file_error }));
      return;
    }
    if (!p) {
      replace_children(preview, el('p', { class: 'muted', text: 'Choose a file or paste the cards to see how they will come in.' }));
      return;
    }
    const errors = p.errors.length
      ? el('div', { class: 'import-errors' },
        el('p', { class: 'field-error import-error', text: p.errors[0].text }),
        p.errors.length > 1 ? el('ul', { class: 'small' }, p.errors.slice(1, 6).map((e) => el('li', { text: e.text }))) : null)
      : null;
    const columns = p.columns.map((name, i) => [String(i), name]);
    const mappers = columns.length ? el('div', { class: 'import-mapping field-row' }, FIELDS.map(([key, label]) => {
      const chosen = p.mapping[key];
      const control = select_of([['', key === 'question' || key === 'answer' ? 'Choose…' : 'None'], ...columns], chosen === null ? '' : String(chosen));
      control.addEventListener('change', () => {
        mapping = { ...p.mapping };
        for (const [k] of FIELDS) {
          const c = /** @type {HTMLSelectElement} */ (preview.querySelector(`select[data-field="${k}"]`));
          mapping[k] = c && c.value !== '' ? Number(c.value) : null;
        }
        refresh();
      });
      control.dataset.field = key;
      return field({ label, control }).node;
    })) : null;
    const sample = p.sample.length ? el('table', { class: 'import-sample' },
      el('thead', {}, el('tr', {}, ['Line', 'Question', 'Answer', 'Subject', 'Topic'].map((h) => el('th', { scope: 'col', text: h })))),
      el('tbody', {}, p.sample.map((c) => el('tr', { class: c.duplicate ? 'is-duplicate' : null },
        el('td', { text: String(c.line) }), el('td', { text: c.question }), el('td', { text: c.answer }),
        el('td', { text: c.subject }), el('td', { text: c.topic ? (c.topic_id ? c.topic : `${c.topic} (no such topic)`) : '' }))))) : null;
    const new_count = p.rows - (duplicates.checked ? 0 : p.duplicates.length);
    replace_children(preview,
      errors,
      mappers,
      el('p', { class: 'import-counts' },
        `${p.rows} ${p.rows === 1 ? 'card' : 'cards'} in the text`,
        p.duplicates.length ? ` · ${p.duplicates.length} already there (same question and subject)${duplicates.checked ? ', imported anyway' : ', skipped'}` : '',
        p.errors.length ? '' : ` · ${new_count} to add`),
      sample);
  };

  let timer = null;
  let asked = 0;
  const refresh = () => {
    clearTimeout(timer);
    timer = setTimeout(async () => {
      if (file_error || !text.trim()) { show(null); return; }
      const ask = ++asked;
      const p = await api('preview_flashcard_import', text, options());
      if (ask === asked) show(p);
    }, 150);
  };

  file.addEventListener('change', async () => {
    const chosen = file.files?.[0];
    file_error = null;
    mapping = null;
    if (!chosen) { text = pasted.value; refresh(); return; }
    if (chosen.size > MAX_BYTES) {
      file_error = 'The file is over 50 MB; split it into smaller files.';
      show(null);
      return;
    }
    const decoded = decode_utf8(await chosen.arrayBuffer());
    if ('error' in decoded) {
      file_error = decoded.error;
      show(null);
      return;
    }
    text = decoded.text;
    pasted.value = '';
    refresh();
  });
  pasted.addEventListener('input', () => {
    file_error = null;
    mapping = null;
    file.value = '';
    text = pasted.value;
    refresh();
  });
  for (const control of [separator, header]) control.addEventListener('change', () => { mapping = null; refresh(); });
  for (const control of [duplicates, reverse]) control.addEventListener('change', () => { if (last) show(last); });

  show(null);
  open_dialog({
    title: 'Import cards',
    intro: 'A CSV or tab-separated file, with or without a header row, or the plain-text export of a card app.',
    wide: true,
    body: [
      field({ label: 'File', control: file }).node,
      field({ label: 'Or paste the cards', control: pasted, wide: true }).node,
      el('div', { class: 'field-row' }, field({ label: 'Separator', control: separator }).node, field({ label: 'First row names the columns', control: header }).node),
      el('p', { class: 'check-row' }, duplicates, el('label', { htmlFor: 'import-duplicates', text: 'Import duplicates too' })),
      el('p', { class: 'check-row' }, reverse, el('label', { htmlFor: 'import-reverse', text: 'Also ask each card the other way round' })),
      preview,
    ],
    submit: {
      label: 'Import cards',
      run: async () => {
        if (file_error) return false;
        if (!text.trim()) {
          show(null);
          return false;
        }
        // The import is one call; a second call reads how far it has come, so the bar fills.
        const bar = /** @type {HTMLProgressElement} */ (el('progress', { 'aria-label': 'Import progress' }));
        const note = el('span', { text: 'Importing…' });
        replace_children(preview, el('div', { class: 'import-progress', role: 'status' }, bar, note));
        const stop = watch_progress('get_flashcard_import_progress', bar, note, (done, total) => `Importing… ${done} of ${total} rows.`);
        let result;
        try {
          result = await api('import_flashcards', text, options());
        } catch (error) {
          // A refusal (its line) stays in the dialog beside the notice; nothing was written.
          replace_children(preview, el('p', { class: 'field-error import-error', text: error instanceof Error ? error.message : String(error) }));
          return false;
        } finally {
          stop();
        }
        const skipped = result.skipped_duplicates ? `, ${result.skipped_duplicates} ${result.skipped_duplicates === 1 ? 'duplicate' : 'duplicates'} skipped` : '';
        notify(`Imported ${result.added} ${result.added === 1 ? 'card' : 'cards'}${skipped}.`, { kind: 'success' });
        on_done();
        return true;
      },
    },
  });
}
