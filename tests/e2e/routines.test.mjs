// Daily routines in Chromium: a repeating day off made from the Days off form shows as one row
// with its rule, its days on request, and goes (and comes back) as a whole; a repeating pause too.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { addTopic, api, assertClean, dialog, localDay, noticeWith, settled, setUp } from './flows.mjs';

// 0 Monday ... 6 Sunday of a local day, as the pages count weekdays.
function weekdayOf(day) {
  return (new Date(`${day}T12:00:00Z`).getUTCDay() + 6) % 7;
}

test('a repeating day off is made in one go and shown and removed as one series', async (t) => {
  const ctx = await setUp(t);
  const { server, page } = ctx;
  await addTopic(server, 'Osmosis');
  await ctx.open('days_off');

  await page.getByRole('button', { name: 'Add day off' }).click();
  const form = dialog(page);
  await form.getByLabel('Name').fill('Shift');
  await form.getByLabel('First day').fill(localDay(0));
  await form.getByLabel('Last day').fill(localDay(27));
  await form.getByLabel('Repeat on chosen weekdays').check();
  await form.getByRole('button', { name: 'Save' }).click();
  await form.getByText('Choose at least one weekday.').waitFor();
  assert.deepEqual(await api(server, 'get_special_dates'), [], 'nothing saved without a weekday');

  await form.getByLabel('Monday').check();
  await form.getByLabel('Thursday').check();
  await form.getByRole('button', { name: 'Save' }).click();
  await noticeWith(page, 'Added “Shift” on 8 days').waitFor();
  await settled(page);

  const saved = await api(server, 'get_special_dates');
  assert.equal(saved.length, 8);
  assert.ok(saved.every((s) => [0, 3].includes(weekdayOf(s.start_date)) && s.series_id === saved[0].series_id));
  const row = page.locator('.series-row');
  assert.equal(await row.count(), 1, 'one row for the whole series');
  assert.match(await row.locator('.series-rule').textContent(), /Repeats Mon and Thu, .* · 8 days · Day off/);
  await row.getByRole('button', { name: 'Show the 8 days' }).click();
  assert.equal(await row.locator('.series-days .entry-row').count(), 8);

  await row.getByRole('button', { name: 'Delete the series Shift' }).click();
  const removed = noticeWith(page, 'Removed the series “Shift” (8 days)');
  await removed.waitFor();
  await settled(page);
  assert.deepEqual(await api(server, 'get_special_dates'), []);
  await removed.getByRole('button', { name: 'Undo' }).click();
  await noticeWith(page, '“Shift” is back.').waitFor();
  await settled(page);
  assert.equal((await api(server, 'get_special_dates')).length, 8);
  assertClean(ctx);
});

test('a subject paused every second week is one series of pauses', async (t) => {
  const ctx = await setUp(t);
  const { server, page } = ctx;
  await addTopic(server, 'Osmosis', 'Biology');
  await ctx.open('days_off');
  await page.getByRole('button', { name: 'Pause a subject' }).click();
  const form = dialog(page);
  await form.getByLabel('First day').fill(localDay(0));
  await form.getByLabel('Last day').fill(localDay(27));
  await form.getByLabel('Repeat on chosen weekdays').check();
  await form.getByLabel('Saturday').check();
  await form.getByLabel('How often').selectOption('2');
  await form.getByRole('button', { name: 'Add pause' }).click();
  await noticeWith(page, 'Biology is paused on 2 days').waitFor();
  await settled(page);
  const pauses = await api(server, 'get_study_restrictions');
  assert.equal(pauses.length, 2);
  assert.equal(JSON.parse(pauses[0].series_rule).every_weeks, 2);
  assert.match(await page.locator('.series-row .series-rule').textContent(), /every 2 weeks on Saturday/);
  assertClean(ctx);
});
