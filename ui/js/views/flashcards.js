// Flashcards: the cards due today first (new cards up to the day's limit), a review mode driven
// by buttons or the keyboard (Space shows the answer, 1-4 grade it again/hard/good/easy, → right,
// ← wrong, U takes the last answer back), a summary at the end, and adding, editing and deleting
// cards (with undo). Cards can be filtered by subject and searched on both sides; answers stay
// hidden in the list until a row is opened. Card text shows Markdown emphasis, lists and TeX
// formulas. Cards come in from a table (with a preview) and go out as CSV.

import { el, replace_children } from '../dom.js';
import { api } from '../remote.js';
import { with_busy } from '../busy.js';
import { icon } from '../icons.js';
import { notify } from '../notice.js';
import { open_dialog } from '../dialog.js';
import { field, report_errors } from '../forms.js';
import { today_str, pretty_day, relative_day } from '../dates.js';
import { virtual_list, last_window_start, OVERSCAN_PX } from '../virtual_list.js';
import { view_header, loading_state, failed_state, empty_state, button } from './common.js';
import { rich_text } from '../rich_text.js';
import { save_text_file } from '../download.js';
import { import_dialog } from './flashcard_import.js';

// Survives reloads of the view: the filter, the search text and a review under way.
const state = { subject: '', search: '', review: null };

// The lists are read a page at a time (get_flashcard_page): the backend filters by subject and
// searches both sides, and splits the cards due today (as get_due_flashcards decides, new cards
// beyond the day's limit waiting) from the others.
const PAGE_SIZE = 50;
// Pages kept per list besides those drawn; rows further away are read again when wanted.
const KEEP_PAGES = 8;
// Rows read beyond those asked for, so that Tab and a short scroll find their rows there.
const READ_AHEAD = 20;
// At least what stands above the due list (the view's header, the toolbar, the list's title:
// about 190 px in a wide window, more where they wrap), so that its first drawing holds no row
// below the screen.
const ABOVE_LISTS_PX = 160;
// A card's height in the list before it is laid out.
const CARD_ESTIMATE_PX = 86;

// The header's counts and the topics, read when the view is drawn; a search or a change of the
// subject filter reads only the lists again, anything that changes a card reads everything.
let base = null;
let filter_only = false;
function filter_changed(ctx) {
  filter_only = base !== null;
  ctx.reload();
}

// Ids of the cards read so far that have their other direction (get_flashcard_page's `reversed`).
let reversed_ids = new Set();

function list_filter(due) {
  return { due, subject: state.subject || null, search: state.search || null };
}

// One list read a page at a time: `first` is the answer for the rows around where the list's
// window starts, read before the list is drawn. Pages are asked for once; beyond KEEP_PAGES the
// pages furthest from the window are let go. A total that changed under the list (the cards
// changed elsewhere) draws the view again.
function paged_rows(due, first, on_stale) {
  const rows = new Array(first.total).fill(null);
  first.rows.forEach((row, j) => { rows[first.offset + j] = row; });
  const read = new Set();
  for (let n = Math.floor(first.offset / PAGE_SIZE); n * PAGE_SIZE < first.offset + first.rows.length; n += 1) read.add(n);
  const asked = new Set();
  const complete = (n) => {
    for (let i = n * PAGE_SIZE; i < Math.min(rows.length, (n + 1) * PAGE_SIZE); i += 1) if (rows[i] == null) return false;
    return true;
  };
  let list = null;
  const forget_far = () => {
    if (read.size <= KEEP_PAGES) return;
    const { first: from, last: to } = list.drawn_range();
    const middle = Math.floor((from + to) / 2 / PAGE_SIZE);
    const far = [...read].filter((n) => n * PAGE_SIZE > to || (n + 1) * PAGE_SIZE <= from)
      .sort((a, b) => Math.abs(b - middle) - Math.abs(a - middle));
    for (const n of far.slice(0, read.size - KEEP_PAGES)) {
      read.delete(n);
      list.forget(n * PAGE_SIZE, PAGE_SIZE);
    }
  };
  const load = (from, to) => {
    const first_page = Math.floor(Math.max(0, from - READ_AHEAD) / PAGE_SIZE);
    const last_page = Math.floor(Math.min(rows.length - 1, to + READ_AHEAD) / PAGE_SIZE);
    for (let n = first_page; n <= last_page; n += 1) {
      if (asked.has(n) || complete(n)) continue;
      asked.add(n);
      api('get_flashcard_page', { ...list_filter(due), offset: n * PAGE_SIZE, limit: PAGE_SIZE }).then((page) => {
        asked.delete(n);
        if (!list?.container.isConnected) return;
        if (page.total !== rows.length) { on_stale(); return; }
        for (const id of page.reversed) reversed_ids.add(id);
        read.add(n);
        list.fill(n * PAGE_SIZE, page.rows);
        forget_far();
      }, () => asked.delete(n));
    }
  };
  return { rows, load, attach: (l) => { list = l; } };
}

