// Topics: every topic with its memory figures (level, stability, current recall), priority and
// exam pressure; add, edit, delete with undo, subject colours and each topic's history.

import { el, replace_children } from '../dom.js';
import { api } from '../remote.js';
import { with_busy } from '../busy.js';
import { icon } from '../icons.js';
import { notify } from '../notice.js';
import { open_dialog, confirm_dialog } from '../dialog.js';
import { field, report_errors, whole_in_range } from '../forms.js';
import { color_map, is_color, FALLBACK_COLOR } from '../subjects.js';
import { pretty_day, relative_day, today_str } from '../dates.js';
import { PRIORITY_WORDS, LEVEL_HINTS, minutes_label, rating_band } from '../labels.js';
import { virtual_list } from '../virtual_list.js';
import { view_header, loading_state, failed_state, empty_state, status_badge, reason_badge, button } from './common.js';

// Keys that get_topics adds to a stored topic; they are not columns and are left out on restore.

const state = { filter: '', subject: '', priority: '', sort: { key: null, dir: 1 }, selected: new Set() };

// The sortable columns; `value` gives the sort key of a topic (null sorts last).
const COLUMNS = [
  { key: 'name', label: 'Topic', value: (t) => t.name.toLowerCase() },
  { key: 'subject', label: 'Subject', value: (t) => String(t.subject || '').toLowerCase() },
  { key: 'priority', label: 'Priority', value: (t) => Number(t.priority) },
  { key: 'stability', label: 'Level · stability', value: (t) => (t.stability === null || t.stability === undefined ? null : Number(t.stability)) },
  { key: 'retention', label: 'Recall now', title: 'Predicted chance of recalling it today', value: (t) => (t.retention === null || t.retention === undefined ? null : Number(t.retention)) },
  { key: 'session', label: 'Session', value: (t, settings) => Number(t.session_duration) || Number(settings.default_session_duration) || 25 },
  { key: 'last_review', label: 'Last review', class: 'col-last', value: (t) => t.last_review_date || null },
];

// Topics in the order of the chosen column (stable: equal keys keep the stored order, which is
// priority then name); topics without a value come last either way.
export function sort_topics(topics, sort, settings = {}) {
  const column = COLUMNS.find((c) => c.key === sort.key);
  if (!column) return topics;
  const keyed = topics.map((t, i) => ({ t, i, v: column.value(t, settings) }));
  keyed.sort((a, b) => {
    if (a.v === null && b.v === null) return a.i - b.i;
    if (a.v === null) return 1;
    if (b.v === null) return -1;
    const order = a.v < b.v ? -1 : a.v > b.v ? 1 : 0;
    return order * sort.dir || a.i - b.i;
  });
  return keyed.map((k) => k.t);
}

function subjects_of(topics, settings) {
  const colors = color_map(settings);
  const names = new Set(Object.keys(colors));
  for (const t of topics) names.add(t.subject);
  return [...names].sort((a, b) => a.localeCompare(b)).map((name) => ({
    name,
    color: is_color(colors[name]) ? colors[name] : (topics.find((t) => t.subject === name)?.color || FALLBACK_COLOR),
    count: topics.filter((t) => t.subject === name).length,
  }));
}

// Another topic of the same name and subject (letter case and outer spaces aside), or null.
export function same_topic(topics, name, subject, except_id = null) {
  const key = (text) => String(text ?? '').trim().toLowerCase();
  return topics.find((t) => t.id !== except_id && key(t.name) === key(name) && key(t.subject) === key(subject)) || null;
}

