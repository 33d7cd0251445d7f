// "What this changes": the plan of the next 30 days and each coming exam's readiness as they are
// and as a change would make them, before the change is saved. preview_plan runs the real planner
// on a copy of the data, so the figures are the ones the change would give. Settings shows it
// while a planner setting is edited; Statistics under a slider for the recall target.

import { el, replace_children } from '../dom.js';
import { api, try_api } from '../remote.js';
import { with_busy } from '../busy.js';
import { notify } from '../notice.js';
import { pretty_day } from '../dates.js';
import { minutes_label } from '../labels.js';
import { button } from './common.js';

const WAIT_MS = 350;
export const RETENTION_LOW = 0.7;
export const RETENTION_HIGH = 0.97;

const pct = (v) => (v === null || v === undefined ? '—' : `${v}%`);
const per_day = (outlook) => Math.round(outlook.minutes_30d / Math.max(1, outlook.days.length));

function change_word(before, after, unit = '') {
  if (before === after) return 'no change';
  const d = after - before;
  return `${d > 0 ? '+' : '−'}${Math.abs(d)}${unit}`;
}

function totals(current, preview) {
  return el('p', { class: 'preview-totals' },
    `Next 30 days: ${current.reviews_30d} reviews, ${minutes_label(current.minutes_30d)} now; `,
    el('strong', { text: `${preview.reviews_30d} reviews, ${minutes_label(preview.minutes_30d)} after` }),
    ` (about ${minutes_label(per_day(current))} a day now, ${minutes_label(per_day(preview))} after).`);
}

function days_table(current, preview) {
  const rows = current.days.map((now, i) => {
    const after = preview.days[i];
    const changed = now.minutes !== after.minutes || now.sessions !== after.sessions;
    return el('tr', { class: changed ? 'is-changed' : null, dataset: { day: now.date } },
      el('th', { scope: 'row', text: pretty_day(now.date) }),
      el('td', { class: now.over_goal ? 'over-goal' : null, text: minutes_label(now.minutes) || '0 min' }),
      el('td', { class: after.over_goal ? 'over-goal' : null, text: minutes_label(after.minutes) || '0 min' }),
      el('td', { class: 'muted', text: after.kind === 'off' ? 'day off' : change_word(now.minutes, after.minutes, ' min') }));
  });
  return el('div', { class: 'preview-days-scroll' },
    el('table', { class: 'preview-days' },
      el('caption', { class: 'muted small', text: 'Minutes planned per day; changed days are marked, days over the daily goal shown in red.' }),
      el('thead', {}, el('tr', {}, el('th', { scope: 'col', text: 'Day' }), el('th', { scope: 'col', text: 'Now' }),
        el('th', { scope: 'col', text: 'After' }), el('th', { scope: 'col', text: 'Change' }))),
      el('tbody', {}, rows)));
}

function exams_table(current, preview) {
  if (!current.exams.length) return el('p', { class: 'muted small', text: 'No coming exams to compare.' });
  const after_of = new Map(preview.exams.map((e) => [e.exam_id, e.readiness]));
  return el('table', { class: 'preview-exams' },
    el('caption', { class: 'muted small', text: 'Readiness on the exam day: how much of its material you would recall.' }),
    el('thead', {}, el('tr', {}, el('th', { scope: 'col', text: 'Exam' }), el('th', { scope: 'col', text: 'Now' }),
      el('th', { scope: 'col', text: 'After' }))),
    el('tbody', {}, current.exams.map((e) => {
      const after = after_of.get(e.exam_id) ?? null;
      return el('tr', { dataset: { exam: e.exam_id } },
        el('th', { scope: 'row', text: `${e.name} (${pretty_day(e.exam_date)})` }),
        el('td', { text: pct(e.readiness) }),
        el('td', { class: after !== null && e.readiness !== null && after < e.readiness ? 'warn-text' : null, text: pct(after) }));
    })));
}

// The comparison panel. show(changes, note) previews after a pause in the typing, with `note`
// (if any) said under the totals; a newer change replaces an older one still on its way, and
// hide() drops both.
export function preview_panel(title = 'What this changes') {
  const body = el('div', { class: 'preview-body' });
  const node = el('section', { class: 'plan-preview', 'aria-live': 'polite', hidden: true },
    el('h3', { class: 'preview-title', text: title }), body);
  let timer = null;
  let asked = 0;
  const run = async (changes, note, n) => {
    const answer = await try_api('preview_plan', changes);
    if (n !== asked) return;
    node.dataset.state = 'done';
    if (!answer || !answer.success) {
      replace_children(body, el('p', { class: 'preview-error', text: answer?.error || 'The preview could not be made. Try again in a moment.' }));
      return;
    }
    replace_children(body, totals(answer.current, answer.preview), note ? el('p', { class: 'muted small preview-note', text: note }) : null,
      exams_table(answer.current, answer.preview),
      days_table(answer.current, answer.preview));
  };
  return {
    node,
    show(changes, note = '') {
      clearTimeout(timer);
      const n = ++asked;
      node.hidden = false;
      node.dataset.state = 'waiting';
      if (!body.firstChild) replace_children(body, el('p', { class: 'muted small', text: 'Working out the plan with this change…' }));
      timer = setTimeout(() => run(changes, note, n), WAIT_MS);
    },
    hide() {
      clearTimeout(timer);
      asked += 1;
      node.hidden = true;
      delete node.dataset.state;
      replace_children(body);
    },
  };
}

// Statistics: a slider for the recall target with the comparison beneath and a button that makes
// the chosen value the setting.
export function retention_card(settings, ctx) {
  const saved = Number(settings.desired_retention ?? 0.9);
  const start = Math.min(RETENTION_HIGH, Math.max(RETENTION_LOW, Number.isFinite(saved) ? saved : 0.9));
  const slider = el('input', { type: 'range', min: RETENTION_LOW, max: RETENTION_HIGH, step: 0.01, value: String(start),
    id: 'retention-slider', 'aria-describedby': 'retention-value' });
  const value_text = el('output', { id: 'retention-value', for: 'retention-slider', class: 'retention-value' });
  const panel = preview_panel(`What a different target changes`);
  const adopt = button('Use this target', {
    kind: 'primary',
    on_click: (event) => with_busy(/** @type {HTMLButtonElement} */ (event.currentTarget), async () => {
      const value = Number(slider.value);
      try {
        await api('update_settings', { desired_retention: value });
      } catch {
        return;
      }
      notify(`Your recall target is now ${Math.round(value * 100)} %. The plan was rebuilt with it.`, { kind: 'success' });
      await ctx.reload();
    }),
  });
  const update = () => {
    const value = Math.round(Number(slider.value) * 100) / 100;
    value_text.textContent = `${Math.round(value * 100)} %${Math.abs(value - saved) < 0.005 ? ' (your target now)' : ''}`;
    adopt.disabled = Math.abs(value - saved) < 0.005;
    if (adopt.disabled) panel.hide();
    else panel.show({ desired_retention: value });
  };
  slider.addEventListener('input', update);
  update();
  return el('section', { class: 'card chart-card', 'aria-labelledby': 'what-if-title', dataset: { chart: 'what-if' } },
    el('h2', { class: 'chart-title', id: 'what-if-title', text: 'Try another recall target' }),
    el('p', { class: 'chart-sentence', text: 'Move the slider to see how many reviews the next 30 days would hold and how ready you would be for each exam '
      + 'at that target. Nothing changes until you choose to use it.' }),
    el('div', { class: 'retention-picker' }, el('label', { for: 'retention-slider', text: 'Recall target' }), slider, value_text, adopt),
    panel.node);
}