// Where the first read of a list starts and what it takes: the rows around where its window was
// last (or its top), as many as its first drawing shows at most. The rest of their pages and the
// rows beyond (for Tab and a short scroll) are read once the list is on the screen.
function first_range(name) {
  const start = last_window_start(name);
  const count = Math.ceil((window.innerHeight + (start ? 2 : 1) * OVERSCAN_PX) / CARD_ESTIMATE_PX);
  const offset = Math.floor(start / PAGE_SIZE) * PAGE_SIZE;
  return { offset, limit: start + count - offset };
}

// The first read of both lists, in one call (a search reads the cards once for both).
async function first_rows() {
  const due_range = first_range('cards-due');
  const later_range = first_range('cards-later');
  const lists = await api('get_flashcard_lists', { subject: state.subject || null, search: state.search || null, due: due_range, later: later_range });
  const settle = async (due, page, range) => {
    let at = range.offset;
    // The list has shrunk below where its window was: its top instead.
    if (page.total && at >= page.total) {
      at = 0;
      page = await api('get_flashcard_page', { ...list_filter(due), offset: 0, limit: PAGE_SIZE });
    }
    for (const id of page.reversed) reversed_ids.add(id);
    return { total: page.total, rows: page.rows, offset: at };
  };
  return Promise.all([settle(true, lists.due, due_range), settle(false, lists.later, later_range)]);
}

// A card of the later list that is new and due by its date but left out by the day's limit.
function waits_as_new(card, due, today) {
  return !due && !card.last_review_date && (!card.next_review_date || card.next_review_date <= today);
}

function due_label(card, due, today) {
  if (waits_as_new(card, due, today)) return 'new · waits for a later day';
  if (!card.next_review_date) return 'due now';
  if (card.next_review_date < today) return `due since ${pretty_day(card.next_review_date)}`;
  if (card.next_review_date === today) return 'due today';
  return `next ${relative_day(card.next_review_date, today)} (${pretty_day(card.next_review_date)})`;
}

// --- add and edit -----------------------------------------------------------------------------

function card_form(card, card_subjects, topics, on_change) {
  const editing = Boolean(card);
  const subjects = [...new Set([...topics.map((t) => t.subject), ...card_subjects].filter(Boolean))].sort();
  const question = el('textarea', { rows: 3, maxlength: 2000, text: card?.question ?? '' });
  const answer = el('textarea', { rows: 3, maxlength: 4000, text: card?.answer ?? '' });
  const subject = el('input', { type: 'text', value: card?.subject ?? state.subject, list: 'card-subjects', maxlength: 100, autocomplete: 'off' });
  const topic = el('select', {},
    el('option', { value: '', text: 'No topic' }),
    topics.map((t) => el('option', { value: t.id, text: `${t.name} (${t.subject})`, selected: t.id === card?.topic_id })));
  // A topic brings its subject along unless the user chose one already.
  topic.addEventListener('change', () => {
    const t = topics.find((x) => x.id === topic.value);
    if (t && !subject.value.trim()) subject.value = t.subject;
  });
  const reverse = el('input', { type: 'checkbox', checked: Boolean(card?.has_reverse) });
  const f = {
    question: field({ label: 'Question', control: question, wide: true, hint: 'Markdown: **bold**, *italics*, `code`, lists; formulas between $ … $ or $$ … $$.' }),
    answer: field({ label: 'Answer', control: answer, wide: true }),
    subject: field({ label: 'Subject (optional)', control: subject }),
    topic: field({ label: 'Topic (optional)', control: topic, hint: 'A label only: cards do not change the study plan.' }),
  };
  open_dialog({
    title: editing ? 'Edit card' : 'Add a card',
    body: [f.question.node, f.answer.node, el('div', { class: 'field-row' }, f.subject.node, f.topic.node),
      card?.reverse_of ? el('p', { class: 'muted small', text: 'This card is the other direction of another card; edits keep both in step.' })
        : el('label', { class: 'check-label' }, reverse, ' Also practise it the other way round'),
      el('datalist', { id: 'card-subjects' }, subjects.map((s) => el('option', { value: s })))],
    submit: {
      label: editing ? 'Save changes' : 'Add card',
      run: async () => {
        const q = question.value.trim();
        const a = answer.value.trim();
        if (!report_errors([[f.question, q ? null : 'Write the question.'], [f.answer, a ? null : 'Write the answer.']])) return false;
        const data = { question: q, answer: a, subject: subject.value.trim(), topic_id: topic.value };
        if (!card?.reverse_of) data.reverse = reverse.checked;
        if (editing) {
          await api('update_flashcard', card.id, data);
          notify('Card saved.', { kind: 'success' });
        } else {
          await api('add_flashcard', data);
          notify('Card added. It is due today.', { kind: 'success' });
        }
        on_change();
        return true;
      },
    },
  });
}

