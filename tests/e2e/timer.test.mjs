// The study timer of a review in Today: its clock runs live, starting a second timer pauses the
// first, both survive a reload, everything works from the keyboard, and Stop opens the
// completion with the measured minutes filled in, which the student may change.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { addTopic, api, assertClean, dialog, localDay, noticeWith, settled, setUp } from './flows.mjs';
import { screenshot } from './support.mjs';

// A moment as the program stores a timer's start: local time with its offset from UTC.
function zonedStamp(ms) {
  const d = new Date(ms);
  const pad = (n) => String(n).padStart(2, '0');
  const east = -d.getTimezoneOffset();
  const a = Math.abs(east);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}T${pad(d.getHours())}:${pad(d.getMinutes())}:`
    + `${pad(d.getSeconds())}${east < 0 ? '-' : '+'}${pad(Math.floor(a / 60))}:${pad(a % 60)}`;
}

// Presses a key on a control, as a keyboard user does, and waits for the calls it makes.
async function press(page, locator, key = 'Enter') {
  await settled(page);
  await locator.press(key);
  await settled(page);
}

test('the study timer runs live, one at a time, across a reload, and Stop offers its minutes', async (t) => {
  const ctx = await setUp(t);
  const { page, server } = ctx;
  const enzymes = await addTopic(server, 'Enzymes');
  const redox = await addTopic(server, 'Redox', 'Chemistry');
  // A review whose timer was started 25 minutes ago (before the last restart, say).
  await api(server, 'restore_session', {
    id: 'timed-enzymes', topic_id: enzymes.id, topic_name: 'Enzymes', subject: 'Biology', scheduled_date: localDay(0),
    scheduled_duration: 30, status: 'scheduled', is_rescheduled: 0, original_date: localDay(0), reschedule_reason: 'extra',
    created_at: `${localDay(0)}T08:00:00`, timer_started_at: zonedStamp(Date.now() - 25 * 60 * 1000), timer_seconds: 0,
  });
  const { session: later } = await api(server, 'schedule_manual_session', redox.id, localDay(0));
  await ctx.open();

  const timerOf = (id, state = null) =>
    page.locator(`.session-card[data-session-id="${id}"] .session-timer${state ? `.timer-${state}` : ''}`);
  const clockSelector = '.session-card[data-session-id="timed-enzymes"] .timer-clock';
  await timerOf('timed-enzymes', 'running').waitFor();
  await page.locator(clockSelector, { hasText: /^2[56]:\d\d$/ }).waitFor();
  // The clock moves on by itself.
  const shownFirst = await page.locator(clockSelector).textContent();
  await page.waitForFunction(([selector, before]) => document.querySelector(selector)?.textContent !== before,
    [clockSelector, shownFirst]);
  await timerOf(later.id).getByText('Timer').waitFor();

  // Start the other review's timer from the keyboard: the first one pauses.
  await press(page, page.getByRole('button', { name: 'Start the timer of Redox' }));
  await noticeWith(page, 'The timer of the review you were timing before is paused.').waitFor();
  await timerOf(later.id, 'running').waitFor();
  await timerOf('timed-enzymes', 'paused').getByText(/Paused at 2[56] minutes/).waitFor();
  const timerNow = async (id) => (await api(server, 'get_today_sessions')).find((s) => s.id === id).timer;
  const paused = await timerNow('timed-enzymes');
  assert.equal(paused.state, 'paused');
  assert.ok(paused.seconds >= 25 * 60 && paused.seconds < 27 * 60, `${paused.seconds} seconds measured`);
  await screenshot(page, 'today-timer.png');

  // A reload finds both as they were.
  await page.reload();
  await page.locator('body[data-state="ready"]').waitFor();
  await settled(page);
  await timerOf(later.id, 'running').waitFor();
  await timerOf('timed-enzymes', 'paused').waitFor();
  const clock = (seconds) => `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;
  assert.equal(await page.locator(clockSelector).textContent(), clock(paused.seconds), 'a paused clock stands still');

  // Pause and resume the running one by keyboard.
  await press(page, page.getByRole('button', { name: 'Pause the timer of Redox' }));
  await timerOf(later.id, 'paused').waitFor();
  await press(page, page.getByRole('button', { name: 'Resume the timer of Redox' }));
  await timerOf(later.id, 'running').waitFor();

  // Stop opens the completion with the measured minutes; the student changes them to 27.
  await press(page, page.getByRole('button', { name: 'Stop the timer of Enzymes and complete the review' }));
  await dialog(page).getByRole('heading', { name: /Complete/ }).waitFor();
  const minutes = dialog(page).getByLabel('Minutes studied (optional)');
  assert.equal(await minutes.inputValue(), String(paused.minutes));
  await dialog(page).getByText(`The timer measured ${paused.minutes} min`).waitFor();
  // Digits typed into the minutes are the field's, not a rating.
  await minutes.fill('');
  await minutes.focus();
  await page.keyboard.type('27');
  assert.equal(await minutes.inputValue(), '27');
  assert.equal(await dialog(page).locator('input.rating-input:checked').count(), 0);
  await dialog(page).getByLabel('8, Good').check();
  await dialog(page).getByRole('button', { name: 'Save review' }).click();
  await dialog(page).locator('.review-result').waitFor();
  await dialog(page).getByRole('button', { name: 'Done' }).click();
  await settled(page);

  const stored = Object.fromEntries((await api(server, 'get_today_sessions')).map((s) => [s.id, s]));
  assert.equal(stored['timed-enzymes'].status, 'completed');
  assert.equal(stored['timed-enzymes'].actual_duration, 27);
  assert.equal(stored['timed-enzymes'].timer_started_at, null);
  assert.equal(stored[later.id].timer.state, 'running');
  assert.equal(await timerOf('timed-enzymes').count(), 0, 'a completed review shows no timer');
  assertClean(ctx);
});

test('minutes outside what a review can hold are refused in the dialog', async (t) => {
  const ctx = await setUp(t);
  const { page, server } = ctx;
  const topic = await addTopic(server, 'Mitosis');
  const { session } = await api(server, 'schedule_manual_session', topic.id, localDay(0));
  await ctx.open();
  await page.locator(`.session-card[data-session-id="${session.id}"]`).getByRole('button', { name: 'Complete' }).click();
  const minutes = dialog(page).getByLabel('Minutes studied (optional)');
  assert.equal(await minutes.inputValue(), '', 'no timer ran, so nothing is offered');
  await minutes.fill('2000');
  await dialog(page).getByLabel('6, Good').check();
  await dialog(page).getByRole('button', { name: 'Save review' }).click();
  await dialog(page).getByText('The minutes studied must be between 0 and 1440.').waitFor();
  assert.equal((await api(server, 'get_today_sessions'))[0].status, 'scheduled');
  assertClean(ctx);
});
