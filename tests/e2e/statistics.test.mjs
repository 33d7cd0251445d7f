// The Statistics view in Chromium, with no data and with a plan: every chart and its sentence,
// the forecast bars against the backend's planned minutes, days off marked, today's review in
// the heatmap, the readiness label; the calendar month's day minutes; screenshots at two sizes;
// and the calendar file saved through the browser's download.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import ICAL from 'ical.js';
import { callApi as api, localDay, openPage, screenshot, startQuillet } from './support.mjs';

const SIZES = [{ width: 1440, height: 900 }, { width: 1100, height: 700 }];
const CHARTS = ['summary', 'forecast', 'heatmap', 'levels', 'recall', 'readiness'];

async function openStats(server, size) {
  const opened = await openPage(server, size);
  const { page } = opened;
  await page.goto(`${server.url}`);
  await page.locator('body[data-state="ready"]').waitFor();
  await page.locator('.nav-item[data-view="stats"]').click();
  await page.locator('.stats-grid').waitFor();
  return opened;
}

// Minutes of the sessions of a day that are work (planned or done), as the backend stores them.
async function plannedMinutes(server, day) {
  const sessions = await api(server, 'get_sessions_for_date', day);
  return sessions.filter((s) => s.status === 'scheduled' || s.status === 'completed')
    .reduce((sum, s) => sum + s.scheduled_duration, 0);
}

test('the Statistics view without any data draws every chart with its sentence', async (t) => {
  const server = await startQuillet();
  t.after(() => server.stop());
  await api(server, 'mark_tutorial_done');
  const opened = await openStats(server, SIZES[0]);
  t.after(() => opened.browser.close());
  const { page } = opened;
  assert.equal(await page.locator('.nav-item[data-view="stats"] .soon-tag').count(), 0, 'no longer marked soon');
  for (const id of CHARTS) {
    const sentence = await page.locator(`[data-chart="${id}"] .chart-sentence`).textContent();
    assert.ok(sentence.length > 30, `${id} says what it shows`);
  }
  assert.equal(await page.locator('[data-chart="forecast"] .bar').count(), 30);
  assert.deepEqual(await page.locator('[data-chart="forecast"] .bar').evaluateAll((bars) => [...new Set(bars.map((b) => b.dataset.minutes))]), ['0']);
  assert.equal(await page.locator('[data-chart="heatmap"] .heat:not(.heat-0)').count(), 0);
  assert.match(await page.locator('[data-chart="recall"]').textContent(), /Once you have reviewed a topic twice/);
  assert.match(await page.locator('[data-chart="readiness"]').textContent(), /No upcoming exams/);
  await screenshot(page, 'statistics-empty-1440x900.png');
  assert.deepEqual(opened.foreign, []);
  assert.deepEqual(opened.problems, []);
});