function topic_form(topic, subjects, settings, on_change, topics = []) {
  const editing = Boolean(topic);
  const default_minutes = Number(settings.default_session_duration) || 25;
  const name = el('input', { type: 'text', value: topic?.name ?? '', maxlength: 200, autocomplete: 'off' });
  const subject = el('input', { type: 'text', value: topic?.subject ?? (subjects.length === 1 ? subjects[0].name : ''), maxlength: 100, list: 'subject-options', autocomplete: 'off', placeholder: 'e.g. Biology' });
  const subject_list = el('datalist', { id: 'subject-options' }, subjects.map((s) => el('option', { value: s.name })));
  const priority = el('select', {},
    [1, 2, 3, 4, 5].map((p) => el('option', { value: String(p), text: `${p} — ${PRIORITY_WORDS[p]}`, selected: Number(topic?.priority ?? 3) === p })));
  const duration = el('input', {
    type: 'number', min: 5, max: 240, step: 5, inputmode: 'numeric',
    value: topic?.session_duration ? String(topic.session_duration) : '', placeholder: String(default_minutes),
  });
  const description = el('textarea', { rows: 3, maxlength: 2000, text: topic?.description ?? '' });
  const f = {
    name: field({ label: 'Name', control: name, wide: true }),
    subject: field({ label: 'Subject', control: subject, hint: 'Topics of one subject share a colour.' }),
    priority: field({ label: 'Priority', control: priority, hint: '1 is studied first when days are full; 5 gives way to everything else.' }),
    duration: field({ label: 'Session length (minutes)', control: duration, hint: `Leave empty to use your default of ${default_minutes} minutes.` }),
    description: field({ label: 'Description (optional)', control: description, wide: true }),
  };
  open_dialog({
    title: editing ? `Edit “${topic.name}”` : 'Add a topic',
    intro: editing ? null : 'Quillet plans the first review of a new topic straight away.',
    body: [f.name.node, el('div', { class: 'field-row' }, f.subject.node, f.priority.node), f.duration.node, f.description.node, subject_list],
    submit: {
      label: editing ? 'Save changes' : 'Add topic',
      run: async () => {
        const n = name.value.trim();
        const s = subject.value.trim();
        const d = duration.value.trim();
        const d_check = d === '' ? { value: null } : whole_in_range(d, 5, 240, 'the session length');
        const ok = report_errors([
          [f.name, n ? null : 'Give the topic a name.'],
          [f.subject, s ? null : 'Say which subject it belongs to.'],
          [f.duration, d_check.error || null],
        ]);
        if (!ok) return false;
        const twin = same_topic(topics, n, s, topic?.id ?? null);
        const renamed = !editing || n !== topic.name || s !== topic.subject;
        if (twin && renamed && !(await confirm_dialog({
          title: `“${twin.name}” is there already`,
          text: `You already have a topic “${twin.name}” in ${twin.subject || 'the empty subject'}. Two topics of one name are planned and reviewed apart. ${editing ? 'Save it under this name' : 'Add a second one'} anyway?`,
          confirm_label: editing ? 'Save anyway' : 'Add it anyway',
          cancel_label: 'Go back',
        }))) return false;
        const data = { name: n, subject: s, priority: Number(priority.value), description: description.value.trim(), session_duration: d_check.value };
        if (editing) {
          // Only changed keys are sent, so an unchanged priority or length starts no rebuild.
          const changes = {};
          for (const [key, value] of Object.entries(data)) {
            const before = key === 'session_duration' ? (topic[key] || null) : topic[key];
            if (before !== value) changes[key] = value;
          }
          if (!Object.keys(changes).length) return true;
          await api('update_topic', topic.id, changes);
          notify(`Saved “${n}”.${'priority' in changes || 'session_duration' in changes ? ' The plan was rebuilt.' : ''}`, { kind: 'success' });
        } else {
          if (data.session_duration === null) delete data.session_duration;
          await api('add_topic', data);
          notify(`Added “${n}”. Its first reviews are planned.`, { kind: 'success' });
        }
        on_change();
        return true;
      },
    },
  });
}

// Deleting answers the topic and its sessions as they were stored; undo puts them back.
async function delete_with_undo(topic, on_change) {
  const deleted = await api('delete_topic', topic.id);
  const sessions = deleted.sessions || [];
  notify(`Deleted “${topic.name}” and its ${sessions.length === 1 ? 'session' : `${sessions.length} sessions`}.`, {
    timeout: 15000,
    action: {
      label: 'Undo',
      run: async () => {
        await api('restore_topic', deleted.topic, sessions);
        notify(`Restored “${topic.name}” with its history.`, { kind: 'success' });
        on_change();
      },
    },
  });
  on_change();
}

