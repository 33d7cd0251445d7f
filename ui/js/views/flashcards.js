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
import { virtual_list } from '../virtual_list.js';
import { view_header, loading_state, failed_state, empty_state, button } from './common.js';
import { rich_text } from '../rich_text.js';
import { save_text_file } from '../download.js';
import { import_dialog } from './flashcard_import.js';

// Survives reloads of the view: the filter, the search text and a review under way.
const state = { subject: '', search: '', review: null };

function norm(text) {
  return String(text ?? '').trim().toLowerCase();
}

// The ids of today's review as get_due_flashcards answers them (new cards beyond the day's
// limit are not in it); null until read, when the dates alone decide.
let due_ids = null;
// The answers the list was last drawn from. A search or a change of the subject filter draws the
// lists again from them instead of asking the backend for every card once more; anything that
// changes a card reloads the view, which reads them anew.
let loaded = null;
let redraw_from_loaded = false;
function filter_changed(ctx) {
  redraw_from_loaded = loaded !== null;
  ctx.reload();
}

function is_due(card, today) {
  if (due_ids) return due_ids.has(card.id);
  return !card.next_review_date || card.next_review_date <= today;
}

function waits_as_new(card, today) {
  return Boolean(due_ids) && !card.last_review_date && (!card.next_review_date || card.next_review_date <= today) && !due_ids.has(card.id);
}

function matches(card) {
  if (state.subject && (card.subject || '') !== state.subject) return false;
  const q = norm(state.search);
  return !q || norm(card.question).includes(q) || norm(card.answer).includes(q);
}

function due_label(card, today) {
  if (waits_as_new(card, today)) return 'new · waits for a later day';
  if (!card.next_review_date) return 'due now';
  if (card.next_review_date < today) return `due since ${pretty_day(card.next_review_date)}`;
  if (card.next_review_date === today) return 'due today';
  return `next ${relative_day(card.next_review_date, today)} (${pretty_day(card.next_review_date)})`;
}

// --- add and edit -----------------------------------------------------------------------------