// Undo puts the card back as it was, its review history included, with its other direction
// when that was deleted along with it.
async function delete_with_undo(card, on_change) {
  const result = await api('delete_flashcard', card.id);
  const deleted = Array.isArray(result?.deleted) && result.deleted.length ? result.deleted : [card];
  notify('Card deleted.', {
    details: [card.question.length > 80 ? `${card.question.slice(0, 80)}…` : card.question],
    action: {
      label: 'Undo',
      run: async () => {
        for (const record of deleted) await api('restore_flashcard', record);
        notify('The card is back, with its history.', { kind: 'success' });
        on_change();
      },
    },
  });
  on_change();
}

// --- review mode ------------------------------------------------------------------------------

// The review of today's cards that pass `filter` (get_due_flashcard_ids' options): their ids are
// read as the review opens, their records a few at a time ahead of the one shown. The review is
// under way at once, so that keys pressed while the first card is read are not lost.
function start_review(filter, ctx) {
  state.review = { filter, queue: null, cards: new Map(), index: 0, revealed: false, reviewed: 0, right: 0, busy: false, done: false, next_due: null, history: [] };
  ctx.reload();
}

// The review's next cards read ahead of the one shown.
const REVIEW_AHEAD = 10;

async function read_review_cards(r, from) {
  const wanted = r.queue.slice(from, from + REVIEW_AHEAD).filter((id) => !r.cards.has(id));
  if (!wanted.length) return;
  const page = await api('get_flashcard_page', { ids: wanted, limit: wanted.length });
  for (const card of page.rows) r.cards.set(card.id, card);
  // A card deleted since the review began is left out of it.
  const gone = new Set(wanted.filter((id) => !r.cards.has(id)));
  if (gone.size) r.queue = r.queue.filter((id, i) => i < from || !gone.has(id));
}

// The card shown now, read when it is not yet; the next ones are read meanwhile.
async function review_card(r) {
  if (!r.queue) r.queue = (await api('get_due_flashcard_ids', r.filter)).ids;
  while (r.index < r.queue.length && !r.cards.has(r.queue[r.index])) await read_review_cards(r, r.index);
  if (r.index >= r.queue.length && !r.done) await finish_review(r);
  const ahead = r.queue.slice(r.index + 1, r.index + 1 + REVIEW_AHEAD / 2);
  if (ahead.some((id) => !r.cards.has(id))) read_review_cards(r, r.index + 1).catch(() => {});
  return r.cards.get(r.queue[r.index]) ?? null;
}

async function finish_review(r) {
  r.done = true;
  try {
    r.next_due = (await api('get_flashcard_counts')).next_review_date || null;
  } catch { /* the summary goes without the date */ }
}

// The four grades: the key that gives each, its label and whether it counts as right.
const GRADES = [
  { grade: 'again', key: '1', label: 'Again', right: false },
  { grade: 'hard', key: '2', label: 'Hard', right: true },
  { grade: 'good', key: '3', label: 'Good', right: true },
  { grade: 'easy', key: '4', label: 'Easy', right: true },
];

