// Days off: whole days off, reduced days and blocked times, plus study pauses of a subject or a
// topic. Before a day off or a reduced day is saved, the sessions the user placed inside it are
// listed, with the offer to hand them back to the planner.

import { el, replace_children, unique_id } from '../dom.js';
import { api, try_api } from '../remote.js';
import { with_busy } from '../busy.js';
import { icon } from '../icons.js';
import { notify } from '../notice.js';
import { open_dialog } from '../dialog.js';
import { field, report_errors } from '../forms.js';
import { today_str, pretty_day, is_date_str, is_time_str, days_between } from '../dates.js';
import { PRIORITY_WORDS } from '../labels.js';
import { view_header, loading_state, failed_state, button } from './common.js';
import { repeat_fields, group_series, series_row, rule_matches, rule_text } from './series.js';
import { busy_entries_section, from_busy_calendar } from './calendars.js';

function span_text(a, b) {
  if (!b || a === b) return pretty_day(a);
  return `${pretty_day(a)} – ${pretty_day(b)}`;
}

function kind_of(entry) {
  if (entry.date_type === 'off' && entry.start_time && entry.end_time) return 'timed';
  return entry.date_type === 'off' ? 'off' : entry.date_type === 'reduced' ? 'reduced' : 'other';
}

function kind_label(entry) {
  const kind = kind_of(entry);
  if (kind === 'timed') return `Blocked time ${entry.start_time}–${entry.end_time}`;
  if (kind === 'off') return 'Day off';
  if (kind === 'reduced') return `Reduced: priority ${entry.max_priority} (${PRIORITY_WORDS[entry.max_priority] ?? entry.max_priority}) and more important`;
  return String(entry.date_type);
}

// What saving a changed series does to its days (the backend remakes them all).
const SERIES_REMADE = 'Saving makes every day of the series again from these values, also a day you changed or removed on its own.';

// Checks a date range; returns [start error, end error].
export function range_errors(start, end) {
  let start_error = null;
  let end_error = null;
  if (!start) start_error = 'Choose the first day.';
  else if (!is_date_str(start)) start_error = 'The first day is not a valid date.';
  if (end && !is_date_str(end)) end_error = 'The last day is not a valid date.';
  else if (!start_error && end && end < start) end_error = 'The last day comes before the first day.';
  return [start_error, end_error];
}

// Asks which user-placed sessions the range would hit and lets the user decide.
// Resolves with the ids to release ([] to keep them), or null when the user goes back.
function conflict_step(dialog, conflicts) {
  return new Promise((resolve) => {
    let box = null;
    const finish = (value) => {
      box.remove();
      resolve(value);
    };
    const choice = (label, kind, value) => el('button', {
      type: 'button', class: ['btn', kind], text: label, on: { click: () => finish(value) },
    });
    const several = conflicts.length !== 1;
    box = el('div', { class: 'conflicts', role: 'group', 'aria-label': 'Sessions you placed in this range' },
      el('p', {}, el('strong', { text: `${conflicts.length} session${several ? 's' : ''} you placed fall${several ? '' : 's'} in this range:` })),
      el('ul', { class: 'conflict-list' }, conflicts.map((c) => el('li', {},
        el('strong', { text: c.topic_name }), ` · ${pretty_day(c.date)}${c.time ? ` at ${c.time}` : ''}`))),
      el('p', { class: 'muted small', text: several ? 'Handing them back lets the planner move them off these days. Keeping them leaves them where you put them.'
        : 'Handing it back lets the planner move it off these days. Keeping it leaves it where you put it.' }),
      el('div', { class: 'conflict-actions' },
        choice(several ? 'Hand them back to the planner' : 'Hand it back to the planner', 'btn-primary', conflicts.map((c) => c.id)),
        choice(several ? 'Keep them where they are' : 'Keep it where it is', null, []),
        choice('Go back', null, null)));
    dialog.body.append(box);
    box.querySelector('button').focus();
  });
}

