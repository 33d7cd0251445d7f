// Calendars: the Settings section that publishes the plan to the student's CalDAV calendar
// (account, status, Sync now, alarms), subscribes to busy calendars whose events the plan works
// around, and sets the daily reminder; and the read-only views of busy entries that Days off and
// the week grid show.

import { el, replace_children, unique_id } from '../dom.js';
import { api, try_api } from '../remote.js';
import { with_busy } from '../busy.js';
import { icon } from '../icons.js';
import { notify } from '../notice.js';
import { open_dialog, confirm_dialog } from '../dialog.js';
import { field, report_errors } from '../forms.js';
import { pretty_day, is_time_str } from '../dates.js';
import { button } from './common.js';

const ALARM_CHOICES = [5, 10, 15, 30, 60, 120, 1440];
const MAX_ALARM_MINUTES = 10080;

const plural = (n, one, many = `${one}s`) => `${n} ${n === 1 ? one : many}`;

// "Mon 21 Dec, 10:15" of a stored "YYYY-MM-DDTHH:MM:SS" time.
export function moment_text(stamp) {
  if (typeof stamp !== 'string' || stamp.length < 16) return 'never';
  return `${pretty_day(stamp.slice(0, 10))}, ${stamp.slice(11, 16)}`;
}

function alarm_text(minutes) {
  if (minutes === null || minutes === undefined) return 'No alarm';
  if (minutes === 0) return 'At the start';
  if (minutes % 1440 === 0) return `${plural(minutes / 1440, 'day')} before`;
  if (minutes % 60 === 0) return `${plural(minutes / 60, 'hour')} before`;
  return `${minutes} minutes before`;
}

// What a busy calendar brought, in words: "24 events: 2 days off, 20 blocked times, 3 reduced days".
export function busy_counts_text(r) {
  const parts = [];
  if (r.days_off) parts.push(plural(r.days_off, 'day off', 'days off'));
  if (r.blocks) parts.push(plural(r.blocks, 'blocked time'));
  if (r.reduced_days) parts.push(plural(r.reduced_days, 'reduced day'));
  return `${plural(Number(r.events) || 0, 'event')}${parts.length ? `: ${parts.join(', ')}` : ''}`;
}

// An inline message under a form, read out when it changes.
function form_message() {
  const node = el('p', { class: 'calendar-message', role: 'alert', hidden: true });
  return {
    node,
    show(text) { node.textContent = text; node.hidden = !text; },
  };
}

function status_line(account) {
  const failed = account.status === 'failed';
  const word = failed ? 'Failed' : account.status === 'ok' ? 'Up to date' : 'Waiting for the first sync';
  return el('p', { class: ['calendar-status', failed ? 'is-failed' : `is-${account.status}`], 'aria-live': 'polite' },
    icon(failed ? 'alert' : account.status === 'ok' ? 'check' : 'clock'),
    el('span', {}, el('strong', { text: word }),
      failed && account.error ? `: ${account.error}` : '',
      ` · last sync ${moment_text(account.last_sync)}`));
}

function account_form(previous, on_saved) {
  const input = (props) => el('input', { autocomplete: 'off', spellcheck: false, ...props });
  const c = {
    url: input({ type: 'url', value: previous?.url ?? '', placeholder: 'https://cloud.example.org/remote.php/dav/' }),
    username: input({ type: 'text', value: previous?.username ?? '' }),
    password: input({ type: 'password', autocomplete: 'new-password' }),
    calendar_url: input({ type: 'url', value: previous?.calendar_url ?? '', placeholder: 'found by itself when empty' }),
  };
  const f = {
    url: field({ label: 'Server address', control: c.url, hint: 'The CalDAV address of your calendar service (https://).' }),
    username: field({ label: 'User name', control: c.username }),
    password: field({ label: 'Password', control: c.password, hint: 'Kept in your desktop’s keyring, never in Quillet’s files. An app password works too.' }),
    calendar_url: field({ label: 'Calendar address (optional)', control: c.calendar_url, hint: 'Leave empty: Quillet finds your calendars and makes one named “Quillet”.' }),
  };
  const message = form_message();
  const save = el('button', { type: 'submit', class: 'btn btn-primary', text: 'Check and save' });
  const form = el('form', { class: 'calendar-account-form', novalidate: true, 'aria-label': 'Calendar account' },
    f.url.node, el('div', { class: 'field-row' }, f.username.node, f.password.node), f.calendar_url.node,
    message.node, el('div', { class: 'calendar-form-actions' }, save));
  form.addEventListener('submit', (event) => {
    event.preventDefault();
    with_busy(save, async () => {
      message.show('');
      const url = c.url.value.trim();
      const ok = report_errors([
        [f.url, url ? null : 'Enter the server address.'],
        [f.username, c.username.value.trim() ? null : 'Enter your user name.'],
        [f.password, c.password.value ? null : 'Enter your password.'],
      ]);
      if (!ok) return;
      const fields = { url, username: c.username.value.trim(), password: c.password.value };
      if (c.calendar_url.value.trim()) fields.calendar_url = c.calendar_url.value.trim();
      message.show('Checking the login…');
      const answer = await try_api('set_calendar_account', fields);
      if (!answer || answer.success !== true) {
        message.show(`The account was not saved: ${answer?.error || 'Quillet could not be reached.'}`);
        c.password.focus();
        return;
      }
      c.password.value = '';
      notify(`Signed in. The plan goes to ${answer.calendar_url}.`, { kind: 'success' });
      await on_saved();
    });
  });
  return form;
}

