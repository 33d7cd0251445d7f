// Data: export everything to a file, import a file in place of all data, and the backups
// folder — the daily backups, copies made on request and the safety copies saved before each
// import — with a restore for each.

import { el, replace_children } from '../dom.js';
import { api } from '../remote.js';
import { watch_progress } from '../progress.js';
import { with_busy } from '../busy.js';
import { notify } from '../notice.js';
import { open_dialog } from '../dialog.js';
import { save_text_file } from '../download.js';
import { pretty_day, is_date_str } from '../dates.js';
import { view_header, loading_state, failed_state, button } from './common.js';

const KIND_LABELS = { daily: 'Daily backup', manual: 'Made on request', safety: 'Saved before an import' };

export function size_text(bytes) {
  const n = Number(bytes) || 0;
  if (n < 1024) return `${n} B`;
  if (n < 1024 * 1024) return `${(n / 1024).toFixed(n < 10 * 1024 ? 1 : 0)} KB`;
  return `${(n / (1024 * 1024)).toFixed(1)} MB`;
}

// "Thu 21 Jan 2027, 09:30", as dates read everywhere else.
function when_text(timestamp) {
  const [date, time] = String(timestamp || '').split('T');
  if (!date) return '';
  const day = is_date_str(date) ? `${pretty_day(date)} ${date.slice(0, 4)}` : date;
  return time ? `${day}, ${time.slice(0, 5)}` : day;
}

// Hands the export's text to the browser (or the window) as a file download under `name`.
export function save_file(name, text) {
  save_text_file(name, text, 'application/json');
}

function plural(n, word) {
  return `${n} ${word}${n === 1 ? '' : 's'}`;
}

function summary(result) {
  const skipped = Number(result.skipped) || 0;
  return el('div', { class: 'import-summary', role: 'status' },
    el('p', { text: `Restored ${plural(Number(result.topics) || 0, 'topic')} and ${plural(Number(result.sessions) || 0, 'session')}.` }),
    el('p', { text: skipped === 0 ? 'Nothing was skipped.'
      : skipped === 1 ? '1 entry could not be restored and was skipped.'
        : `${skipped} entries could not be restored and were skipped.` }),
    result.safety_copy ? el('p', { class: 'muted small' }, 'Your data from before is saved in ', el('code', { text: result.safety_copy }), '.') : null);
}

// Asks before anything is replaced; runs `work` with a progress line and shows its summary.
function replace_dialog({ title, source, folder, work, on_done }) {
  const bar = /** @type {HTMLProgressElement} */ (el('progress', { 'aria-label': 'Import progress' }));
  const note = el('span', { text: 'Importing… your current data stays as it is until this finishes.' });
  const progress = el('div', { class: 'import-progress', hidden: true, role: 'status' }, bar, note);
  const handle = open_dialog({
    title,
    body: [
      el('p', {}, 'All data in Quillet now — topics, sessions, exams, flashcards, fitness and settings — will be replaced by ',
        el('strong', { text: source }), '.'),
      el('p', { class: 'muted' }, 'A safety copy of your current data is saved first in ', el('code', { text: folder }),
        ', so this can be undone from the backup list.'),
      progress,
    ],
    submit: {
      label: 'Replace my data',
      danger: true,
      run: async (dialog) => {
        progress.hidden = false;
        // The import is one call; a second call reads how far it has come, so the bar fills.
        const stop = watch_progress('get_import_progress', bar, note,
          (done, total) => `Importing… ${done} of ${total} entries. Your current data stays as it is until this finishes.`);
        try {
          const result = await work();
          dialog.show_result(summary(result));
          on_done();
        } finally {
          stop();
          progress.hidden = true;
        }
        return false;
      },
    },
  });
  return handle;
}

export const data_view = {
  id: 'data',
  title: 'Data',
  icon: 'data',

  async show(root, ctx) {
    if (!root.querySelector('.data-page')) replace_children(root, loading_state('Loading your backups…'));
    let listing;
    try {
      listing = await api('list_backups');
    } catch {
      replace_children(root, failed_state('the backups', () => ctx.reload()));
      return;
    }
    const folder = listing.folder || 'the backups folder';

    const export_button = button('Export to a file…', { icon_name: 'data', kind: 'primary', on_click: (event) => with_busy(event.currentTarget, async () => {
      const file = await api('export_file');
      save_file(file.name, file.text);
      notify(`Exported to ${file.name}.`, { kind: 'success' });
    }) });

    const picker = el('input', { type: 'file', accept: '.json,application/json', hidden: true, id: 'import-file', 'aria-label': 'File to import' });
    picker.addEventListener('change', async () => {
      const file = picker.files && picker.files[0];
      picker.value = '';
      if (!file) return;
      const text = await file.text();
      replace_dialog({
        title: 'Import this file?', source: file.name, folder,
        work: () => api('import_data', text),
        on_done: () => ctx.reload(),
      });
    });
    const import_button = button('Import from a file…', { on_click: () => picker.click() });

    const backup_button = button('Back up now', { on_click: (event) => with_busy(event.currentTarget, async () => {
      const made = await api('backup_now');
      notify(`Saved ${made.name}.`, { kind: 'success' });
      await ctx.reload();
    }) });

    const rows = (listing.files || []).map((f) => el('tr', { dataset: { name: f.name } },
      el('td', {}, el('span', { class: 'backup-kind', text: KIND_LABELS[f.kind] || f.kind }), el('br'), el('span', { class: 'muted small', text: f.name })),
      el('td', { text: when_text(f.modified) }),
      el('td', { class: 'num', text: size_text(f.size) }),
      el('td', {}, button('Restore', { small: true, aria_label: `Restore ${f.name}`, on_click: () => replace_dialog({
        title: 'Restore this backup?', source: `the backup ${f.name}`, folder,
        work: () => api('restore_backup', f.name),
        on_done: () => ctx.reload(),
      }) }))));

    replace_children(root, el('div', { class: 'data-page' },
      view_header('Data', 'Take your data with you, bring it back, and keep copies.'),
      el('section', { class: 'settings-section' },
        el('h2', { text: 'Export and import' }),
        el('p', { class: 'muted', text: 'An export is one JSON file with everything: topics, sessions, exams, flashcards, fitness and settings. Importing a file replaces all data with its contents.' }),
        el('div', { class: 'data-actions' }, export_button, import_button, picker)),
      el('section', { class: 'settings-section' },
        el('h2', { text: 'Backups' }),
        el('p', { class: 'muted' }, 'Quillet saves a backup each day it starts and keeps the last seven, in ', el('code', { text: folder }), '.'),
        rows.length
          ? el('table', { class: 'data-table backup-list' },
            el('thead', {}, el('tr', {}, el('th', { text: 'Backup' }), el('th', { text: 'Saved' }), el('th', { class: 'num', text: 'Size' }), el('th', {}, el('span', { class: 'visually-hidden', text: 'Actions' })))),
            el('tbody', {}, rows))
          : el('p', { class: 'empty-note', text: 'No backups yet.' }),
        el('div', { class: 'data-actions' }, backup_button))));
  },
};