// The form of a day off: a new one (entry null), one entry (entry), or a whole series (`series`,
// with entry its first entry), which is saved as one change of the series.
function special_form(entry, on_change, series = null) {
  const editing = Boolean(entry) && !series;
  const rule = series?.rule ?? null;
  const today = today_str();
  const name = el('input', { type: 'text', value: entry?.name ?? '', maxlength: 200, autocomplete: 'off', placeholder: 'e.g. Holiday, Family visit' });
  const kind_name = unique_id('kind');
  const initial_kind = entry ? kind_of(entry) : 'off';
  const kinds = [
    ['off', 'Day off', 'Nothing is planned on these days.'],
    ['reduced', 'Reduced day', 'Only important topics, and fewer sessions.'],
    ['timed', 'Blocked time', 'A time to keep free inside a day; the day stays open.'],
  ];
  const kind_inputs = kinds.map(([value]) => el('input', { type: 'radio', name: kind_name, value, id: `${kind_name}-${value}`, checked: initial_kind === value }));
  const kind_box = el('fieldset', { class: 'kind-picks' }, el('legend', { text: 'Kind' }),
    kinds.map(([value, label, hint], i) => el('div', { class: 'radio-card' }, kind_inputs[i],
      el('label', { htmlFor: kind_inputs[i].id }, el('strong', { text: label }), el('span', { class: 'muted small', text: hint })))));
  const start = el('input', { type: 'date', value: rule?.start_date ?? entry?.start_date ?? today });
  const end = el('input', { type: 'date', value: rule?.end_date ?? entry?.end_date ?? entry?.start_date ?? today });
  const priority = el('select', {}, [1, 2, 3, 4].map((p) => el('option', { value: String(p), text: `${p} — ${PRIORITY_WORDS[p]} and more important`, selected: Number(entry?.max_priority ?? 2) === p })));
  const start_time = el('input', { type: 'time', value: entry?.start_time ?? '' });
  const end_time = el('input', { type: 'time', value: entry?.end_time ?? '' });
  const f = {
    name: field({ label: 'Name', control: name, wide: true }),
    start: field({ label: 'First day', control: start }),
    end: field({ label: 'Last day', control: end, hint: 'The same as the first day for a single day.' }),
    priority: field({ label: 'Topics still planned', control: priority }),
    start_time: field({ label: 'From', control: start_time }),
    end_time: field({ label: 'Until', control: end_time }),
  };
  const reduced_row = el('div', { class: 'field-row' }, f.priority.node);
  const timed_row = el('div', { class: 'field-row' }, f.start_time.node, f.end_time.node);
  const kind = () => kind_inputs.find((i) => i.checked)?.value || 'off';
  const sync = () => {
    reduced_row.hidden = kind() !== 'reduced';
    timed_row.hidden = kind() !== 'timed';
  };
  for (const i of kind_inputs) i.addEventListener('change', sync);
  start.addEventListener('change', () => { if (!end.value || end.value < start.value) end.value = start.value; });
  sync();
  const repeat = editing ? null : repeat_fields(rule);

  open_dialog({
    title: series ? `Edit the series “${entry.name}”` : editing ? `Edit “${entry.name}”` : 'Add a day off',
    intro: series ? SERIES_REMADE : undefined,
    wide: true,
    body: [f.name.node, kind_box, el('div', { class: 'field-row' }, f.start.node, f.end.node), repeat?.node ?? null, reduced_row, timed_row],
    submit: {
      label: editing || series ? 'Save changes' : 'Save',
      run: async (dialog) => {
        const k = kind();
        const [start_error, end_error] = range_errors(start.value, end.value);
        let time_error = null;
        let end_time_error = null;
        if (k === 'timed') {
          if (!is_time_str(start_time.value)) time_error = 'Enter the start time, for example 14:00.';
          if (!is_time_str(end_time.value)) end_time_error = 'Enter the end time, for example 16:00.';
          else if (!time_error && end_time.value <= start_time.value) end_time_error = 'The end time must come after the start time.';
        }
        const repeated = repeat?.value() ?? null;
        const ok = report_errors([
          [f.name, name.value.trim() ? null : 'Give it a name.'],
          [f.start, start_error], [f.end, end_error],
          [f.start_time, time_error], [f.end_time, end_time_error],
        ]);
        if (!ok || repeated?.error) return false;
        const data = {
          name: name.value.trim(),
          start_date: start.value,
          end_date: end.value || start.value,
          date_type: k === 'reduced' ? 'reduced' : 'off',
          max_priority: Number(priority.value),
          start_time: k === 'timed' ? start_time.value : null,
          end_time: k === 'timed' ? end_time.value : null,
        };
        const whole = repeated ? { ...data, ...repeated } : null;
        let release = [];
        if (k !== 'timed') {
          const conflicts = (await api('get_manual_conflicts', data.start_date, data.end_date, data.date_type, data.max_priority))
            .filter((c) => !whole || rule_matches(whole, c.date));
          if (conflicts.length) {
            dialog.submit_button.hidden = true;
            const answer = await conflict_step(dialog, conflicts);
            dialog.submit_button.hidden = false;
            if (answer === null) return false;
            release = answer;
          }
        }
        if (whole) {
          const made = series ? await api('update_special_date_series', series.series_id, whole) : await api('add_special_date_series', whole);
          if (!made.success) { notify(made.error, { kind: 'error' }); return false; }
          if (release.length) await api('release_sessions', release);
          notify(`${series ? 'Saved' : 'Added'} “${data.name}” on ${made.created} day${made.created === 1 ? '' : 's'}, ${rule_text(whole)}. The plan was rebuilt`
            + `${made.workouts_moved ? `; ${made.workouts_moved} workout${made.workouts_moved === 1 ? '' : 's'} moved` : ''}.`, { kind: 'success' });
          on_change();
          return true;
        }
        const result = editing ? await api('update_special_date', entry.id, data) : await api('add_special_date', data);
        if (release.length) await api('release_sessions', release);
        const moved = Number(result.workouts_moved) || 0;
        const n = days_between(data.start_date, data.end_date) + 1;
        notify(`${editing ? 'Saved' : 'Added'} “${data.name}” (${n === 1 ? '1 day' : `${n} days`}). The plan was rebuilt`
          + `${release.length ? `, and ${release.length} session${release.length === 1 ? ' was' : 's were'} handed back to the planner` : ''}`
          + `${moved ? `; ${moved} workout${moved === 1 ? '' : 's'} moved` : ''}.`, { kind: 'success' });
        on_change();
        return true;
      },
    },
  });
}

