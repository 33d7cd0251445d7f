// Flashcards: the cards due today first, a review mode driven by buttons or the keyboard
// (Space shows the answer, → right, ← wrong), a summary at the end, and adding, editing and
// deleting cards (with undo). Cards can be filtered by subject and searched by text.

import { el, replace_children } from '../dom.js';
import { api } from '../remote.js';
import { with_busy } from '../busy.js';
import { icon } from '../icons.js';
import { notify } from '../notice.js';
import { open_dialog } from '../dialog.js';
import { field, report_errors } from '../forms.js';
import { today_str, pretty_day, relative_day } from '../dates.js';
import { view_header, loading_state, failed_state, empty_state, button } from './common.js';

// Survives reloads of the view: the filter, the search text and a review under way.
const state = { subject: '', search: '', review: null };

function norm(text) {
  return String(text ?? '').trim().toLowerCase();
}

function is_due(card, today) {
  return !card.next_review_date || card.next_review_date <= today;
}

function matches(card) {
  if (state.subject && (card.subject || '') !== state.subject) return false;
  const q = norm(state.search);
  return !q || norm(card.question).includes(q) || norm(card.answer).includes(q);
}

function due_label(card, today) {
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
  const f = {
    question: field({ label: 'Question', control: question, wide: true }),
    answer: field({ label: 'Answer', control: answer, wide: true }),
    subject: field({ label: 'Subject (optional)', control: subject }),
    topic: field({ label: 'Topic (optional)', control: topic, hint: 'A label only: cards do not change the study plan.' }),
  };
  open_dialog({
    title: editing ? 'Edit card' : 'Add a card',
    body: [f.question.node, f.answer.node, el('div', { class: 'field-row' }, f.subject.node, f.topic.node),
      el('datalist', { id: 'card-subjects' }, subjects.map((s) => el('option', { value: s })))],
    submit: {
      label: editing ? 'Save changes' : 'Add card',
      run: async () => {
        const q = question.value.trim();
        const a = answer.value.trim();
        if (!report_errors([[f.question, q ? null : 'Write the question.'], [f.answer, a ? null : 'Write the answer.']])) return false;
        const data = { question: q, answer: a, subject: subject.value.trim(), topic_id: topic.value };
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

// No operation brings a deleted card back as it was, so the undo adds its texts and labels
// again as a new card; its review history starts over.
async function delete_with_undo(card, on_change) {
  await api('delete_flashcard', card.id);
  notify('Card deleted.', {
    details: [card.question.length > 80 ? `${card.question.slice(0, 80)}…` : card.question],
    action: {
      label: 'Undo',
      run: async () => {
        await api('add_flashcard', { question: card.question, answer: card.answer, subject: card.subject ?? '', topic_id: card.topic_id ?? '' });
        notify('The card is back, due today.', { kind: 'success' });
        on_change();
      },
    },
  });
  on_change();
}

// --- review mode ------------------------------------------------------------------------------

function start_review(queue, ctx) {
  state.review = { queue, index: 0, revealed: false, reviewed: 0, right: 0, busy: false, done: false, next_due: null };
  ctx.reload();
}

function end_review(ctx) {
  state.review = null;
  ctx.reload();
}

async function answer(correct, ctx) {
  const r = state.review;
  if (!r || r.done || !r.revealed || r.busy) return;
  r.busy = true;
  const card = r.queue[r.index];
  try {
    await api('rate_flashcard', card.id, correct);
  } catch {
    r.busy = false;
    return;
  }
  r.busy = false;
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
      button('Back to the cards', { kind: 'primary', on_click: () => end_review(ctx) }));
  }
  const card = r.queue[r.index];
  const position = `Card ${r.index + 1} of ${r.queue.length}`;
  return el('section', { class: 'review-panel', 'aria-labelledby': 'review-position' },
    el('div', { class: 'review-head' },
      el('p', { id: 'review-position', class: 'review-position', text: position }),
      card.subject ? el('span', { class: 'subject-tag', text: card.subject }) : null,
      button('End review', { small: true, on_click: () => end_review(ctx) })),
    el('div', { class: 'review-progress', role: 'progressbar', 'aria-label': 'Review progress', 'aria-valuemin': '0',
      'aria-valuemax': String(r.queue.length), 'aria-valuenow': String(r.index) },
    el('div', { class: 'progress-fill', style: { width: `${(r.index / r.queue.length) * 100}%` } })),
    el('div', { class: 'review-card' },
      el('p', { class: 'review-label', text: 'Question' }),
      el('p', { class: 'review-question', text: card.question }),
      r.revealed ? el('div', { class: 'review-answer', 'aria-live': 'polite' },
        el('p', { class: 'review-label', text: 'Answer' }),
        el('p', { class: 'review-answer-text', text: card.answer })) : null),
    r.revealed
      ? el('div', { class: 'review-actions' },
        button('Wrong', { icon_name: 'chevron_left', kind: 'danger', on_click: () => answer(false, ctx), aria_label: 'Wrong (left arrow key)' }),
        button('Right', { icon_name: 'check', kind: 'primary', on_click: () => answer(true, ctx), aria_label: 'Right (right arrow key)' }))
      : el('div', { class: 'review-actions' },
        button('Show answer', { kind: 'primary', on_click: () => reveal(ctx), aria_label: 'Show answer (Space)' })),
    el('p', { class: 'review-keys muted small' },
      el('kbd', { text: 'Space' }), ' shows the answer · ', el('kbd', { text: '→' }), ' right · ', el('kbd', { text: '←' }), ' wrong · ',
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
    if (r.done) {
      if (event.key === 'Escape' || event.key === 'Enter') { event.preventDefault(); end_review(key_ctx); }
      return;
    }
    if (event.key === ' ' || event.key === 'Spacebar') {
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
      el('h3', { class: 'flashcard-question', text: card.question }),
      el('p', { class: 'flashcard-answer', text: card.answer }),
      el('p', { class: 'session-meta' },
        card.subject ? el('span', { class: 'subject-tag', text: card.subject }) : null,
        topic ? el('span', { class: 'muted', text: `Topic: ${topic.name}` }) : null,
        el('span', { class: is_due(card, today) ? 'due-word' : 'muted', text: due_label(card, today) }),
        shown ? el('span', { class: 'muted', text: `right ${card.times_correct}/${shown}` }) : el('span', { class: 'muted', text: 'new' }))),
    el('div', { class: 'row-actions' },
      el('button', { type: 'button', class: 'icon-btn', title: 'Edit', 'aria-label': `Edit card: ${card.question}`, on: { click: () => card_form(card, cards, topics, reload) } }, icon('edit')),
      el('button', {
        type: 'button', class: 'icon-btn danger', title: 'Delete', 'aria-label': `Delete card: ${card.question}`,
        on: { click: (event) => with_busy(event.currentTarget, () => delete_with_undo(card, reload)) },
      }, icon('trash'))));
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
    let cards; let topics;
    try {
      [cards, topics] = await Promise.all([api('get_flashcards'), api('get_topics')]);
    } catch {
      replace_children(root, failed_state('the flashcards', () => ctx.reload()));
      return;
    }
    const today = today_str();
    const reload = () => ctx.reload();
    const topics_by_id = new Map(topics.map((t) => [t.id, t]));
    const add = button('Add card', { icon_name: 'plus', on_click: () => card_form(null, cards, topics, reload) });
    const all_due = cards.filter((c) => is_due(c, today));
    if (!cards.length) {
      replace_children(root, view_header('Flashcards', 'Question on the front, answer on the back', add),
        empty_state('flashcards', 'No cards yet',
          'Add a card with a question and its answer. New cards are due at once; each right answer sends a card further out.',
          button('Add a card', { icon_name: 'plus', kind: 'primary', on_click: () => card_form(null, cards, topics, reload) })));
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
    subject_select.addEventListener('change', () => { state.subject = subject_select.value; ctx.reload(); });
    const search = el('input', { type: 'search', value: state.search, placeholder: 'Search questions and answers', autocomplete: 'off' });
    let timer = null;
    search.addEventListener('input', () => {
      clearTimeout(timer);
      timer = setTimeout(() => { state.search = search.value; ctx.reload(); }, 200);
    });
    const toolbar = el('div', { class: 'card-toolbar' },
      field({ label: 'Subject', control: subject_select, inline: true }).node,
      field({ label: 'Search', control: search, inline: true }).node);

    const list_of = (items) => el('ul', { class: 'flashcard-list' }, items.map((c) => card_item(c, topics_by_id, today, cards, topics, reload)));
    const subtitle = all_due.length ? `${all_due.length} due today · ${cards.length} in all` : `Nothing due today · ${cards.length} in all`;
    const had_focus = document.activeElement === root.querySelector('.card-toolbar input[type=search]');
    replace_children(root, view_header('Flashcards', subtitle, add, review), toolbar,
      el('section', { class: 'card-section', 'aria-labelledby': 'due-title' },
        el('h2', { id: 'due-title', class: 'section-label' }, 'Due now ', el('span', { class: 'count-badge', text: String(due.length) })),
        due.length ? list_of(due) : el('p', { class: 'muted', text: shown.length === cards.length ? 'Nothing is due. Well done.' : 'No due card matches the filter.' })),
      later.length ? el('section', { class: 'card-section', 'aria-labelledby': 'later-title' },
        el('h2', { id: 'later-title', class: 'section-label', text: `Later (${later.length})` }), list_of(later)) : null,
      !shown.length ? el('p', { class: 'muted', text: `No card matches ${state.search ? `“${state.search}”` : 'the filter'}.` }) : null);
    if (had_focus) {
      const input = root.querySelector('.card-toolbar input[type=search]');
      input.focus();
      input.setSelectionRange(input.value.length, input.value.length);
    }
  },
};