function alarm_form(settings, on_saved) {
  const current = settings.calendar_alarm_minutes ?? null;
  const choices = [...new Set([...ALARM_CHOICES, ...(current === null ? [] : [current])])].sort((a, b) => a - b);
  const select = el('select', {},
    el('option', { value: '', text: 'No alarm', selected: current === null }),
    choices.map((m) => el('option', { value: String(m), text: alarm_text(m), selected: current === m })));
  const f = field({ label: 'Alarm on published events', control: select, hint: 'Your phone reminds you this long before each session.' });
  const save = el('button', { type: 'submit', class: 'btn', text: 'Save alarm' });
  const form = el('form', { class: 'calendar-alarm-form', novalidate: true }, f.node, el('div', { class: 'calendar-form-actions' }, save));
  form.addEventListener('submit', (event) => {
    event.preventDefault();
    with_busy(save, async () => {
      const minutes = select.value === '' ? null : Math.min(MAX_ALARM_MINUTES, Number(select.value));
      try {
        await api('update_settings', { calendar_alarm_minutes: minutes });
      } catch {
        return;
      }
      notify(minutes === null ? 'Published events carry no alarm from the next sync on.'
        : `Published events carry an alarm ${alarm_text(minutes).toLowerCase()} from the next sync on.`, { kind: 'success' });
      await on_saved();
    });
  });
  return form;
}

function remove_account(account, on_change) {
  const also = el('input', { type: 'checkbox', id: unique_id('delete-events') });
  open_dialog({
    title: 'Remove the calendar account?',
    intro: 'Quillet stops publishing the plan and forgets the password.',
    body: el('div', { class: 'field field-check' },
      el('label', { class: 'check-label', htmlFor: also.id }, also,
        el('span', { text: 'Also delete the events Quillet published from the calendar' }))),
    submit: {
      label: 'Remove account',
      danger: true,
      run: async () => {
        await api('remove_calendar_account', { delete_events: also.checked });
        notify(also.checked ? 'The account is removed and its published events are deleted.'
          : 'The account is removed. The events published so far stay in the calendar.', { kind: 'success' });
        on_change();
        return true;
      },
    },
  });
}

function account_part(account, settings, reload) {
  const part = el('div', { class: 'calendar-part', dataset: { part: 'account' } });
  const note = el('p', { class: 'muted small calendar-note' },
    'Quillet writes your sessions, exams and days off for the past 30 and the next 56 days into this calendar after every change. ',
    el('strong', { text: 'Events you edit on the server are overwritten at the next sync' }),
    ' — change the plan in Quillet instead.');
  const show = () => {
    if (!account) {
      replace_children(part, el('h3', { text: 'Publish the plan to your calendar' }), note, account_form(null, reload));
      return;
    }
    const sync = button('Sync now', {
      icon_name: 'refresh', kind: 'primary',
      on_click: (event) => with_busy(/** @type {HTMLButtonElement} */ (event.currentTarget), async () => {
        let r;
        try {
          r = await api('sync_calendar');
        } catch {
          await reload();
          return;
        }
        notify(`Synced: ${r.created} new, ${r.updated} changed, ${r.deleted} removed, ${r.unchanged} unchanged.`, { kind: 'success' });
        await reload();
      }),
    });
    const change = button('Change account', {
      icon_name: 'edit',
      on_click: () => replace_children(part, el('h3', { text: 'Change the calendar account' }), note,
        account_form(account, reload), button('Keep the account as it is', { on_click: show })),
    });
    const remove = button('Remove account', { icon_name: 'trash', on_click: () => remove_account(account, reload) });
    replace_children(part,
      el('h3', { text: 'Publish the plan to your calendar' }),
      el('dl', { class: 'calendar-facts' },
        el('dt', { text: 'Server' }), el('dd', { text: account.url }),
        el('dt', { text: 'User' }), el('dd', { text: account.username }),
        el('dt', { text: 'Calendar' }), el('dd', { text: account.calendar_url })),
      status_line(account),
      note,
      el('div', { class: 'calendar-actions' }, sync, change, remove),
      alarm_form(settings, reload));
  };
  show();
  return part;
}