// The form of a pause: a new one, or a whole series of pauses (`series`), saved as one change of it.
function pause_form(topics, on_change, series = null) {
  const today = today_str();
  const first = series?.entries[0] ?? null;
  const rule = series?.rule ?? null;
  // A series keeps the subject or topic it pauses even when no topic of it is left.
  const subjects = [...new Set([...topics.map((t) => t.subject), ...(first?.subject ? [first.subject] : [])])].sort();
  const choices = first?.topic_id && !topics.some((t) => t.id === first.topic_id)
    ? [...topics, { id: first.topic_id, name: first.topic_name || 'a deleted topic', subject: 'deleted' }] : topics;
  const scope_name = unique_id('scope');
  const scopes = [['subject', 'A whole subject'], ['topic', 'One topic']];
  const initial_scope = first?.scope === 'topic' ? 'topic' : 'subject';
  const scope_inputs = scopes.map(([value]) => el('input', { type: 'radio', name: scope_name, value, id: `${scope_name}-${value}`, checked: value === initial_scope }));
  const scope_box = el('fieldset', { class: 'kind-picks' }, el('legend', { text: 'Pause' }),
    scopes.map(([, label], i) => el('div', { class: 'radio-card' }, scope_inputs[i], el('label', { htmlFor: scope_inputs[i].id, text: label }))));
  const name = el('input', { type: 'text', value: first?.name ?? '', maxlength: 200, autocomplete: 'off', placeholder: 'e.g. Chemistry on hold' });
  const subject = el('select', {}, subjects.map((s) => el('option', { value: s, text: s, selected: s === first?.subject })));
  const topic = el('select', {}, choices.map((t) => el('option', { value: t.id, text: `${t.name} — ${t.subject}`, selected: t.id === first?.topic_id })));
  const start = el('input', { type: 'date', value: rule?.start_date ?? today });
  const end = el('input', { type: 'date', value: rule?.end_date ?? today });
  const f = {
    name: field({ label: 'Name (optional)', control: name, wide: true }),
    subject: field({ label: 'Subject', control: subject }),
    topic: field({ label: 'Topic', control: topic }),
    start: field({ label: 'First day', control: start }),
    end: field({ label: 'Last day', control: end }),
  };
  const scope = () => scope_inputs.find((i) => i.checked)?.value || 'subject';
  const sync = () => {
    f.subject.node.hidden = scope() !== 'subject';
    f.topic.node.hidden = scope() !== 'topic';
  };
  for (const i of scope_inputs) i.addEventListener('change', sync);
  start.addEventListener('change', () => { if (!end.value || end.value < start.value) end.value = start.value; });
  sync();
  const repeat = repeat_fields(rule);
  const save_label = series ? 'Save changes' : 'Add pause';
  let warned_past = '';
  open_dialog({
    title: series ? `Edit the series “${first.name || pause_what(first)}”` : 'Pause a subject or a topic',
    intro: series ? SERIES_REMADE : 'Nothing of it is planned while the pause lasts; its reviews resume afterwards.',
    body: [scope_box, f.subject.node, f.topic.node, el('div', { class: 'field-row' }, f.start.node, f.end.node), repeat.node, f.name.node],
    submit: {
      label: save_label,
      run: async () => {
        const s = scope();
        const [start_error, end_error] = range_errors(start.value, end.value);
        const ok = report_errors([
          [f.subject, s === 'subject' && !subject.value ? 'Choose a subject.' : null],
          [f.topic, s === 'topic' && !topic.value ? 'Choose a topic.' : null],
          [f.start, start_error], [f.end, end_error],
        ]);
        const repeated = repeat.value();
        if (!ok || repeated?.error) return false;
        // A pause wholly in the past changes no plan: said once, then taken as meant.
        const last_day = end.value || start.value;
        if (last_day < today_str() && warned_past !== `${start.value}/${last_day}`) {
          warned_past = `${start.value}/${last_day}`;
          report_errors([[f.end, `This pause ended before today, so it changes nothing in the plan. Choose later days, or select “${save_label}” again to keep it as a record.`]]);
          return false;
        }
        const chosen = choices.find((t) => t.id === topic.value);
        const what = s === 'subject' ? subject.value : chosen?.name;
        const data = {
          name: name.value.trim() || `${what} paused`,
          scope: s,
          subject: s === 'subject' ? subject.value : null,
          topic_id: s === 'topic' ? topic.value : null,
          topic_name: s === 'topic' ? chosen?.name ?? null : null,
          start_date: start.value,
          end_date: end.value || start.value,
        };
        if (repeated) {
          const whole = { ...data, ...repeated };
          const made = series ? await api('update_study_restriction_series', series.series_id, whole) : await api('add_study_restriction_series', whole);
          if (!made.success) { notify(made.error, { kind: 'error' }); return false; }
          notify(`${what} is paused on ${made.created} day${made.created === 1 ? '' : 's'}, ${rule_text(whole)}. The plan was rebuilt.`, { kind: 'success' });
          on_change();
          return true;
        }
        await api('add_study_restriction', data);
        notify(`${what} is paused ${span_text(data.start_date, data.end_date)}. The plan was rebuilt.`, { kind: 'success' });
        on_change();
        return true;
      },
    },
  });
}