async function history_dialog(topic) {
  const body = el('div', { class: 'history' }, loading_state('Loading the history…'));
  open_dialog({ title: `History of “${topic.name}”`, body, wide: true });
  let sessions;
  try {
    sessions = await api('get_topic_sessions', topic.id);
  } catch {
    replace_children(body, el('p', { class: 'muted', text: 'The history could not be loaded.' }));
    return;
  }
  if (!sessions.length) {
    replace_children(body, el('p', { class: 'muted', text: 'No sessions yet.' }));
    return;
  }
  const count = (status) => sessions.filter((s) => s.status === status).length;
  const today = today_str();
  replace_children(body,
    el('p', { class: 'history-summary', text: `${count('completed')} completed · ${count('scheduled')} planned · ${count('skipped')} skipped · ${count('missed')} missed` }),
    el('table', { class: 'data-table' },
      el('thead', {}, el('tr', {}, ['Day', 'State', 'Length', 'Rating', 'Notes'].map((h) => el('th', { scope: 'col', text: h })))),
      el('tbody', {}, sessions.map((s) => el('tr', {},
        el('td', {}, el('span', { text: pretty_day(s.scheduled_date) }), el('span', { class: 'muted small', text: ` ${relative_day(s.scheduled_date, today)}` })),
        el('td', {}, status_badge(s.status), reason_badge(s.reschedule_reason)),
        el('td', { text: minutes_label(s.scheduled_duration) }),
        el('td', { text: s.rating === null || s.rating === undefined ? '—' : `${s.rating} · ${rating_band(s.rating).word}` }),
        el('td', { class: 'notes-cell', text: s.notes || '' }))))));
}

// Changes one column of several topics; one undo puts every old value back.
async function bulk_update(chosen, key, value, describe, on_change) {
  const changed = chosen.filter((t) => t[key] !== value);
  const before = changed.map((t) => [t.id, t[key]]);
  for (const t of changed) await api('update_topic', t.id, { [key]: value });
  state.selected.clear();
  notify(describe(changed.length), {
    kind: 'success', timeout: 15000,
    action: {
      label: 'Undo',
      run: async () => {
        for (const [id, old] of before) await api('update_topic', id, { [key]: old });
        notify(`The ${changed.length === 1 ? 'topic is' : `${changed.length} topics are`} back as before.`, { kind: 'success' });
        on_change();
      },
    },
  });
  on_change();
}

function bulk_subject_dialog(chosen, subjects, on_change) {
  const input = el('input', { type: 'text', maxlength: 100, list: 'bulk-subject-options', autocomplete: 'off', value: chosen[0]?.subject ?? '' });
  const f = field({ label: 'Subject', control: input });
  open_dialog({
    title: `Subject of ${chosen.length} topic${chosen.length === 1 ? '' : 's'}`,
    body: [f.node, el('datalist', { id: 'bulk-subject-options' }, subjects.map((x) => el('option', { value: x.name })))],
    submit: {
      label: 'Change subject',
      run: async () => {
        const value = input.value.trim();
        if (!report_errors([[f, value ? null : 'Say which subject they belong to.']])) return false;
        await bulk_update(chosen, 'subject', value, (n) => `Moved ${n} topic${n === 1 ? '' : 's'} to ${value}.`, on_change);
        return true;
      },
    },
  });
}

function bulk_priority_dialog(chosen, on_change) {
  const select = el('select', {}, [1, 2, 3, 4, 5].map((p) => el('option', { value: String(p), text: `${p} — ${PRIORITY_WORDS[p]}`, selected: Number(chosen[0]?.priority) === p })));
  const f = field({ label: 'Priority', control: select, hint: 'Changing priorities rebuilds the plan.' });
  open_dialog({
    title: `Priority of ${chosen.length} topic${chosen.length === 1 ? '' : 's'}`,
    body: f.node,
    submit: {
      label: 'Change priority',
      run: async () => {
        const value = Number(select.value);
        await bulk_update(chosen, 'priority', value, (n) => `Set ${n} topic${n === 1 ? '' : 's'} to priority ${value} (${PRIORITY_WORDS[value]}). The plan was rebuilt.`, on_change);
        return true;
      },
    },
  });
}

