// Daily routines in Chromium: a repeating day off made from the Days off form shows as one row
// with its rule, its days on request, is changed and goes (and comes back) as a whole; a
// repeating pause too.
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

test('a repeating day off is changed as a whole from its row, by keyboard', async (t) => {
  const ctx = await setUp(t);
  const { server, page } = ctx;
  await addTopic(server, 'Osmosis');
  const made = await api(server, 'add_special_date_series', {
    name: 'Shift', date_type: 'reduced', max_priority: 3, weekdays: [0, 3], start_date: localDay(0), end_date: localDay(27),
  });
  await ctx.open('days_off');

  // Opened from the keyboard and left with Escape: nothing changes and focus is back on the button.
  const edit = page.getByRole('button', { name: 'Edit the series Shift' });
  await edit.focus();
  await page.keyboard.press('Enter');
  const form = dialog(page);
  await form.getByRole('heading', { name: 'Edit the series “Shift”' }).waitFor();
  assert.equal(await form.getByLabel('Name').inputValue(), 'Shift');
  assert.equal(await form.getByLabel('First day').inputValue(), localDay(0));
  assert.equal(await form.getByLabel('Last day').inputValue(), localDay(27));
  assert.ok(await form.getByLabel('Reduced day').isChecked());
  assert.equal(await form.getByLabel('Topics still planned').inputValue(), '3');
  const checked = [];
  for (const day of ['Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday', 'Sunday']) {
    if (await form.getByLabel(day).isChecked()) checked.push(day);
  }
  assert.deepEqual(checked, ['Monday', 'Thursday'], 'the form shows the rule of the series');
  assert.equal(await form.getByLabel('Repeat on chosen weekdays').isVisible(), false, 'a series stays a series');
  await page.keyboard.press('Escape');
  await form.waitFor({ state: 'detached' });
  assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('aria-label')), 'Edit the series Shift');

  // Thursday becomes Friday; the days are made again under the same series.
  await page.keyboard.press('Enter');
  await form.getByLabel('Thursday').uncheck();
  await form.getByLabel('Friday').check();
  await form.getByLabel('Friday').press('Enter');
  await noticeWith(page, 'Saved “Shift” on 8 days').waitFor();
  await settled(page);
  const saved = await api(server, 'get_special_dates');
  assert.equal(saved.length, 8);
  for (const s of saved) {
    assert.ok([0, 4].includes(weekdayOf(s.start_date)), s.start_date);
    assert.equal(s.series_id, made.series_id);
    assert.equal(s.date_type, 'reduced');
    assert.equal(s.max_priority, 3);
  }
  const row = page.locator('.series-row');
  assert.equal(await row.count(), 1);
  assert.match(await row.locator('.series-rule').textContent(), /Repeats Mon and Fri, .* · 8 days · Reduced/);
  assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('aria-label')), 'Edit the series Shift',
    'focus comes back to the series it changed');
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

  await page.getByRole('button', { name: 'Edit the series Biology paused' }).click();
  assert.equal(await form.getByLabel('How often').inputValue(), '2');
  await form.getByLabel('Saturday').uncheck();
  await form.getByLabel('Sunday').check();
  await form.getByRole('button', { name: 'Save changes' }).click();
  await noticeWith(page, 'Biology is paused on 2 days, every 2 weeks on Sunday').waitFor();
  await settled(page);
  const changed = await api(server, 'get_study_restrictions');
  assert.deepEqual(changed.map((p) => [weekdayOf(p.start_date), p.series_id, p.subject]),
    [[6, pauses[0].series_id, 'Biology'], [6, pauses[0].series_id, 'Biology']]);
  assertClean(ctx);
});
