// Exams: each exam with its countdown, the topics it covers and its readiness (the predicted
// recall of those topics on the exam day); add, edit, delete with undo.

import { el, replace_children, unique_id } from '../dom.js';
import { api } from '../remote.js';
import { with_busy } from '../busy.js';
import { icon } from '../icons.js';
import { notify } from '../notice.js';
import { open_dialog } from '../dialog.js';
import { field, report_errors } from '../forms.js';
import { today_str, long_day, relative_day, is_date_str } from '../dates.js';
import { view_header, loading_state, failed_state, empty_state, button } from './common.js';

export const IMPORTANCE_WORDS = { 1: 'Low', 2: 'Normal', 3: 'High' };

function norm(text) {
  return String(text ?? '').trim().toLowerCase();
}

// The topics an exam bears on: its linked topics, else every topic of its subject, else all.
export function covered_topics(exam, topics) {
  const ids = Array.isArray(exam.topic_ids) ? exam.topic_ids : [];
  if (ids.length) return topics.filter((t) => ids.includes(t.id));
  const subject = norm(exam.subject);
  return subject ? topics.filter((t) => norm(t.subject) === subject) : topics;
}

function coverage_text(exam, topics) {
  const ids = Array.isArray(exam.topic_ids) ? exam.topic_ids : [];
  const covered = covered_topics(exam, topics);
  if (ids.length) {
    const missing = ids.length - covered.length;
    return `${covered.map((t) => t.name).join(', ') || 'No topics'}${missing > 0 ? ` (${missing} deleted)` : ''}`;
  }
  if (norm(exam.subject)) return `All topics of ${exam.subject.trim()} (${covered.length})`;
  return `All topics (${covered.length})`;
}

// Readiness counts the reviews still planned before the exam as done; topics never reviewed
// are predicted from those planned reviews alone, so the figure says so and counts them.
function readiness_block(exam, topics) {
  if (exam.is_past) return el('p', { class: 'muted small', text: 'This exam is over.' });
  const covered = covered_topics(exam, topics);
  const never = covered.filter((t) => !t.last_review_date).length;
  if (exam.readiness === null || exam.readiness === undefined) {
    return el('p', { class: 'muted small', text: 'Readiness: not known yet — it needs topics that have been reviewed.' });
  }
  const r = Number(exam.readiness);
  return el('div', { class: 'readiness' },
    el('div', { class: 'readiness-head' }, el('span', { text: 'Readiness if you do the planned reviews' }), el('strong', { text: `${r} %` })),
    el('div', {
      class: 'progress-track', role: 'progressbar', 'aria-label': `Readiness for ${exam.name}`,
      'aria-valuemin': '0', 'aria-valuemax': '100', 'aria-valuenow': String(r),
    }, el('div', { class: ['progress-fill', r < 60 ? 'low' : r < 80 ? 'mid' : 'high'], style: { width: `${Math.max(0, Math.min(100, r))}%` } })),
    never ? el('p', { class: 'readiness-never warn-text small', text: `${never} of its ${covered.length} topic${covered.length === 1 ? '' : 's'} ${never === 1 ? 'has' : 'have'} never been reviewed yet.` }) : null,
    el('p', { class: 'muted small', text: 'The predicted recall of its topics on the exam day, counting the reviews planned before it as done.' }));
}

function exam_form(exam, topics, on_change) {
  const editing = Boolean(exam);
  const subjects = [...new Set(topics.map((t) => t.subject))].sort();
  const name = el('input', { type: 'text', value: exam?.name ?? '', maxlength: 200, autocomplete: 'off' });
  const subject = el('input', { type: 'text', value: exam?.subject ?? '', list: 'exam-subjects', maxlength: 100, autocomplete: 'off' });
  const date = el('input', { type: 'date', value: exam?.exam_date ?? '', min: editing ? null : today_str() });
  const importance = el('select', {}, [1, 2, 3].map((i) => el('option', {
    value: String(i), text: `${i} — ${IMPORTANCE_WORDS[i]}`, selected: Number(exam?.importance ?? 2) === i,
  })));
  const notes = el('textarea', { rows: 2, maxlength: 2000, text: exam?.notes ?? '' });
  const chosen = new Set(Array.isArray(exam?.topic_ids) ? exam.topic_ids : []);
  const boxes = topics.map((t) => {
    const id = unique_id('exam-topic');
    const box = el('input', { type: 'checkbox', id, value: t.id, checked: chosen.has(t.id) });
    return { box, node: el('li', {}, box, el('label', { htmlFor: id }, el('span', { text: t.name }), el('span', { class: 'muted small', text: ` ${t.subject}` }))) };
  });
  const f = {
    name: field({ label: 'Name', control: name, wide: true }),
    subject: field({ label: 'Subject', control: subject, hint: 'Used when no topics are ticked below.' }),
    date: field({ label: 'Exam day', control: date }),
    importance: field({ label: 'Importance', control: importance, hint: 'Higher importance raises the recall target more steeply in the last three weeks.' }),
    notes: field({ label: 'Notes (optional)', control: notes, wide: true }),
  };
  const topics_box = el('fieldset', { class: 'topic-picks' },
    el('legend', { text: 'Topics it covers' }),
    el('p', { class: 'field-hint', text: 'Tick the topics the exam covers. Leave all unticked to cover every topic of the subject (or every topic when the subject is empty).' }),
    topics.length ? el('ul', { class: 'check-list' }, boxes.map((b) => b.node)) : el('p', { class: 'muted small', text: 'No topics yet.' }));
  open_dialog({
    title: editing ? `Edit “${exam.name}”` : 'Add an exam',
    intro: 'As an exam comes near, its topics are reviewed more often so they are fresh on the day.',
    wide: true,
    body: [f.name.node, el('div', { class: 'field-row' }, f.subject.node, f.date.node, f.importance.node), topics_box, f.notes.node,
      el('datalist', { id: 'exam-subjects' }, subjects.map((s) => el('option', { value: s })))],
    submit: {
      label: editing ? 'Save changes' : 'Add exam',
      run: async () => {
        const n = name.value.trim();
        const d = date.value;
        let date_error = null;
        if (!d) date_error = 'Choose the day of the exam.';
        else if (!is_date_str(d)) date_error = 'That is not a valid date.';
        else if (!editing && d < today_str()) date_error = 'That day has passed; choose today or a later day.';
        if (!report_errors([[f.name, n ? null : 'Give the exam a name.'], [f.date, date_error]])) return false;
        const data = {
          name: n, subject: subject.value.trim(), exam_date: d, importance: Number(importance.value),
          topic_ids: boxes.filter((b) => b.box.checked).map((b) => b.box.value), notes: notes.value.trim(),
        };
        if (editing) {
          await api('update_exam', exam.id, data);
          notify(`Saved “${n}”. The plan was rebuilt.`, { kind: 'success' });
        } else {
          await api('add_exam', data);
          notify(`Added “${n}” on ${long_day(d, false)}. The plan was rebuilt around it.`, { kind: 'success' });
        }
        on_change();
        return true;
      },
    },
  });
}