// Deletes several topics; one undo brings all of them back with their histories.
async function bulk_delete(chosen, on_change) {
  const deleted = [];
  try {
    for (const t of chosen) deleted.push({ name: t.name, ...(await api('delete_topic', t.id)) });
  } finally {
    state.selected.clear();
    if (deleted.length) {
      notify(`Deleted ${deleted.length} topic${deleted.length === 1 ? '' : 's'}: ${deleted.map((d) => d.name).join(', ')}.`, {
        timeout: 20000,
        action: {
          label: 'Undo',
          run: async () => {
            for (const d of deleted) await api('restore_topic', d.topic, d.sessions || []);
            notify(`Restored ${deleted.length} topic${deleted.length === 1 ? '' : 's'} with ${deleted.length === 1 ? 'its' : 'their'} history.`, { kind: 'success' });
            on_change();
          },
        },
      });
    }
    on_change();
  }
}

function level_cell(topic) {
  const tier = Number(topic.level_tier) || 0;
  const has_stability = topic.stability !== null && topic.stability !== undefined;
  return el('td', { class: 'level-cell', title: LEVEL_HINTS[topic.level] || '' },
    el('span', { class: 'level-name' }, topic.level || 'New',
      has_stability ? el('span', { class: 'muted', text: ` · ${topic.stability} d`, title: 'Stability in days' }) : null),
    el('span', { class: 'tier-dots', role: 'img', 'aria-label': `tier ${tier} of 5` },
      [1, 2, 3, 4, 5].map((i) => el('span', { class: ['tier-dot', i <= tier ? 'on' : null] }))));
}

function recall_cell(topic) {
  if (topic.retention === null || topic.retention === undefined) {
    return el('td', { class: 'muted', title: 'Not reviewed yet', text: '—' });
  }
  const r = Number(topic.retention);
  return el('td', { class: 'recall-cell' },
    el('span', { text: `${r} %` }),
    el('span', { class: 'mini-track', 'aria-hidden': 'true' },
      el('span', { class: ['mini-fill', r < 70 ? 'low' : r < 85 ? 'mid' : 'high'], style: { width: `${Math.max(0, Math.min(100, r))}%` } })));
}

