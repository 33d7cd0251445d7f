// Repeating entries on the Days off page: the "Repeat" part of the add forms (weekdays, every N
// weeks) and the one row that stands for a whole series, with its rule, its days on request, the
// change of all of them in the add form and the removal of all of them at once.

import { el, unique_id } from '../dom.js';
import { api } from '../remote.js';
import { with_busy } from '../busy.js';
import { icon } from '../icons.js';
import { notify } from '../notice.js';
import { WEEKDAYS_SHORT, WEEKDAYS_LONG, pretty_day, weekday, start_of_week, days_between } from '../dates.js';

// The weekdays of a rule as words: "Mon, Wed and Fri", "every day", "weekdays".
export function weekdays_text(days) {
  const sorted = [...days].sort((a, b) => a - b);
  if (sorted.length === 7) return 'every day';
  if (sorted.join() === '0,1,2,3,4') return 'Monday to Friday';
  if (sorted.join() === '5,6') return 'weekends';
  const names = sorted.map((d) => (sorted.length === 1 ? WEEKDAYS_LONG[d] : WEEKDAYS_SHORT[d]));
  return names.length === 1 ? names[0] : `${names.slice(0, -1).join(', ')} and ${names.at(-1)}`;
}

export function rule_text(rule) {
  const every = Number(rule.every_weeks) > 1 ? `every ${rule.every_weeks} weeks on ` : '';
  return `${every}${weekdays_text(rule.weekdays)}, ${pretty_day(rule.start_date)} – ${pretty_day(rule.end_date)}`;
}

// Whether `day` is one of the rule's days (weeks counted from the week of the rule's start).
export function rule_matches(rule, day) {
  if (day < rule.start_date || day > rule.end_date || !rule.weekdays.includes(weekday(day))) return false;
  const weeks = Math.round(days_between(start_of_week(rule.start_date), start_of_week(day)) / 7);
  return weeks % (Number(rule.every_weeks) || 1) === 0;
}

// The "Repeat" part of a form: off by default; when on, the form's first and last day bound the series.
// Given the rule of a series being changed, it shows that rule and stays on: a series stays one.
export function repeat_fields(rule = null) {
  const toggle = el('input', { type: 'checkbox', id: unique_id('repeat'), checked: Boolean(rule) });
  const boxes = WEEKDAYS_SHORT.map((name, i) => el('input', {
    type: 'checkbox', value: String(i), id: unique_id(`wd${i}`), 'aria-label': WEEKDAYS_LONG[i], checked: Boolean(rule?.weekdays.includes(i)),
  }));
  const steps = [...new Set([1, 2, 3, 4, Number(rule?.every_weeks) || 1])].sort((a, b) => a - b);
  const every = el('select', { 'aria-label': 'How often' },
    steps.map((n) => el('option', { value: String(n), text: n === 1 ? 'every week' : `every ${n} weeks`, selected: n === (Number(rule?.every_weeks) || 1) })));
  const error = el('p', { class: 'field-error', hidden: true, role: 'alert' });
  const details = el('div', { class: 'repeat-details', hidden: !rule },
    el('fieldset', { class: 'weekday-picks' }, el('legend', { text: 'On' }),
      boxes.map((box, i) => el('label', { class: 'weekday-pick', htmlFor: box.id }, box, el('span', { text: WEEKDAYS_SHORT[i] })))),
    every, error);
  toggle.addEventListener('change', () => { details.hidden = !toggle.checked; });
  const node = el('div', { class: 'field field-check repeat-field' },
    el('label', { class: 'check-label', htmlFor: toggle.id, hidden: Boolean(rule) }, toggle, el('span', { text: 'Repeat on chosen weekdays' })),
    el('p', { class: 'field-hint', text: 'Every chosen weekday from the first day to the last becomes one entry of the series.' }),
    details);
  return {
    node,
    // null when not repeating; otherwise the weekdays and the step, or an error text.
    value() {
      error.hidden = true;
      if (!toggle.checked) return null;
      const weekdays = boxes.filter((b) => b.checked).map((b) => Number(b.value));
      if (!weekdays.length) {
        error.textContent = 'Choose at least one weekday.';
        error.hidden = false;
        return { error: error.textContent };
      }
      return { weekdays, every_weeks: Number(every.value) };
    },
  };
}