function end_review(ctx) {
  state.review = null;
  ctx.reload();
}

// One answer: `how` is true or false (right or wrong) or one of the grade names.
async function answer(how, ctx) {
  const r = state.review;
  if (!r || r.done || !r.revealed || r.busy) return;
  r.busy = true;
  const card = r.cards.get(r.queue[r.index]);
  if (!card) return;
  const correct = typeof how === 'boolean' ? how : GRADES.find((g) => g.grade === how)?.right ?? false;
  let result;
  try {
    result = typeof how === 'boolean' ? await api('rate_flashcard', card.id, how) : await api('grade_flashcard', card.id, how);
  } catch {
    r.busy = false;
    return;
  }
  r.busy = false;
  if (result?.previous) r.history.push({ card_id: card.id, previous: result.previous, correct });
  r.reviewed += 1;
  if (correct) r.right += 1;
  r.index += 1;
  r.revealed = false;
  if (r.index >= r.queue.length) await finish_review(r);
  ctx.reload();
}

// Takes the last answer back: the card comes again, its answer shown.
async function undo_answer(ctx) {
  const r = state.review;
  if (!r || r.busy || !r.history.length) return;
  const last = r.history[r.history.length - 1];
  r.busy = true;
  try {
    await api('undo_flashcard_rating', last.card_id, last.previous);
  } catch {
    // Refused (the card changed since) or failed; the notice says which. Older answers cannot
    // be taken back past it either.
    r.busy = false;
    r.history = [];
    ctx.reload();
    return;
  }
  r.busy = false;
  r.history.pop();
  r.index = Math.max(0, r.index - 1);
  r.reviewed = Math.max(0, r.reviewed - 1);
  if (last.correct) r.right = Math.max(0, r.right - 1);
  r.done = false;
  r.revealed = true;
  notify('Answer taken back.', { kind: 'success' });
  ctx.reload();
}

function undo_button(ctx) {
  const r = state.review;
  if (!r?.history.length) return null;
  return button('Undo last answer', { icon_name: 'history', small: true, on_click: () => undo_answer(ctx), aria_label: 'Undo last answer (U)' });
}

function reveal(ctx) {
  const r = state.review;
  if (!r || r.done || r.revealed) return;
  r.revealed = true;
  ctx.reload();
}

function review_panel(ctx, card) {
  const r = state.review;
  if (r.done || !card) {
    const wrong = r.reviewed - r.right;
    return el('section', { class: 'review-panel review-summary', 'aria-labelledby': 'review-summary-title' },
      icon('check', null, 'empty-icon'),
      el('h2', { id: 'review-summary-title', text: 'Review finished' }),
      el('dl', { class: 'result-facts' },
        el('div', {}, el('dt', { text: 'Reviewed' }), el('dd', { text: String(r.reviewed) })),
        el('div', {}, el('dt', { text: 'Right' }), el('dd', { text: `${r.right}${wrong ? ` (wrong ${wrong})` : ''}` })),
        el('div', {}, el('dt', { text: 'Next due' }), el('dd', { text: r.next_due ? `${pretty_day(r.next_due)} (${relative_day(r.next_due)})` : '—' }))),
      el('p', { class: 'muted', text: 'Cards you got wrong come back tomorrow; the right ones wait longer each time.' }),
      el('div', { class: 'review-actions' }, undo_button(ctx),
        button('Back to the cards', { kind: 'primary', on_click: () => end_review(ctx) })));
  }
  const position = `Card ${r.index + 1} of ${r.queue.length}`;
  return el('section', { class: 'review-panel', 'aria-labelledby': 'review-position' },
    el('div', { class: 'review-head' },
      el('p', { id: 'review-position', class: 'review-position', text: position }),
      card.subject ? el('span', { class: 'subject-tag', text: card.subject }) : null,
      undo_button(ctx),
      button('End review', { small: true, on_click: () => end_review(ctx) })),
    el('div', { class: 'review-progress', role: 'progressbar', 'aria-label': 'Review progress', 'aria-valuemin': '0',
      'aria-valuemax': String(r.queue.length), 'aria-valuenow': String(r.index) },
    el('div', { class: 'progress-fill', style: { width: `${(r.index / r.queue.length) * 100}%` } })),
    el('div', { class: 'review-card' },
      el('p', { class: 'review-label', text: 'Question' }),
      rich_text(card.question, { class_name: 'review-question' }),
      r.revealed ? el('div', { class: 'review-answer', 'aria-live': 'polite' },
        el('p', { class: 'review-label', text: 'Answer' }),
        rich_text(card.answer, { class_name: 'review-answer-text' })) : null),
    r.revealed
      ? el('div', { class: 'review-actions review-grades' },
        GRADES.map((g) => button(`${g.label} ${g.key}`, {
          kind: g.grade === 'again' ? 'danger' : g.grade === 'good' ? 'primary' : null,
          on_click: () => answer(g.grade, ctx),
          aria_label: `${g.label} (key ${g.key})`,
        })))
      : el('div', { class: 'review-actions' },
        button('Show answer', { kind: 'primary', on_click: () => reveal(ctx), aria_label: 'Show answer (Space)' })),
    el('p', { class: 'review-keys muted small' },
      el('kbd', { text: 'Space' }), ' shows the answer · ', el('kbd', { text: '1' }), '–', el('kbd', { text: '4' }), ' again, hard, good, easy · ',
      el('kbd', { text: '→' }), ' right · ', el('kbd', { text: '←' }), ' wrong · ', el('kbd', { text: 'U' }), ' undo · ',
      el('kbd', { text: 'Esc' }), ' ends the review'));
}