function busy_row(calendar, reload) {
  const failed = calendar.status === 'failed';
  const remove = button(null, {
    icon_name: 'trash', aria_label: `Remove ${calendar.name}`, title: 'Remove',
    on_click: async () => {
      const sure = await confirm_dialog({
        title: `Remove “${calendar.name}”?`,
        text: 'Its days off, blocked times and reduced days leave the plan, and the plan is rebuilt.',
        confirm_label: 'Remove', danger: true,
      });
      if (!sure) return;
      try {
        await api('delete_busy_calendar', calendar.id);
      } catch {
        return;
      }
      notify(`Removed “${calendar.name}”. The plan was rebuilt.`, { kind: 'success' });
      await reload();
    },
  });
  return el('li', { class: ['busy-calendar', failed ? 'is-failed' : null], dataset: { id: calendar.id } },
    el('div', { class: 'busy-calendar-main' },
      el('h4', { text: calendar.name }),
      el('p', { class: 'muted small busy-address', text: calendar.url }),
      el('p', { class: 'small busy-state' },
        icon(failed ? 'alert' : 'check'),
        el('span', { text: failed ? `Refresh failed: ${calendar.error || 'no reason given'} — the entries read before stay.`
          : `${plural(Number(calendar.events) || 0, 'event')} · read ${moment_text(calendar.last_refresh)}` }))),
    remove);
}

function busy_form(reload) {
  const name = el('input', { type: 'text', maxlength: 80, autocomplete: 'off', placeholder: 'e.g. Timetable, Shifts' });
  const url = el('input', { type: 'text', autocomplete: 'off', spellcheck: false, placeholder: 'https://…, webcal://… or /home/you/timetable.ics' });
  const f = {
    name: field({ label: 'Name', control: name }),
    url: field({ label: 'Address or file', control: url, hint: 'A calendar link (https:// or webcal://), a calendar of your account above, or the path of an .ics file.' }),
  };
  const message = form_message();
  const add = el('button', { type: 'submit', class: 'btn btn-primary' }, icon('plus'), el('span', { text: 'Add busy calendar' }));
  const form = el('form', { class: 'busy-calendar-form', novalidate: true, 'aria-label': 'Add a busy calendar' },
    el('div', { class: 'field-row' }, f.name.node, f.url.node), message.node, el('div', { class: 'calendar-form-actions' }, add));
  form.addEventListener('submit', (event) => {
    event.preventDefault();
    with_busy(add, async () => {
      message.show('');
      const ok = report_errors([
        [f.name, name.value.trim() ? null : 'Give the calendar a name.'],
        [f.url, url.value.trim() ? null : 'Enter the calendar’s address or file.'],
      ]);
      if (!ok) return;
      const answer = await try_api('add_busy_calendar', { name: name.value.trim(), url: url.value.trim() });
      if (!answer || answer.success !== true) {
        message.show(`The calendar was not added: ${answer?.error || 'Quillet could not be reached.'}`);
        url.focus();
        return;
      }
      notify(`Added “${name.value.trim()}”: ${busy_counts_text(answer)}. The plan was rebuilt around them.`, { kind: 'success' });
      await reload();
    });
  });
  return form;
}

