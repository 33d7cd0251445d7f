// Settings → Calendars against a real Radicale and a real Secret Service (gnome-keyring on a
// private session bus): the account form refuses what the backend refuses with its reason and
// keeps nothing, signs in, syncs and shows the status; a busy calendar from a local .ics file is
// added, shows read-only in Days off with its calendar's name and as blocks on the week grid,
// and is removed; the daily reminder is set and turned off.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtemp, readFile, readdir, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { openPage, startQuillet, screenshot } from './support.mjs';
import { api, assertClean, goTo, localDay, noticeWith, settled } from './flows.mjs';
import { startKeyring, startRadicale } from './calendar_servers.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const AXE = await readFile(path.join(here, 'node_modules', 'axe-core', 'axe.min.js'), 'utf8');
const USER = 'student';
const PASSWORD = 'correct horse 7f3a';

// axe's serious and critical findings inside `selector`.
async function axeIn(page, selector) {
  await page.waitForFunction(() => document.getAnimations().every((a) => a.playState !== 'running' || a.effect?.getTiming().iterations === Infinity));
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.evaluate(AXE);
  const found = await page.evaluate(async (s) => {
    const r = await window.axe.run(s, { resultTypes: ['violations'] });
    return r.violations.map((v) => ({ id: v.id, impact: v.impact, nodes: v.nodes.slice(0, 3).map((n) => `${n.target.join(' ')}: ${n.failureSummary}`) }));
  }, selector);
  return found.filter((v) => v.impact === 'serious' || v.impact === 'critical');
}

// A lecture on the Monday two weeks ahead from 09:00 to 12:30 and a trip of two whole days after it.
function busyCalendar() {
  const monday = (() => {
    const d = new Date();
    d.setDate(d.getDate() + 14 - ((d.getDay() + 6) % 7));
    const pad = (n) => String(n).padStart(2, '0');
    return `${d.getFullYear()}${pad(d.getMonth() + 1)}${pad(d.getDate())}`;
  })();
  const next = (days) => {
    const d = new Date(Number(monday.slice(0, 4)), Number(monday.slice(4, 6)) - 1, Number(monday.slice(6)) + days);
    const pad = (n) => String(n).padStart(2, '0');
    return `${d.getFullYear()}${pad(d.getMonth() + 1)}${pad(d.getDate())}`;
  };
  const text = ['BEGIN:VCALENDAR', 'VERSION:2.0', 'PRODID:-//Test//Timetable//EN',
    'BEGIN:VEVENT', 'UID:lecture-1@test', `DTSTAMP:${monday}T080000Z`, `DTSTART:${monday}T090000`, `DTEND:${monday}T123000`,
    'SUMMARY:Analysis lecture', 'END:VEVENT',
    'BEGIN:VEVENT', 'UID:trip-1@test', `DTSTAMP:${monday}T080000Z`, `DTSTART;VALUE=DATE:${next(2)}`, `DTEND;VALUE=DATE:${next(4)}`,
    'SUMMARY:Field trip', 'END:VEVENT', 'END:VCALENDAR', ''].join('\r\n');
  const day = `${monday.slice(0, 4)}-${monday.slice(4, 6)}-${monday.slice(6)}`;
  return { text, day };
}

// Every file under `folder`, read whole.
async function filesUnder(folder) {
  const out = [];
  for (const entry of await readdir(folder, { withFileTypes: true, recursive: true })) {
    if (entry.isFile()) out.push(await readFile(path.join(entry.parentPath ?? entry.path, entry.name)));
  }
  return out;
}

// A Quillet of its own, with Radicale and the keyring when `servers` (busy calendars from a file
// and the reminder need neither).
async function setUpWith(t, { servers = true, colorScheme = 'light' } = {}) {
  const folder = await mkdtemp(path.join(tmpdir(), 'quillet-e2e-calendars-'));
  t.after(() => rm(folder, { recursive: true, force: true }));
  let keyring = null;
  let radicale = null;
  if (servers) {
    keyring = await startKeyring(path.join(folder, 'keyring'));
    t.after(() => keyring.stop());
    radicale = await startRadicale(path.join(folder, 'radicale'), USER, PASSWORD);
    t.after(() => radicale.stop());
  }
  const server = await startQuillet({ env: keyring ? { DBUS_SESSION_BUS_ADDRESS: keyring.address } : {} });
  t.after(() => server.stop());
  await api(server, 'mark_tutorial_done');
  const opened = await openPage(server);
  t.after(() => opened.browser.close());
  await opened.page.emulateMedia({ colorScheme });
  return { folder, keyring, radicale, server, ...opened };
}