let keys_installed = false;
let key_ctx = null;

// One listener for the whole page; it acts only while a review is shown and no dialog is open.
function install_keys() {
  if (keys_installed) return;
  keys_installed = true;
  document.addEventListener('keydown', (event) => {
    const r = state.review;
    if (!r || !key_ctx || !document.querySelector('#view .review-panel')) return;
    if (document.querySelector('dialog[open]')) return;
    if (/** @type {Element} */ (event.target).closest?.('input, textarea, select')) return;
    if (event.altKey || event.ctrlKey || event.metaKey) return;
    if (event.key === 'u' || event.key === 'U') {
      event.preventDefault();
      undo_answer(key_ctx);
      return;
    }
    if (r.done) {
      if (event.key === 'Escape' || event.key === 'Enter') { event.preventDefault(); end_review(key_ctx); }
      return;
    }
    const grade = GRADES.find((g) => g.key === event.key);
    if (grade) {
      event.preventDefault();
      answer(grade.grade, key_ctx);
    } else if (event.key === ' ' || event.key === 'Spacebar') {
      event.preventDefault();
      reveal(key_ctx);
    } else if (event.key === 'ArrowRight') {
      event.preventDefault();
      answer(true, key_ctx);
    } else if (event.key === 'ArrowLeft') {
      event.preventDefault();
      answer(false, key_ctx);
    } else if (event.key === 'Escape') {
      event.preventDefault();
      end_review(key_ctx);
    }
  });
}

// --- the list ---------------------------------------------------------------------------------

// The answer stays hidden until the row is opened, and is drawn then.
function answer_box(card) {
  const box = el('details', { class: 'flashcard-answer-box' }, el('summary', { text: 'Answer' }));
  box.addEventListener('toggle', () => {
    if (box.open && !box.querySelector('.flashcard-answer')) box.append(rich_text(card.answer, { class_name: 'flashcard-answer' }));
  });
  return box;
}

function card_item(card, due, topics_by_id, today, subjects, topics, reload) {
  const topic = card.topic_id ? topics_by_id.get(card.topic_id) : null;
  const shown = Number(card.times_shown) || 0;
  const has_reverse = reversed_ids.has(card.id);
  return el('li', { class: ['flashcard', due ? 'is-due' : null], dataset: { cardId: card.id } },
    el('div', { class: 'flashcard-main' },
      rich_text(card.question, { class_name: 'flashcard-question' }),
      answer_box(card),
      el('p', { class: 'session-meta' },
        card.subject ? el('span', { class: 'subject-tag', text: card.subject }) : null,
        topic ? el('span', { class: 'muted', text: `Topic: ${topic.name}` }) : null,
        card.reverse_of || has_reverse ? el('span', { class: 'muted', text: card.reverse_of ? 'other direction' : 'both directions' }) : null,
        el('span', { class: due ? 'due-word' : 'muted', text: due_label(card, due, today) }),
        shown ? el('span', { class: 'muted', text: `right ${card.times_correct}/${shown}` }) : el('span', { class: 'muted', text: 'new' }))),
    el('div', { class: 'row-actions' },
      el('button', { type: 'button', class: 'icon-btn', title: 'Edit', 'aria-label': `Edit card: ${card.question}`, on: { click: () => card_form({ ...card, has_reverse }, subjects, topics, reload) } }, icon('edit')),
      el('button', {
        type: 'button', class: 'icon-btn danger', title: 'Delete', 'aria-label': `Delete card: ${card.question}`,
        on: { click: (event) => with_busy(event.currentTarget, () => delete_with_undo(card, reload)) },
      }, icon('trash'))));
}