function busy_part(calendars, reload) {
  const refresh = button('Refresh all', {
    icon_name: 'refresh',
    on_click: (event) => with_busy(/** @type {HTMLButtonElement} */ (event.currentTarget), async () => {
      let r;
      try {
        r = await api('refresh_busy_calendars');
      } catch {
        return;
      }
      const name_of = new Map(calendars.map((c) => [c.id, c.name]));
      const failed = r.calendars.filter((c) => c.error);
      const details = r.calendars.map((c) => (c.error ? `${name_of.get(c.id)}: ${c.error} (its entries read before stay)`
        : `${name_of.get(c.id)}: ${busy_counts_text(c)}`));
      notify(failed.length ? `${plural(failed.length, 'calendar')} could not be read.` : 'Busy calendars refreshed. The plan was rebuilt.',
        { kind: failed.length ? 'warning' : 'success', details });
      await reload();
    }),
  });
  return el('div', { class: 'calendar-part', dataset: { part: 'busy' } },
    el('div', { class: 'calendar-part-head' }, el('h3', { text: 'Busy calendars' }), calendars.length ? refresh : null),
    el('p', { class: 'muted small', text: 'Lectures, shifts and trips from other calendars: all-day events become days off, timed ones blocked times, '
      + 'and a day busy for more than 6 hours a reduced day. They show in Days off and the calendar, and change only with their calendar.' }),
    calendars.length ? el('ul', { class: 'busy-calendars' }, calendars.map((c) => busy_row(c, reload)))
      : el('p', { class: 'muted', text: 'No busy calendars yet.' }),
    busy_form(reload));
}

function reminder_part(settings, reload) {
  const current = is_time_str(settings.reminder_time) ? settings.reminder_time : null;
  const on = el('input', { type: 'checkbox', checked: current !== null, id: unique_id('reminder-on') });
  const time = el('input', { type: 'time', value: current ?? '07:30', disabled: current === null });
  const f = field({ label: 'Time of the reminder', control: time });
  on.addEventListener('change', () => { time.disabled = !on.checked; });
  const save = el('button', { type: 'submit', class: 'btn', text: 'Save reminder' });
  const form = el('form', { class: 'reminder-form', novalidate: true, 'aria-label': 'Daily reminder' },
    el('div', { class: 'field field-check' },
      el('label', { class: 'check-label', htmlFor: on.id }, on, el('span', { text: 'Remind me every day of what is due' }))),
    f.node, el('div', { class: 'calendar-form-actions' }, save));
  form.addEventListener('submit', (event) => {
    event.preventDefault();
    with_busy(save, async () => {
      const wanted = on.checked ? time.value : null;
      if (!report_errors([[f, wanted === null || is_time_str(wanted) ? null : 'Enter a time such as 07:30.']])) return;
      if (wanted === current) {
        notify('Nothing changed, so nothing was saved.');
        return;
      }
      try {
        await api('update_settings', { reminder_time: wanted });
      } catch {
        return;
      }
      notify(wanted ? `Every day at ${wanted} a notification says what is due, even when Quillet is closed.`
        : 'The daily reminder is off.', { kind: 'success' });
      await reload();
    });
  });
  return el('div', { class: 'calendar-part', dataset: { part: 'reminder' } },
    el('h3', { text: 'Daily reminder' }),
    el('p', { class: 'muted small', text: 'One desktop notification a day — reviews, cards and workouts due — also when Quillet is not open. None when nothing is due.' }),
    el('p', { class: 'reminder-state' }, 'Right now: ', el('strong', { text: current ? `every day at ${current}` : 'off' })),
    form);
}

// The Settings section; it loads its own data and redraws itself after each change.
export function calendars_section(settings) {
  const section = el('section', { class: 'settings-section calendars-section', 'aria-labelledby': 'calendars-title' });
  const heading = el('h2', { id: 'calendars-title', text: 'Calendars' });
  replace_children(section, heading, el('p', { class: 'muted', text: 'Loading the calendars…' }));
  let current = settings;
  const draw = async () => {
    const [account, busy, fresh] = await Promise.all([try_api('get_calendar_account'), try_api('get_busy_calendars'),
      try_api('get_settings')]);
    if (fresh) current = fresh;
    if (account === null && busy === null) {
      replace_children(section, heading, el('p', { class: 'muted', text: 'The calendars could not be loaded.' }),
        button('Try again', { on_click: draw }));
      return;
    }
    replace_children(section, heading,
      el('div', { class: 'calendar-parts' },
        account_part(account && typeof account === 'object' ? account : null, current, draw),
        busy_part(Array.isArray(busy) ? busy : [], draw),
        reminder_part(current, draw)));
  };
  draw();
  return section;
}