// What it takes to make an entry again (undo of a removal).
function special_again(entry) {
  return {
    name: entry.name, start_date: entry.start_date, end_date: entry.end_date, date_type: entry.date_type,
    max_priority: entry.max_priority, start_time: entry.start_time, end_time: entry.end_time,
  };
}

function pause_again(pause) {
  return {
    name: pause.name, scope: pause.scope, subject: pause.subject, topic_id: pause.topic_id,
    topic_name: pause.topic_name, start_date: pause.start_date, end_date: pause.end_date,
  };
}

function pause_what(pause) {
  return pause.scope === 'topic' ? `Topic: ${pause.topic_name || 'a deleted topic'}` : `Subject: ${pause.subject ?? ''}`;
}

async function delete_special(entry, on_change) {
  await api('delete_special_date', entry.id);
  const again = special_again(entry);
  notify(`Removed “${entry.name}”. The plan was rebuilt.`, {
    action: { label: 'Undo', run: async () => { await api('add_special_date', again); notify(`“${entry.name}” is back.`, { kind: 'success' }); on_change(); } },
  });
  on_change();
}

async function delete_pause(pause, on_change) {
  await api('delete_study_restriction', pause.id);
  const again = pause_again(pause);
  notify(`Ended the pause “${pause.name}”. The plan was rebuilt.`, {
    action: { label: 'Undo', run: async () => { await api('add_study_restriction', again); notify(`“${pause.name}” is back.`, { kind: 'success' }); on_change(); } },
  });
  on_change();
}

function entry_row(entry, today, on_change) {
  const past = entry.end_date < today;
  const kind = kind_of(entry);
  return el('li', { class: ['entry-row', `kind-${kind}`, past ? 'is-past' : null] },
    el('span', { class: 'entry-icon', 'aria-hidden': 'true' }, icon(kind === 'timed' ? 'clock' : kind === 'off' ? 'days_off' : 'info')),
    el('div', { class: 'entry-main' },
      el('h3', { text: entry.name }),
      el('p', { class: 'muted small' }, span_text(entry.start_date, entry.end_date), ' · ', kind_label(entry), past ? ' · over' : '')),
    el('div', { class: 'row-actions' },
      el('button', { type: 'button', class: 'icon-btn', title: 'Edit', 'aria-label': `Edit ${entry.name}`, on: { click: () => special_form(entry, on_change) } }, icon('edit')),
      el('button', {
        type: 'button', class: 'icon-btn danger', title: 'Delete', 'aria-label': `Delete ${entry.name}`,
        on: { click: (event) => with_busy(event.currentTarget, () => delete_special(entry, on_change)) },
      }, icon('trash'))));
}