async function delete_with_undo(exam, on_change) {
  await api('delete_exam', exam.id);
  const again = {
    name: exam.name, subject: exam.subject, exam_date: exam.exam_date, importance: exam.importance,
    topic_ids: exam.topic_ids, notes: exam.notes,
  };
  notify(`Deleted the exam “${exam.name}”.`, {
    action: {
      label: 'Undo',
      run: async () => {
        await api('add_exam', again);
        notify(`“${exam.name}” is back.`, { kind: 'success' });
        on_change();
      },
    },
  });
  on_change();
}

function exam_card(exam, topics, on_change) {
  const today = today_str();
  const countdown = exam.days_until === null || exam.days_until === undefined ? 'date not readable'
    : exam.days_until === 0 ? 'today' : relative_day(exam.exam_date, today);
  return el('li', { class: ['exam-card', exam.is_past ? 'is-past' : null, exam.days_until !== null && exam.days_until <= 14 && !exam.is_past ? 'is-near' : null] },
    el('div', { class: 'exam-date' },
      el('span', { class: 'exam-countdown', text: countdown }),
      el('span', { class: 'muted small', text: long_day(exam.exam_date) })),
    el('div', { class: 'exam-main' },
      el('div', { class: 'session-title-row' },
        el('h3', { text: exam.name }),
        exam.subject ? el('span', { class: 'subject-tag', text: exam.subject }) : null,
        el('span', { class: ['badge', `importance-${exam.importance}`], text: `Importance: ${IMPORTANCE_WORDS[exam.importance] ?? exam.importance}` })),
      el('p', { class: 'exam-covers' }, el('span', { class: 'muted', text: 'Covers: ' }), coverage_text(exam, topics)),
      exam.notes ? el('p', { class: 'exam-notes', text: exam.notes }) : null,
      readiness_block(exam, topics)),
    el('div', { class: 'row-actions' },
      el('button', { type: 'button', class: 'icon-btn', title: 'Edit', 'aria-label': `Edit ${exam.name}`, on: { click: () => exam_form(exam, topics, on_change) } }, icon('edit')),
      el('button', {
        type: 'button', class: 'icon-btn danger', title: 'Delete', 'aria-label': `Delete ${exam.name}`,
        on: { click: (event) => with_busy(event.currentTarget, () => delete_with_undo(exam, on_change)) },
      }, icon('trash'))));
}

export const exams_view = {
  id: 'exams',
  title: 'Exams',
  icon: 'exams',

  async show(root, ctx) {
    if (!root.querySelector('.exam-list, .empty-state')) replace_children(root, loading_state('Loading the exams…'));
    let exams; let topics;
    try {
      [exams, topics] = await Promise.all([api('get_exams'), api('get_topic_names')]);
    } catch {
      replace_children(root, failed_state('the exams', () => ctx.reload()));
      return;
    }
    const reload = () => ctx.reload();
    const add = button('Add exam', { icon_name: 'plus', kind: 'primary', on_click: () => exam_form(null, topics, reload) });
    const upcoming = exams.filter((e) => !e.is_past);
    const past = exams.filter((e) => e.is_past);
    const header = view_header('Exams', upcoming.length ? `${upcoming.length} coming up` : 'Dates to be ready for', add);
    if (!exams.length) {
      replace_children(root, header, empty_state('exams', 'No exams yet',
        'Add an exam and the topics it covers; their reviews tighten as the day comes near, and you see how ready you are.',
        button('Add an exam', { icon_name: 'plus', kind: 'primary', on_click: () => exam_form(null, topics, reload) })));
      return;
    }
    replace_children(root, header,
      upcoming.length ? el('ul', { class: 'exam-list' }, upcoming.map((e) => exam_card(e, topics, reload)))
        : el('p', { class: 'muted', text: 'No exam is coming up.' }),
      past.length ? el('details', { class: 'past-exams' },
        el('summary', { text: `Past exams (${past.length})` }),
        el('ul', { class: 'exam-list' }, past.map((e) => exam_card(e, topics, reload)))) : null);
  },
};