// Entries in list order, those of one series gathered at the place of its first entry.
export function group_series(entries) {
  const groups = [];
  const by_id = new Map();
  for (const entry of entries) {
    if (!entry.series_id) { groups.push({ entry }); continue; }
    let group = by_id.get(entry.series_id);
    if (!group) {
      let rule = null;
      try { rule = JSON.parse(entry.series_rule); } catch { rule = null; }
      group = { series_id: entry.series_id, rule, entries: [] };
      by_id.set(entry.series_id, group);
      groups.push(group);
    }
    group.entries.push(entry);
  }
  return groups;
}

// One row for a series: its name, rule and number of days, the days themselves on request, the
// change of the whole series (`edit` opens its form) and its removal (with an undo that makes it
// again from the same rule).
export function series_row(group, { kind_class, icon_name, describe, remove_op, add_op, again, edit, entry_row, today }, on_change) {
  const first = group.entries[0];
  const last_day = group.entries.reduce((m, e) => (e.end_date > m ? e.end_date : m), first.end_date);
  const past = last_day < today;
  const days = el('ul', { class: 'entry-list series-days', hidden: true }, group.entries.map((e) => entry_row(e)));
  const count = group.entries.length;
  const show = el('button', { type: 'button', class: 'btn btn-small', 'aria-expanded': 'false', text: `Show ${count === 1 ? 'the day' : `the ${count} days`}` });
  show.addEventListener('click', () => {
    days.hidden = !days.hidden;
    show.setAttribute('aria-expanded', String(!days.hidden));
    show.textContent = days.hidden ? `Show ${count === 1 ? 'the day' : `the ${count} days`}` : 'Hide the days';
  });
  const name = first.name || describe(first);
  const remove = async () => {
    const answer = await api(remove_op, group.series_id);
    if (!answer.success) { notify(answer.error, { kind: 'error' }); return; }
    notify(`Removed the series “${name}” (${answer.deleted} day${answer.deleted === 1 ? '' : 's'}). The plan was rebuilt.`, {
      action: group.rule ? {
        label: 'Undo',
        run: async () => {
          await api(add_op, { ...again(first), ...group.rule });
          notify(`“${name}” is back.`, { kind: 'success' });
          on_change();
        },
      } : undefined,
    });
    on_change();
  };
  return el('li', { class: ['entry-row', 'series-row', kind_class, past ? 'is-past' : null], dataset: { series: group.series_id } },
    el('span', { class: 'entry-icon', 'aria-hidden': 'true' }, icon(icon_name)),
    el('div', { class: 'entry-main' },
      el('h3', { text: name }),
      el('p', { class: 'muted small series-rule' },
        group.rule ? `Repeats ${rule_text(group.rule)}` : 'Repeating', ` · ${count} day${count === 1 ? '' : 's'} · `, describe(first), past ? ' · over' : ''),
      show, days),
    el('div', { class: 'row-actions' },
      // Its id stays with the series through a change, so focus comes back to it after the form.
      group.rule ? el('button', {
        type: 'button', class: 'icon-btn', id: `edit-series-${group.series_id}`, title: 'Edit the series', 'aria-label': `Edit the series ${name}`,
        on: { click: () => edit(group) },
      }, icon('edit')) : null,
      el('button', {
        type: 'button', class: 'icon-btn danger', title: 'Delete the series', 'aria-label': `Delete the series ${name}`,
        on: { click: (event) => with_busy(event.currentTarget, remove) },
      }, icon('trash'))));
}