function pause_row(pause, today, on_change) {
  const past = pause.end_date < today;
  const what = pause_what(pause);
  return el('li', { class: ['entry-row', 'kind-pause', past ? 'is-past' : null] },
    el('span', { class: 'entry-icon', 'aria-hidden': 'true' }, icon('pause')),
    el('div', { class: 'entry-main' },
      el('h3', { text: pause.name || what }),
      el('p', { class: 'muted small' }, span_text(pause.start_date, pause.end_date), ' · ', what, past ? ' · over' : '')),
    el('div', { class: 'row-actions' },
      el('button', {
        type: 'button', class: 'icon-btn danger', title: 'Remove', 'aria-label': `Remove ${pause.name || what}`,
        on: { click: (event) => with_busy(event.currentTarget, () => delete_pause(pause, on_change)) },
      }, icon('trash'))));
}

export const days_off_view = {
  id: 'days_off',
  title: 'Days off',
  icon: 'days_off',

  async show(root, ctx) {
    if (!root.querySelector('.entries')) replace_children(root, loading_state('Loading days off…'));
    let all_specials; let pauses; let topics; let busy_calendars;
    try {
      [all_specials, pauses, topics, busy_calendars] = await Promise.all([api('get_special_dates'), api('get_study_restrictions'),
        api('get_topic_names'), try_api('get_busy_calendars')]);
    } catch {
      replace_children(root, failed_state('the days off', () => ctx.reload()));
      return;
    }
    const today = today_str();
    const reload = () => ctx.reload();
    // A busy calendar's entries are listed apart, read-only: they change with their calendar.
    const specials = all_specials.filter((s) => !from_busy_calendar(s));
    replace_children(root,
      view_header('Days off', 'Days without study, lighter days and pauses. The plan works around them.',
        button('Add day off', { icon_name: 'plus', kind: 'primary', on_click: () => special_form(null, reload) }),
        button('Pause a subject', { icon_name: 'pause', on_click: () => (topics.length ? pause_form(topics, reload) : notify('Add a topic first; a pause stops a subject or a topic.', { kind: 'warning' })) })),
      el('section', { class: 'entries', 'aria-labelledby': 'days-off-heading' },
        el('h2', { id: 'days-off-heading', class: 'section-label', text: 'Days off, reduced days and blocked times' }),
        specials.length ? el('ul', { class: 'entry-list' }, group_series(specials).map((g) => (g.entry ? entry_row(g.entry, today, reload)
          : series_row(g, {
            kind_class: `kind-${kind_of(g.entries[0])}`, icon_name: kind_of(g.entries[0]) === 'timed' ? 'clock' : 'days_off',
            describe: kind_label, remove_op: 'delete_special_date_series', add_op: 'add_special_date_series', again: special_again,
            edit: (group) => special_form(group.entries[0], reload, group), entry_row: (e) => entry_row(e, today, reload), today,
          }, reload))))
          : el('p', { class: 'muted', text: 'None yet. Add holidays, busy days or times you want kept free.' })),
      busy_entries_section(all_specials, busy_calendars, today, ctx.go),
      el('section', { class: 'entries', 'aria-labelledby': 'pauses-heading' },
        el('h2', { id: 'pauses-heading', class: 'section-label', text: 'Study pauses' }),
        pauses.length ? el('ul', { class: 'entry-list' }, group_series(pauses).map((g) => (g.entry ? pause_row(g.entry, today, reload)
          : series_row(g, {
            kind_class: 'kind-pause', icon_name: 'pause', describe: pause_what, remove_op: 'delete_study_restriction_series',
            add_op: 'add_study_restriction_series', again: pause_again, edit: (group) => pause_form(topics, reload, group), entry_row: (e) => pause_row(e, today, reload), today,
          }, reload))))
          : el('p', { class: 'muted', text: 'No pauses. Pause a subject or a topic to leave it out of the plan for a while.' })));
  },
};