test('the Statistics view and the calendar show the planned minutes of each day', async (t) => {
  const server = await startQuillet();
  t.after(() => server.stop());
  await api(server, 'mark_tutorial_done');
  await api(server, 'update_settings', { daily_goal_minutes: 30 });
  const topics = [];
  for (const [name, duration] of [['Optics', 25], ['Waves', 40], ['Cells', 20]]) {
    topics.push((await api(server, 'add_topic', { name, subject: name === 'Cells' ? 'Biology' : 'Physics', priority: 2, session_duration: duration })).topic);
  }
  await api(server, 'schedule_manual_session', topics[0].id, localDay(2));
  await api(server, 'schedule_manual_session', topics[1].id, localDay(2));
  await api(server, 'schedule_manual_session', topics[2].id, localDay(3), '17:00');
  await api(server, 'add_special_date', { name: 'Trip', start_date: localDay(5), end_date: localDay(5), date_type: 'off' });
  await api(server, 'add_exam', { name: 'Physics final', subject: 'Physics', exam_date: localDay(12) });
  // The last day the calendar file holds, and the first it leaves out.
  await api(server, 'schedule_manual_session', topics[0].id, localDay(55));
  await api(server, 'schedule_manual_session', topics[0].id, localDay(56));
  const today = await api(server, 'schedule_manual_session', topics[2].id, localDay(0));
  await api(server, 'complete_session', today.session.id, 8);
  // A second review of the same topic: the first one with a predicted recall.
  const again = await api(server, 'schedule_manual_session', topics[2].id, localDay(0), '20:00');
  await api(server, 'complete_session', again.session.id, 6);

  const days = [localDay(1), localDay(2), localDay(3)];
  const expected = await Promise.all(days.map((d) => plannedMinutes(server, d)));
  assert.ok(expected[1] >= 65, 'the two pinned sessions are on the second day');

  for (const size of SIZES) {
    const opened = await openStats(server, size);
    const { page } = opened;
    for (const [i, day] of days.entries()) {
      const bar = page.locator(`[data-chart="forecast"] .bar[data-day="${day}"]`);
      assert.equal(Number(await bar.getAttribute('data-minutes')), expected[i], `the bar of ${day}`);
      assert.equal(await bar.evaluate((g) => g.classList.contains('over-goal')), expected[i] > 30);
    }
    assert.equal(await page.locator(`[data-chart="forecast"] .bar[data-day="${localDay(5)}"] .band-off`).count(), 1, 'the day off is marked');
    assert.equal(await page.locator(`[data-chart="heatmap"] .heat[data-day="${localDay(0)}"]`).getAttribute('data-count'), '2');
    assert.equal(await page.locator('[data-chart="recall"] .bar-fill').count() > 0, true, 'the recall chart has its band');
    assert.match(await page.locator('[data-chart="recall"] figcaption').textContent(), /^1 review compared/);
    // The months above the heatmap follow one another without a gap, whatever day the grid opens on.
    const months = await page.locator('[data-chart="heatmap"] .month-label').allTextContents();
    const order = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];
    assert.ok(months.length >= 11, `month labels: ${months.join(' ')}`);
    months.slice(1).forEach((m, i) => assert.equal(order.indexOf(m), (order.indexOf(months[i]) + 1) % 12, `month labels: ${months.join(' ')}`));
    assert.equal(await page.locator('[data-chart="levels"] .segment-fill').count() > 0, true);
    const readiness = page.locator('[data-chart="readiness"]');
    assert.match(await readiness.textContent(), /assuming you do the planned reviews/);
    assert.equal(await readiness.locator('.series').count(), 1);
    // Nothing is cut off: the cards fit the width of the window.
    const overflow = await page.evaluate(() => document.querySelector('#main').scrollWidth - document.querySelector('#main').clientWidth);
    assert.ok(overflow <= 0, `no sideways scrolling at ${size.width}×${size.height}`);
    await screenshot(page, `statistics-${size.width}x${size.height}.png`);
    // The whole view in one picture: the window's scrolling area let out to its full height.
    await page.evaluate(() => {
      for (const n of [document.documentElement, document.body, document.querySelector('.app'), document.querySelector('.main')]) {
        n.style.height = 'auto';
        n.style.overflow = 'visible';
      }
    });
    await screenshot(page, `statistics-whole-${size.width}x${size.height}.png`);
    assert.deepEqual(opened.foreign, []);
    assert.deepEqual(opened.problems, []);
    await opened.browser.close();
  }

  // The month view: the same minutes in each day's cell, over the goal marked.
  const opened = await openPage(server, SIZES[0]);
  t.after(() => opened.browser.close());
  const { page } = opened;
  await page.goto(`${server.url}`);
  await page.locator('body[data-state="ready"]').waitFor();
  await page.locator('.nav-item[data-view="calendar"]').click();
  for (const [i, day] of days.entries()) {
    await page.getByLabel('Go to date').fill(day);
    const cell = page.locator(`.day-cell[data-day="${day}"] .day-minutes`);
    if (expected[i] === 0) continue;
    await cell.waitFor();
    assert.equal(Number(await cell.getAttribute('data-minutes')), expected[i], `the month cell of ${day}`);
    assert.equal(await cell.evaluate((n) => n.classList.contains('over-goal')), expected[i] > 30);
  }
  await screenshot(page, 'calendar-day-minutes-1440x900.png');

  // The calendar file of the next eight weeks, saved as the browser's download.
  const [download] = await Promise.all([
    page.waitForEvent('download'),
    page.getByRole('button', { name: 'Save to calendar file' }).click(),
  ]);
  assert.match(download.suggestedFilename(), /^quillet-plan-\d{4}-\d{2}-\d{2}\.ics$/);
  const text = await readFile(await download.path(), 'utf8');
  const saved = new ICAL.Component(ICAL.parse(text)).getAllSubcomponents('vevent');
  const direct = await api(server, 'export_calendar', localDay(0), localDay(55));
  assert.equal(saved.length, direct.events);
  assert.ok(saved.some((v) => new ICAL.Event(v).summary === 'Exam: Physics final (Physics)'));
  const starts = saved.map((v) => new ICAL.Event(v).startDate.toString().slice(0, 10));
  assert.ok(starts.includes(localDay(55)), 'the file reaches the end of the eighth week');
  assert.ok(!starts.includes(localDay(56)), 'and stops there');
  assert.deepEqual(opened.foreign, []);
  assert.deepEqual(opened.problems, []);
});