function card_form(card, cards, topics, on_change) {
  const editing = Boolean(card);
  const subjects = [...new Set([...topics.map((t) => t.subject), ...cards.map((c) => c.subject)].filter(Boolean))].sort();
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

function start_review(queue, ctx) {
  state.review = { queue, index: 0, revealed: false, reviewed: 0, right: 0, busy: false, done: false, next_due: null, history: [] };
  ctx.reload();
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
  const card = r.queue[r.index];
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
  if (r.index >= r.queue.length) {
    r.done = true;
    try {
      const cards = await api('get_flashcards');
      r.next_due = cards.map((c) => c.next_review_date).filter(Boolean).sort()[0] || null;
    } catch { /* the summary goes without the date */ }
  }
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

function review_panel(ctx) {
  const r = state.review;
  if (r.done) {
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
  const card = r.queue[r.index];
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

function card_item(card, topics_by_id, today, cards, topics, reload) {
  const topic = card.topic_id ? topics_by_id.get(card.topic_id) : null;
  const shown = Number(card.times_shown) || 0;
  return el('li', { class: ['flashcard', is_due(card, today) ? 'is-due' : null], dataset: { cardId: card.id } },
    el('div', { class: 'flashcard-main' },
      rich_text(card.question, { class_name: 'flashcard-question' }),
      el('details', { class: 'flashcard-answer-box' },
        el('summary', { text: 'Answer' }),
        rich_text(card.answer, { class_name: 'flashcard-answer' })),
      el('p', { class: 'session-meta' },
        card.subject ? el('span', { class: 'subject-tag', text: card.subject }) : null,
        topic ? el('span', { class: 'muted', text: `Topic: ${topic.name}` }) : null,
        card.reverse_of || card.has_reverse ? el('span', { class: 'muted', text: card.reverse_of ? 'other direction' : 'both directions' }) : null,
        el('span', { class: is_due(card, today) ? 'due-word' : 'muted', text: due_label(card, today) }),
        shown ? el('span', { class: 'muted', text: `right ${card.times_correct}/${shown}` }) : el('span', { class: 'muted', text: 'new' }))),
    el('div', { class: 'row-actions' },
      el('button', { type: 'button', class: 'icon-btn', title: 'Edit', 'aria-label': `Edit card: ${card.question}`, on: { click: () => card_form(card, cards, topics, reload) } }, icon('edit')),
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
      const focused_action = document.activeElement?.closest?.('.review-panel') != null;
      replace_children(root, view_header('Flashcards', 'Review mode'), review_panel(ctx));
      if (focused_action || !root.contains(document.activeElement)) root.querySelector('.review-actions .btn:last-child, .review-summary .btn')?.focus({ preventScroll: true });
      return;
    }
    if (!root.querySelector('.flashcard-list, .empty-state')) replace_children(root, loading_state('Loading the cards…'));
    let cards; let topics; let due_info;
    if (redraw_from_loaded && loaded) {
      [cards, topics, due_info] = loaded;
    } else {
      try {
        [cards, topics, due_info] = await Promise.all([api('get_flashcards'), api('get_topic_names'), api('get_due_flashcards')]);
      } catch {
        replace_children(root, failed_state('the flashcards', () => ctx.reload()));
        return;
      }
      loaded = [cards, topics, due_info];
    }
    redraw_from_loaded = false;
    const today = today_str();
    const reload = () => ctx.reload();
    const topics_by_id = new Map(topics.map((t) => [t.id, t]));
    due_ids = new Set(due_info.cards.map((c) => c.id));
    const reversed = new Set(cards.map((c) => c.reverse_of).filter(Boolean));
    for (const c of cards) c.has_reverse = reversed.has(c.id);
    const import_button = button('Import', { on_click: () => import_dialog(reload) });
    const export_button = button('Export CSV', {
      on_click: async () => {
        const file = await api('export_flashcards_csv');
        save_text_file(file.name, file.text, 'text/csv');
      },
    });
    const add = button('Add card', { icon_name: 'plus', on_click: () => card_form(null, cards, topics, reload) });
    const all_due = cards.filter((c) => is_due(c, today));
    if (!cards.length) {
      replace_children(root, view_header('Flashcards', 'Question on the front, answer on the back', import_button, add),
        empty_state('flashcards', 'No cards yet',
          'Add a card with a question and its answer. New cards are due at once; each right answer sends a card further out.',
          button('Add a card', { icon_name: 'plus', kind: 'primary', on_click: () => card_form(null, cards, topics, reload) })));
      return;
    }
    // Today's "Review" opens the review of every card due today, whatever the filter.
    if (ctx.take('review') && all_due.length) {
      start_review(all_due, ctx);
      return;
    }
    const subjects = [...new Set(cards.map((c) => c.subject || ''))].filter(Boolean).sort();
    if (state.subject && !subjects.includes(state.subject)) state.subject = '';
    const shown = cards.filter(matches);
    const due = shown.filter((c) => is_due(c, today));
    const later = shown.filter((c) => !is_due(c, today));
    const review = button(due.length ? `Review ${due.length} due` : 'Nothing due', {
      icon_name: 'flashcards', kind: 'primary',
      on_click: () => { if (due.length) start_review(due, ctx); },
    });
    if (!due.length) review.setAttribute('aria-disabled', 'true');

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
      new_cards_field(due_info.new_cards_per_day, reload));

    // Hundreds of cards: each list draws only the cards near the visible part of the page.
    const list_of = (items, name) => {
      const list = el('ul', { class: 'flashcard-list' });
      virtual_list(list, { name, rows: items, key: (c) => c.id, draw: (c) => card_item(c, topics_by_id, today, cards, topics, reload), estimate: 86 });
      return list;
    };
    const waiting = due_info.new_waiting ? ` · ${due_info.new_waiting} new ${due_info.new_waiting === 1 ? 'card waits' : 'cards wait'} for the next days` : '';
    const subtitle = `${all_due.length ? `${all_due.length} due today` : 'Nothing due today'}${waiting} · ${cards.length} in all`;
    const had_focus = document.activeElement === root.querySelector('.card-toolbar input[type=search]');
    replace_children(root, view_header('Flashcards', subtitle, import_button, export_button, add, review), toolbar,
      el('section', { class: 'card-section', 'aria-labelledby': 'due-title' },
        el('h2', { id: 'due-title', class: 'section-label' }, 'Due now ', el('span', { class: 'count-badge', text: String(due.length) })),
        due.length ? list_of(due, 'cards-due') : el('p', { class: 'muted', text: shown.length === cards.length ? 'Nothing is due. Well done.' : 'No due card matches the filter.' })),
      later.length ? el('section', { class: 'card-section', 'aria-labelledby': 'later-title' },
        el('h2', { id: 'later-title', class: 'section-label', text: `Later (${later.length})` }), list_of(later, 'cards-later')) : null,
      !shown.length ? el('p', { class: 'muted', text: `No card matches ${state.search ? `“${state.search}”` : 'the filter'}.` }) : null);
    if (had_focus) {
      const input = root.querySelector('.card-toolbar input[type=search]');
      input.focus();
      input.setSelectionRange(input.value.length, input.value.length);
    }
  },
};