export const topics_view = {
  id: 'topics',
  title: 'Topics',
  icon: 'topics',

  async show(root, ctx) {
    if (!root.querySelector('.topics-table, .empty-state')) replace_children(root, loading_state('Loading your topics…'));
    let topics; let settings;
    try {
      [topics, settings] = await Promise.all([api('get_topics'), api('get_settings')]);
    } catch {
      replace_children(root, failed_state('your topics', () => ctx.reload()));
      return;
    }
    const reload = () => ctx.reload();
    const subjects = subjects_of(topics, settings);
    const add = button('Add topic', { icon_name: 'plus', kind: 'primary', on_click: () => topic_form(null, subjects, settings, reload, topics) });
    const header = view_header('Topics',
      topics.length ? `${topics.length} topic${topics.length === 1 ? '' : 's'} in ${subjects.filter((s) => s.count).length} subject${subjects.filter((s) => s.count).length === 1 ? '' : 's'}` : 'What you study',
      add);

    if (!topics.length) {
      replace_children(root, header, empty_state('topics', 'No topics yet',
        'A topic is one thing you want to remember — a chapter, a set of formulas, a list of words. Add one and Quillet plans its reviews.',
        button('Add your first topic', { icon_name: 'plus', kind: 'primary', on_click: () => topic_form(null, subjects, settings, reload, topics) })));
      if (ctx.take('new-topic')) topic_form(null, subjects, settings, reload, topics);
      return;
    }

    const subject_bar = el('section', { class: 'subject-bar', 'aria-label': 'Subject colours' },
      el('h2', { class: 'section-label', text: 'Subjects' }),
      el('ul', { class: 'subject-list' }, subjects.map((s) => el('li', { class: 'subject-item' },
        el('input', {
          type: 'color', value: s.color, class: 'color-input', 'aria-label': `Colour of ${s.name || 'the empty subject'}`, title: 'Change the colour',
          on: {
            change: async (event) => {
              const input = event.currentTarget;
              try {
                await with_busy(input, () => api('update_subject_color', s.name, input.value));
                notify(`${s.name || 'The empty subject'} is now shown in its new colour.`, { kind: 'success' });
                reload();
              } catch {
                input.value = s.color;
              }
            },
          },
        }),
        el('span', { class: 'subject-name', text: s.name || '(no subject)' }),
        el('span', { class: 'muted small', text: String(s.count) })))));

    const filter = el('input', {
      type: 'search', class: 'filter-input', placeholder: 'Filter by name or subject', 'aria-label': 'Filter topics', value: state.filter,
    });
    const subject_filter = el('select', { class: 'filter-select', 'aria-label': 'Filter by subject' },
      el('option', { value: '', text: 'All subjects' }),
      subjects.filter((x) => x.count).map((x) => el('option', { value: x.name, text: x.name || '(no subject)', selected: state.subject === x.name })));
    const priority_filter = el('select', { class: 'filter-select', 'aria-label': 'Filter by priority' },
      el('option', { value: '', text: 'All priorities' }),
      [1, 2, 3, 4, 5].map((p) => el('option', { value: String(p), text: `${p} · ${PRIORITY_WORDS[p]}`, selected: state.priority === String(p) })));
    const known = new Set(topics.map((t) => t.id));
    for (const id of [...state.selected]) if (!known.has(id)) state.selected.delete(id);

    const tbody = el('tbody');
    const head_row = el('tr');
    const select_all = el('input', { type: 'checkbox', 'aria-label': 'Select all shown topics' });
    const bulk = el('div', { class: 'bulk-bar', role: 'region', 'aria-label': 'Selected topics' });
    let shown = [];

    const matches = (t) => {
      const q = state.filter.trim().toLowerCase();
      return (!q || t.name.toLowerCase().includes(q) || String(t.subject).toLowerCase().includes(q)
        || String(t.description || '').toLowerCase().includes(q))
        && (!state.subject || t.subject === state.subject)
        && (!state.priority || String(t.priority) === state.priority);
    };

    const render_bulk = () => {
      const chosen = topics.filter((t) => state.selected.has(t.id));
      bulk.hidden = chosen.length === 0;
      const all_shown = shown.length > 0 && shown.every((t) => state.selected.has(t.id));
      select_all.checked = all_shown;
      select_all.indeterminate = !all_shown && shown.some((t) => state.selected.has(t.id));
      if (!chosen.length) return replace_children(bulk);
      replace_children(bulk,
        el('p', { class: 'bulk-count', text: `${chosen.length} topic${chosen.length === 1 ? '' : 's'} selected` }),
        button('Change subject…', { small: true, on_click: () => bulk_subject_dialog(chosen, subjects, reload) }),
        button('Change priority…', { small: true, on_click: () => bulk_priority_dialog(chosen, reload) }),
        button('Delete', { small: true, kind: 'danger', icon_name: 'trash', on_click: (event) => with_busy(event.currentTarget, () => bulk_delete(chosen, reload)) }),
        button('Clear selection', { small: true, on_click: () => { state.selected.clear(); render_rows(); } }));
    };

    const render_head = () => {
      replace_children(head_row,
        el('th', { scope: 'col', class: 'select-col' }, select_all),
        COLUMNS.map((c) => {
          const sorted = state.sort.key === c.key;
          return el('th', {
            scope: 'col', class: c.class || null, title: c.title || null,
            'aria-sort': sorted ? (state.sort.dir > 0 ? 'ascending' : 'descending') : null,
          }, el('button', {
            type: 'button', class: 'sort-button',
            on: {
              click: () => {
                state.sort = sorted ? { key: c.key, dir: -state.sort.dir } : { key: c.key, dir: 1 };
                render_head();
                render_rows();
              },
            },
          }, c.label, el('span', { class: 'sort-mark', 'aria-hidden': 'true', text: sorted ? (state.sort.dir > 0 ? '▲' : '▼') : '' })));
        }),
        el('th', { scope: 'col' }, el('span', { class: 'visually-hidden', text: 'Actions' })));
    };

    const topic_row = (t) => el('tr', { dataset: { topicId: t.id }, class: state.selected.has(t.id) ? 'is-selected' : null },
      el('td', { class: 'select-col' }, el('input', {
        type: 'checkbox', checked: state.selected.has(t.id), 'aria-label': `Select ${t.name}`,
        on: {
          change: (event) => {
            if (event.currentTarget.checked) state.selected.add(t.id);
            else state.selected.delete(t.id);
            event.currentTarget.closest('tr').classList.toggle('is-selected', event.currentTarget.checked);
            render_bulk();
          },
        },
      })),
      el('th', { scope: 'row' }, el('div', { class: 'topic-cell' },
        el('span', { class: 'topic-swatch', style: { background: is_color(t.color) ? t.color : FALLBACK_COLOR }, 'aria-hidden': 'true' }),
        el('span', { class: 'topic-name-wrap' },
          el('span', { class: 'topic-name', text: t.name }),
          t.exam_pressure ? el('span', { class: 'badge badge-exam', title: 'An exam of this topic is 14 days away or less; its reviews come closer together' }, icon('exam_soon'), 'Exam soon') : null,
          t.description ? el('span', { class: 'topic-desc', text: t.description }) : null))),
      el('td', { text: t.subject || '—' }),
      el('td', {}, el('span', { class: ['priority', `priority-${t.priority}`], text: `${t.priority} · ${PRIORITY_WORDS[t.priority] ?? ''}` })),
      level_cell(t),
      recall_cell(t),
      t.session_duration ? el('td', { class: 'nowrap', text: minutes_label(t.session_duration) })
        : el('td', { class: 'nowrap' }, minutes_label(Number(settings.default_session_duration) || 25),
          el('span', { class: 'muted small', text: ' default' })),
      el('td', { class: 'muted nowrap col-last', text: t.last_review_date ? pretty_day(t.last_review_date) : 'never' }),
      el('td', {}, el('div', { class: 'row-actions' },
        el('button', { type: 'button', class: 'icon-btn', title: 'History', 'aria-label': `History of ${t.name}`, on: { click: () => history_dialog(t) } }, icon('history')),
        el('button', { type: 'button', class: 'icon-btn', title: 'Edit', 'aria-label': `Edit ${t.name}`, on: { click: () => topic_form(t, subjects, settings, reload, topics) } }, icon('edit')),
        el('button', {
          type: 'button', class: 'icon-btn danger', title: 'Delete', 'aria-label': `Delete ${t.name}`,
          on: { click: (event) => with_busy(event.currentTarget, () => delete_with_undo(t, reload)) },
        }, icon('trash')))));
    const no_match = el('p', { class: 'muted list-empty', text: 'No topic matches the filter.', hidden: true });
    // Thousands of topics: only the rows near the visible part of the page are drawn.
    let rows_window = null;
    const render_rows = () => {
      shown = sort_topics(topics.filter(matches), state.sort, settings);
      if (!rows_window) {
        rows_window = virtual_list(tbody, {
          name: 'topics', rows: shown, key: (t) => t.id, draw: topic_row, estimate: 54, semantics: 'table', header_rows: 1, columns: 10,
        });
      } else rows_window.set_rows(shown);
      no_match.hidden = shown.length > 0;
      render_bulk();
    };
    filter.addEventListener('input', () => { state.filter = filter.value; render_rows(); });
    subject_filter.addEventListener('change', () => { state.subject = subject_filter.value; render_rows(); });
    priority_filter.addEventListener('change', () => { state.priority = priority_filter.value; render_rows(); });
    select_all.addEventListener('change', () => {
      for (const t of shown) {
        if (select_all.checked) state.selected.add(t.id);
        else state.selected.delete(t.id);
      }
      render_rows();
    });
    render_head();
    render_rows();

    const table = el('div', { class: 'table-wrap' }, el('table', { class: 'data-table topics-table' },
      el('thead', {}, head_row), tbody), no_match);

    replace_children(root, header, subject_bar, el('div', { class: 'list-tools' }, filter, subject_filter, priority_filter,
      el('p', { class: 'muted small', text: 'Recall now is the predicted chance that you remember the topic today.' })), bulk, table);
    if (ctx.take('new-topic')) topic_form(null, subjects, settings, reload, topics);
    if (ctx.take('search')) filter.focus();
  },
};