// The daily limit of new cards (the setting new_cards_per_day): a whole number, empty for none.
function new_cards_field(limit, reload) {
  const input = el('input', {
    type: 'number', min: 0, max: 100000, step: 1, inputmode: 'numeric', class: 'new-cards-input',
    value: limit === null || limit === undefined ? '' : String(limit), placeholder: 'no limit',
  });
  const f = field({ label: 'New cards a day', control: input, inline: true });
  input.addEventListener('change', async () => {
    const text = input.value.trim();
    if (text !== '' && !/^\d+$/.test(text)) {
      f.set_error('A whole number, or empty for no limit.');
      return;
    }
    f.set_error(null);
    await api('update_settings', { new_cards_per_day: text === '' ? null : Number(text) });
    notify(text === '' ? 'New cards: no daily limit.' : `New cards: at most ${text} a day.`, { kind: 'success' });
    reload();
  });
  return f.node;
}

export const flashcards_view = {
  id: 'flashcards',
  title: 'Flashcards',
  icon: 'flashcards',

  async show(root, ctx) {
    key_ctx = ctx;
    install_keys();
    if (state.review) {
      const r = state.review;
      const focused_action = document.activeElement?.closest?.('.review-panel') != null;
      let card = null;
      if (!r.done && !(r.queue && r.cards.has(r.queue[r.index]))) {
        replace_children(root, view_header('Flashcards', 'Review mode'),
          el('section', { class: 'review-panel', 'aria-busy': 'true' }, loading_state('Loading the cards…')));
      }
      try {
        card = await review_card(r);
      } catch {
        state.review = null;
        replace_children(root, failed_state('the cards of the review', () => ctx.reload()));
        return;
      }
      if (state.review !== r) return;
      replace_children(root, view_header('Flashcards', 'Review mode'), review_panel(ctx, card));
      if (focused_action || !root.contains(document.activeElement)) root.querySelector('.review-actions .btn:last-child, .review-summary .btn')?.focus({ preventScroll: true });
      return;
    }
    if (!root.querySelector('.flashcard-list, .empty-state')) replace_children(root, loading_state('Loading the cards…'));
    const reload = () => ctx.reload();
    let due_first; let later_first;
    try {
      const reuse = filter_only && base;
      filter_only = false;
      if (!reuse) reversed_ids = new Set();
      let counts; let topics;
      [counts, topics, [due_first, later_first]] = await Promise.all([
        reuse ? base.counts : api('get_flashcard_counts'), reuse ? base.topics : api('get_topic_names'), first_rows()]);
      base = { counts, topics };
    } catch {
      replace_children(root, failed_state('the flashcards', () => ctx.reload()));
      return;
    }
    const { counts, topics } = base;
    const today = today_str();
    const topics_by_id = new Map(topics.map((t) => [t.id, t]));
    const subjects = [...counts.subjects].sort();
    const import_button = button('Import', { on_click: () => import_dialog(reload) });
    const export_button = button('Export CSV', {
      on_click: async () => {
        const file = await api('export_flashcards_csv');
        save_text_file(file.name, file.text, 'text/csv');
      },
    });
    const add = button('Add card', { icon_name: 'plus', on_click: () => card_form(null, subjects, topics, reload) });
    if (!counts.cards) {
      replace_children(root, view_header('Flashcards', 'Question on the front, answer on the back', import_button, add),
        empty_state('flashcards', 'No cards yet',
          'Add a card with a question and its answer. New cards are due at once; each right answer sends a card further out.',
          button('Add a card', { icon_name: 'plus', kind: 'primary', on_click: () => card_form(null, subjects, topics, reload) })));
      return;
    }
    // Today's "Review" opens the review of every card due today, whatever the filter.
    if (ctx.take('review') && counts.due) {
      start_review({}, ctx);
      return;
    }
    if (state.subject && !subjects.includes(state.subject)) {
      state.subject = '';
      filter_only = true;
      ctx.reload();
      return;
    }
    const due_total = due_first.total;
    const later_total = later_first.total;
    const shown_total = due_total + later_total;
    const review = button(due_total ? `Review ${due_total} due` : 'Nothing due', {
      icon_name: 'flashcards', kind: 'primary',
      on_click: () => { if (due_total) start_review({ subject: state.subject || null, search: state.search || null }, ctx); },
    });
    if (!due_total) review.setAttribute('aria-disabled', 'true');

    const subject_select = el('select', { class: 'filter-select' },
      el('option', { value: '', text: 'All subjects' }),
      subjects.map((s) => el('option', { value: s, text: s, selected: s === state.subject })));
    subject_select.addEventListener('change', () => { state.subject = subject_select.value; filter_changed(ctx); });
    const search = el('input', { type: 'search', value: state.search, placeholder: 'Search questions and answers', autocomplete: 'off' });
    let timer = null;
    search.addEventListener('input', () => {
      clearTimeout(timer);
      timer = setTimeout(() => { state.search = search.value; filter_changed(ctx); }, 200);
    });
    const toolbar = el('div', { class: 'card-toolbar' },
      field({ label: 'Subject', control: subject_select, inline: true }).node,
      field({ label: 'Search', control: search, inline: true }).node,
      new_cards_field(counts.new_cards_per_day, reload));

    // Thousands of cards: each list draws only the cards near the visible part of the page and
    // reads them a page at a time.
    const list_of = (first, due, name, above_px) => {
      const list = el('ul', { class: 'flashcard-list' });
      const source = paged_rows(due, first, reload);
      source.attach(virtual_list(list, {
        name, rows: source.rows, key: (c) => c.id, estimate: CARD_ESTIMATE_PX, load: source.load, above_px, overscan_later: true,
        draw: (c) => card_item(c, due, topics_by_id, today, subjects, topics, reload),
      }));
      // A task after the first frame: the rest of the pages the first read began.
      const read = first.rows.length;
      if (read) requestAnimationFrame(() => setTimeout(() => { if (list.isConnected) source.load(first.offset, first.offset + read - 1); }, 0));
      return list;
    };
    const waiting = counts.new_waiting ? ` · ${counts.new_waiting} new ${counts.new_waiting === 1 ? 'card waits' : 'cards wait'} for the next days` : '';
    const subtitle = `${counts.due ? `${counts.due} due today` : 'Nothing due today'}${waiting} · ${counts.cards} in all`;
    const had_focus = document.activeElement === root.querySelector('.card-toolbar input[type=search]');
    replace_children(root, view_header('Flashcards', subtitle, import_button, export_button, add, review), toolbar,
      el('section', { class: 'card-section', 'aria-labelledby': 'due-title' },
        el('h2', { id: 'due-title', class: 'section-label' }, 'Due now ', el('span', { class: 'count-badge', text: String(due_total) })),
        due_total ? list_of(due_first, true, 'cards-due', ABOVE_LISTS_PX) : el('p', { class: 'muted', text: shown_total === counts.cards ? 'Nothing is due. Well done.' : 'No due card matches the filter.' })),
      later_total ? el('section', { class: 'card-section', 'aria-labelledby': 'later-title' },
        el('h2', { id: 'later-title', class: 'section-label', text: `Later (${later_total})` }), list_of(later_first, false, 'cards-later', ABOVE_LISTS_PX + due_total * CARD_ESTIMATE_PX)) : null,
      !shown_total ? el('p', { class: 'muted', text: `No card matches ${state.search ? `“${state.search}”` : 'the filter'}.` }) : null);
    if (had_focus) {
      const input = root.querySelector('.card-toolbar input[type=search]');
      input.focus();
      input.setSelectionRange(input.value.length, input.value.length);
    }
  },
};