// --- busy entries elsewhere ---------------------------------------------------------------

// Whether a days-off entry came from a busy calendar.
export const from_busy_calendar = (entry) => typeof entry.busy_calendar_id === 'string' && entry.busy_calendar_id !== '';

// The entry's own name without the calendar's name its import put in front.
function event_name(entry, calendar_name) {
  const prefix = `${calendar_name}: `;
  return calendar_name && entry.name.startsWith(prefix) ? entry.name.slice(prefix.length) : entry.name;
}

function busy_entry_text(entry) {
  if (entry.date_type === 'reduced') return 'Reduced day';
  if (entry.start_time && entry.end_time) return `Blocked ${entry.start_time}–${entry.end_time}`;
  return 'Day off';
}

// Days off: the entries of busy calendars from today on, read-only, grouped by their calendar.
export function busy_entries_section(entries, calendars, today, go) {
  const upcoming = entries.filter((e) => from_busy_calendar(e) && e.end_date >= today);
  const known = Array.isArray(calendars) ? calendars : [];
  if (!upcoming.length && !known.length) return null;
  const groups = new Map(known.map((c) => [c.id, { calendar: c, entries: [] }]));
  for (const e of upcoming) {
    if (!groups.has(e.busy_calendar_id)) groups.set(e.busy_calendar_id, { calendar: { id: e.busy_calendar_id, name: 'A busy calendar' }, entries: [] });
    groups.get(e.busy_calendar_id).entries.push(e);
  }
  const group_node = ({ calendar, entries: list }) => el('details', { class: 'busy-group', dataset: { calendarId: calendar.id } },
    el('summary', {}, el('strong', { text: calendar.name }), ` · ${plural(list.length, 'entry', 'entries')} from today on`),
    list.length ? el('ul', { class: 'entry-list busy-entry-list' }, list.map((e) => {
      const kind = e.date_type === 'reduced' ? 'reduced' : e.start_time && e.end_time ? 'timed' : 'off';
      return el('li', { class: ['entry-row', 'busy-entry', `kind-${kind}`] },
        el('span', { class: 'entry-icon', 'aria-hidden': 'true' }, icon(kind === 'timed' ? 'clock' : kind === 'off' ? 'days_off' : 'info')),
        el('div', { class: 'entry-main' },
          el('h3', { text: event_name(e, calendar.name) }),
          el('p', { class: 'muted small' },
            e.start_date === e.end_date ? pretty_day(e.start_date) : `${pretty_day(e.start_date)} – ${pretty_day(e.end_date)}`,
            ' · ', busy_entry_text(e), ' · from ', el('strong', { text: calendar.name }))),
        el('span', { class: 'read-only-mark small', text: 'Read-only' }));
    })) : el('p', { class: 'muted small', text: 'Nothing from today on.' }));
  return el('section', { class: 'entries busy-entries', 'aria-labelledby': 'busy-entries-heading' },
    el('h2', { id: 'busy-entries-heading', class: 'section-label', text: 'From busy calendars' }),
    el('p', { class: 'muted small' }, 'These come from calendars you subscribed to and change only with them. ',
      button('Manage busy calendars', { small: true, on_click: () => go && go('settings') })),
    [...groups.values()].map(group_node));
}

// The week grid: a day's blocked times (the student's own and those of busy calendars) as blocks
// on the time grid, in the same {start, end, draw} form as its sessions.
export function blocked_times(entries, minutes_of) {
  return entries.map((e) => {
    const start = minutes_of(e.start_time);
    const end = minutes_of(e.end_time);
    if (start === null || end === null || end <= start) return null;
    const busy = from_busy_calendar(e);
    const text = `${e.start_time}–${e.end_time} ${e.name}`;
    return {
      start, end,
      draw: () => el('div', { class: ['week-card', 'blocked-time', busy ? 'from-busy-calendar' : null], title: busy ? `${text} (busy calendar)` : `${text} (blocked time)` },
        el('span', { class: 'week-card-title' }, icon('clock'), el('span', { class: 'week-card-name', text: e.name })),
        el('span', { class: 'week-card-meta', text: `${e.start_time}–${e.end_time}` })),
    };
  }).filter(Boolean);
}