async function openSettings(s) {
  await s.page.goto(s.server.url);
  await s.page.locator('body[data-state="ready"]').waitFor();
  await goTo(s.page, 'settings');
  await s.page.locator('.calendar-part[data-part="account"]').waitFor();
}

test('the calendar account: refusals with their reason, sign-in, sync and removal', async (t) => {
  const s = await setUpWith(t);
  const topic = (await api(s.server, 'add_topic', { name: 'Enzymes', subject: 'Biology', priority: 2 })).topic;
  await api(s.server, 'schedule_manual_session', topic.id, localDay(1));
  await openSettings(s);
  const page = s.page;
  const part = page.locator('.calendar-part[data-part="account"]');
  assert.match(await part.textContent(), /Events you edit on the server are overwritten at the next sync/);

  // Filled from the keyboard: each field is reached by its label.
  const fill = async (url, password) => {
    await part.getByLabel('Server address').fill(url);
    await part.getByLabel('User name').fill(USER);
    await part.getByLabel('Password', { exact: true }).fill(password);
    await part.getByLabel('Password', { exact: true }).press('Enter');
    await settled(page);
  };
  const message = part.locator('.calendar-message');
  const closedPort = `http://127.0.0.1:${s.server.port === 9 ? 10 : 9}/`;
  const refusals = [
    [closedPort, PASSWORD, /server unreachable/],
    [s.radicale.url, 'wrong password', /password refused/],
    ['http://192.0.2.1/', PASSWORD, /must start with https:\/\//],
  ];
  for (const [url, password, reason] of refusals) {
    await fill(url, password);
    await message.filter({ hasText: reason }).waitFor();
    assert.equal(await api(s.server, 'get_calendar_account'), null, `${url}: nothing kept`);
  }
  assert.equal(await s.keyring.lookup(s.radicale.url, USER), '');

  await fill(s.radicale.url, PASSWORD);
  await noticeWith(page, 'Signed in').waitFor();
  await part.locator('.calendar-facts').waitFor();
  assert.match(await part.locator('.calendar-facts').textContent(), new RegExp(`${USER}/quillet/`));
  assert.equal(await s.keyring.lookup(s.radicale.url, USER), PASSWORD);

  await part.getByRole('button', { name: 'Sync now' }).click();
  await noticeWith(page, 'Synced:').waitFor();
  await part.locator('.calendar-status', { hasText: 'Up to date' }).waitFor();
  assert.match(await part.locator('.calendar-status').textContent(), /last sync \w{3} \d+ \w{3}, \d\d:\d\d/);
  const items = await readdir(path.join(s.radicale.folder, 'collections', 'collection-root', USER, 'quillet'));
  assert.ok(items.some((f) => f.endsWith('.ics')), 'the session reached the server');
  for (const content of await filesUnder(s.server.appdata)) assert.equal(content.includes(PASSWORD), false, 'the password is in no file of the data folder');

  // The alarm setting.
  await part.getByLabel('Alarm on published events').selectOption('15');
  await part.getByRole('button', { name: 'Save alarm' }).click();
  await noticeWith(page, 'alarm 15 minutes before').waitFor();
  assert.equal((await api(s.server, 'get_settings')).calendar_alarm_minutes, 15);

  // A failed sync shows its reason in the status line.
  await s.radicale.stop();
  await part.getByRole('button', { name: 'Sync now' }).click();
  await part.locator('.calendar-status.is-failed', { hasText: 'server unreachable' }).waitFor();
  assert.deepEqual(await axeIn(page, '.calendars-section'), []);

  await part.getByRole('button', { name: 'Remove account' }).click();
  await page.locator('dialog[open]').getByRole('button', { name: 'Remove account' }).click();
  await noticeWith(page, 'The account is removed').waitFor();
  await part.getByLabel('Server address').waitFor();
  assert.equal(await api(s.server, 'get_calendar_account'), null);
  assert.equal(await s.keyring.lookup(s.radicale.url, USER), '');
  assertClean(s);
});

for (const scheme of ['light', 'dark']) {
  test(`busy calendars and the reminder (${scheme} theme)`, async (t) => {
    const s = await setUpWith(t, { servers: false, colorScheme: scheme });
    const { text, day } = busyCalendar();
    const file = path.join(s.folder, 'timetable.ics');
    await writeFile(file, text);
    await openSettings(s);
    const page = s.page;
    const part = page.locator('.calendar-part[data-part="busy"]');

    // A file that is no calendar is refused with the backend's reason.
    await writeFile(path.join(s.folder, 'notes.ics'), 'just some notes');
    await part.getByLabel('Name').fill('Notes');
    await part.getByLabel('Address or file').fill(path.join(s.folder, 'notes.ics'));
    await part.getByRole('button', { name: 'Add busy calendar' }).click();
    await part.locator('.calendar-message', { hasText: 'not a calendar' }).waitFor();
    assert.deepEqual(await api(s.server, 'get_busy_calendars'), []);

    await part.getByLabel('Name').fill('Uni');
    await part.getByLabel('Address or file').fill(file);
    await part.getByLabel('Address or file').press('Enter');
    await noticeWith(page, 'Added “Uni”: 2 events: 1 day off, 1 blocked time').waitFor();
    const row = part.locator('.busy-calendar', { hasText: 'Uni' });
    await row.waitFor();
    assert.match(await row.textContent(), /2 events · read/);

    // Refresh: the file gone, the entries read before stay and the row says why.
    await rm(file);
    await part.getByRole('button', { name: 'Refresh all' }).click();
    await noticeWith(page, '1 calendar could not be read').waitFor();
    await part.locator('.busy-calendar.is-failed', { hasText: 'cannot read' }).waitFor();
    const entries = (await api(s.server, 'get_special_dates')).filter((e) => e.busy_calendar_id);
    assert.equal(entries.length, 2);

    // Days off: read-only, with the calendar's name, apart from the student's own entries.
    await goTo(page, 'days_off');
    const busy = page.locator('.busy-entries');
    await busy.locator('summary', { hasText: 'Uni' }).focus();
    await page.keyboard.press('Enter');
    const rows = busy.locator('.busy-entry');
    assert.equal(await rows.count(), 2);
    assert.match(await rows.first().textContent(), /Analysis lecture.*Blocked 09:00–12:30 · from Uni.*Read-only/);
    assert.equal(await busy.getByRole('button', { name: /Edit|Delete/ }).count(), 0);
    assert.equal(await page.locator('.entries').first().locator('.entry-row').count(), 0, 'not listed with the own entries');
    await screenshot(page, `calendars-days-off-${scheme}.png`);

    // The week grid: the lecture as a block on its Monday.
    await goTo(page, 'calendar');
    await page.getByRole('button', { name: 'Week', exact: true }).click();
    for (let i = 0; i < 4 && !(await page.locator(`.time-col[data-day="${day}"]`).count()); i++) {
      await page.getByRole('button', { name: 'Next week' }).click();
      await settled(page);
    }
    const block = page.locator(`.time-col[data-day="${day}"] .blocked-time.from-busy-calendar`);
    await block.waitFor();
    assert.match(await block.textContent(), /Uni: Analysis lecture.*09:00–12:30/);
    // The legend names both kinds of block the week draws.
    const legend = page.getByRole('list', { name: 'Legend' });
    await legend.getByText('Blocked time', { exact: true }).waitFor();
    await legend.getByText('Busy (from a calendar)', { exact: true }).waitFor();
    await screenshot(page, `calendars-week-${scheme}.png`);

    // The reminder.
    await goTo(page, 'settings');
    const reminder = page.locator('.calendar-part[data-part="reminder"]');
    await reminder.getByLabel('Remind me every day of what is due').check();
    await reminder.getByLabel('Time of the reminder').fill('07:45');
    await reminder.getByRole('button', { name: 'Save reminder' }).click();
    await noticeWith(page, 'Every day at 07:45').waitFor();
    assert.equal((await api(s.server, 'get_settings')).reminder_time, '07:45');
    await reminder.locator('.reminder-state', { hasText: 'every day at 07:45' }).waitFor();
    assert.deepEqual(await axeIn(page, '.calendars-section'), []);
    await screenshot(page, `calendars-settings-${scheme}.png`);
    await reminder.getByLabel('Remind me every day of what is due').uncheck();
    await reminder.getByRole('button', { name: 'Save reminder' }).click();
    await noticeWith(page, 'The daily reminder is off').waitFor();
    assert.equal((await api(s.server, 'get_settings')).reminder_time, null);

    // Removal takes the entries with it.
    await page.locator('.busy-calendar', { hasText: 'Uni' }).getByRole('button', { name: 'Remove Uni' }).click();
    await page.locator('dialog[open]').getByRole('button', { name: 'Remove', exact: true }).click();
    await noticeWith(page, 'Removed “Uni”').waitFor();
    assert.equal((await api(s.server, 'get_special_dates')).filter((e) => e.busy_calendar_id).length, 0);
    assertClean(s);
  });
}
