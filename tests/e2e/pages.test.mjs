// The pages in Chromium against `quillet serve`: the study flows a user goes through (topics,
// the calendar, a review with its rating, skip and undo, pinning, settings, delete and undo),
// driven through the pages and checked both on screen and in the backend's answers.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { VERSION, artifactsDir, openPage, startQuillet } from './support.mjs';
import { api, localDay } from './flows.mjs';

async function setUp(t, { size, firstRun = false } = {}) {
  const server = await startQuillet();
  t.after(() => server.stop());
  if (!firstRun) await api(server, 'mark_tutorial_done');
  const opened = await openPage(server, size);
  t.after(() => opened.browser.close());
  const { page } = opened;
  const open = async (view = 'today') => {
    await page.goto(`${server.url}`);
    await page.locator('body[data-state="ready"]').waitFor();
    if (view !== 'today') await goTo(page, view);
  };
  return { server, ...opened, open };
}

async function goTo(page, view) {
  await page.locator(`.nav-item[data-view="${view}"]`).click();
  await page.locator(`.nav-item[data-view="${view}"][aria-current="page"]`).waitFor();
  await page.locator('#view .view-title, #view .failed-state').first().waitFor();
}

function dialog(page) {
  return page.locator('dialog[open]');
}

function noticeWith(page, text) {
  return page.locator('.notice', { hasText: text });
}

// Waits until the busy bar is gone: every call of the last action has been answered.
async function settled(page) {
  await page.waitForFunction(() => !document.body.hasAttribute('aria-busy'));
}

async function addTopic(server, name, subject = 'Biology', extra = {}) {
  const result = await api(server, 'add_topic', { name, subject, priority: 2, ...extra });
  return result.topic;
}

// Shows the month holding `day` in the calendar.
async function showMonthOf(page, day) {
  const month = page.getByRole('button', { name: 'Month', exact: true });
  if ((await month.getAttribute('aria-pressed')) !== 'true') await month.click();
  await page.getByLabel('Go to date').fill(day);
  await page.locator(`.day-cell[data-day="${day}"]`).waitFor();
  await settled(page);
}

function assertClean({ foreign, problems }) {
  assert.deepEqual(foreign, [], 'the pages load nothing from elsewhere');
  assert.deepEqual(problems, [], 'no script error on the page');
}

test('the pages reach the backend with the token, keep it over a reload, and say so without it', async (t) => {
  const ctx = await setUp(t);
  const { server, page } = ctx;
  await ctx.open();
  assert.equal(await page.locator('#version').textContent(), `Version ${VERSION}`);
  assert.ok(!page.url().includes('token='), `the token stays out of the address: ${page.url()}`);
  await page.reload();
  await page.locator('body[data-state="ready"]').waitFor();
  assert.equal(await page.locator('#version').textContent(), `Version ${VERSION}`);

  const other = await ctx.context.newPage();
  await other.goto(`${server.origin}/index.html`);
  await other.locator('body[data-state="error"]').waitFor();
  // What to do, in words: never an operation's name.
  const status = await other.locator('#status').textContent();
  assert.match(status, /Open the address that Quillet printed when it started/);
  assert.doesNotMatch(status, /get_version|access token/);
  assert.equal(await other.locator('.notice-error').count(), 0, 'the page says it once, not in a notice as well');
  assertClean(ctx);
});

test('the first run shows the introduction; finishing it keeps the name and ends the first run', async (t) => {
  const ctx = await setUp(t, { firstRun: true });
  const { server, page } = ctx;
  await ctx.open();
  const intro = dialog(page);
  await intro.getByRole('heading', { name: 'Welcome to Quillet' }).waitFor();
  await intro.getByLabel(/What should we call you/).fill('Ana');
  await intro.getByRole('button', { name: 'Start planning' }).click();
  await page.locator('.nav-item[data-view="topics"][aria-current="page"]').waitFor();
  await settled(page);
  const settings = await api(server, 'get_settings');
  assert.equal(settings.first_run, false);
  assert.equal(settings.user_name, 'Ana');
  await page.reload();
  await page.locator('body[data-state="ready"]').waitFor();
  assert.equal(await dialog(page).count(), 0, 'no introduction once the first run is over');
  assertClean(ctx);
});

test('a topic added on the Topics page shows its two sessions in the calendar', async (t) => {
  const ctx = await setUp(t);
  const { server, page } = ctx;
  await ctx.open('topics');
  await page.getByRole('button', { name: 'Add topic', exact: true }).first().click();
  const form = dialog(page);
  await form.getByLabel('Name').fill('Cell division');
  await form.getByLabel('Subject').fill('Biology');
  await form.getByLabel('Priority').selectOption('2');
  await form.getByRole('button', { name: 'Add topic' }).click();
  const row = page.locator('tr', { hasText: 'Cell division' });
  await row.waitFor();
  assert.match(await row.textContent(), /2 · High/);
  assert.match(await row.textContent(), /New/);

  const [topic] = await api(server, 'get_topics');
  const sessions = (await api(server, 'get_topic_sessions', topic.id)).filter((s) => s.status === 'scheduled');
  assert.equal(sessions.length, 2, 'the planner placed the next two reviews');

  await goTo(page, 'calendar');
  for (const session of sessions) {
    await showMonthOf(page, session.scheduled_date);
    const cell = page.locator(`.day-cell[data-day="${session.scheduled_date}"]`);
    await cell.locator('.chip', { hasText: 'Cell division' }).waitFor();
    await cell.click();
    const item = page.locator(`.day-session[data-session-id="${session.id}"]`);
    await item.waitFor();
    assert.ok((await item.locator('.session-why').textContent()).length > 0, 'the day list says why the session is there');
  }
  assertClean(ctx);
});

test('an extra session today, completed with a rating, moves the topic up a level and sets its next review', async (t) => {
  const ctx = await setUp(t);
  const { server, page } = ctx;
  const topic = await addTopic(server, 'Enzymes');
  await ctx.open('today');

  await page.getByRole('button', { name: 'Extra session' }).click();
  const form = dialog(page);
  await form.getByLabel('Topic').selectOption(topic.id);
  await form.getByRole('button', { name: 'Add session' }).click();
  await noticeWith(page, 'Extra session of “Enzymes” added').waitFor();
  await settled(page);

  const extra = page.locator('.session-card.status-scheduled', { has: page.locator('.reason-extra') });
  await extra.waitFor();
  await extra.getByRole('button', { name: 'Complete' }).click();
  const review = dialog(page);
  await review.getByRole('button', { name: 'Save review' }).click();
  await review.getByText('Choose a rating from 0 to 10 first.').waitFor();
  await review.getByLabel('7, Good').check();
  assert.match(await review.locator('.rating-meaning').textContent(), /7 — Good/);
  await review.getByLabel('Notes (optional)').fill('Mixed up two inhibitors');
  await review.getByRole('button', { name: 'Save review' }).click();
  const result = review.locator('.review-result');
  await result.waitFor();
  assert.match(await result.textContent(), /Learning/);
  assert.match(await result.textContent(), /4 days/);
  assert.match(await result.textContent(), /3\.7 days/);
  await review.getByRole('button', { name: 'Done' }).click();
  await settled(page);

  const [after] = await api(server, 'get_topics');
  assert.equal(after.level, 'Learning');
  assert.equal(after.last_review_date, localDay());
  const next = (await api(server, 'get_topic_sessions', topic.id)).filter((s) => s.status === 'scheduled');
  assert.ok(next.length > 0 && next.every((s) => s.scheduled_date > localDay()), 'the next review lies after today');
  const done = page.locator('.session-card.status-completed', { hasText: 'Enzymes' }).first();
  assert.match(await done.textContent(), /Rated 7 · Good/);

  await goTo(page, 'topics');
  const row = page.locator('tr', { hasText: 'Enzymes' });
  assert.match(await row.textContent(), /Learning · 3\.7 d/);
  assertClean(ctx);
});

test('skipping a session plans a replacement, and undo brings it back', async (t) => {
  const ctx = await setUp(t);
  const { server, page } = ctx;
  const topic = await addTopic(server, 'Photosynthesis');
  const { session } = await api(server, 'schedule_manual_session', topic.id, localDay(), '09:30');
  await ctx.open('today');

  const card = page.locator(`.session-card[data-session-id="${session.id}"]`);
  await card.getByRole('button', { name: 'Skip' }).click();
  const notice = noticeWith(page, 'Skipped “Photosynthesis”');
  await notice.waitFor();
  assert.match(await notice.textContent(), /A replacement is planned for/);
  await page.locator(`.session-card.status-skipped[data-session-id="${session.id}"]`).waitFor();
  let all = await api(server, 'get_topic_sessions', topic.id);
  assert.equal(all.find((s) => s.id === session.id).status, 'skipped');
  assert.equal(all.filter((s) => s.reschedule_reason === 'skipped' && s.original_date === localDay()).length, 1);

  await notice.getByRole('button', { name: 'Undo' }).click();
  await noticeWith(page, 'is back on').waitFor();
  await page.locator(`.session-card.status-scheduled[data-session-id="${session.id}"]`).waitFor();
  all = await api(server, 'get_topic_sessions', topic.id);
  assert.equal(all.find((s) => s.id === session.id).status, 'scheduled');
  assert.equal(all.filter((s) => s.reschedule_reason === 'skipped').length, 0, 'the replacement is gone');
  assertClean(ctx);
});

test('a session is pinned to another day by dragging it and through the date picker', async (t) => {
  const ctx = await setUp(t);
  const { server, page } = ctx;
  const topic = await addTopic(server, 'Mitosis');
  const tomorrow = localDay(1);
  const { session: first } = await api(server, 'schedule_manual_session', topic.id, tomorrow);
  const { session: second } = await api(server, 'schedule_manual_session', topic.id, tomorrow, '17:00');
  await ctx.open('calendar');
  await showMonthOf(page, localDay());

  // Dragging the chip onto another day of the grid (the grid always reaches a few days past
  // the month's end, so three days ahead is on it).
  const target = localDay(3);
  await page.locator(`.chip[data-session-id="${first.id}"]`).dragTo(page.locator(`.day-cell[data-day="${target}"]`));
  await noticeWith(page, 'is pinned to').waitFor();
  await settled(page);
  let moved = (await api(server, 'get_topic_sessions', topic.id)).find((s) => s.id === first.id);
  assert.equal(moved.scheduled_date, target);
  assert.equal(moved.reschedule_reason, 'manual');
  await page.locator(`.day-cell[data-day="${target}"] .chip[data-session-id="${first.id}"]`).waitFor();

  // The keyboard-reachable alternative: the Move dialog with a date field.
  const later = localDay(5);
  await page.locator(`.day-cell[data-day="${tomorrow}"] .day-button`).click();
  const item = page.locator(`.day-session[data-session-id="${second.id}"]`);
  await item.getByRole('button', { name: 'Move…' }).click();
  const form = dialog(page);
  await form.getByLabel('New day').fill(localDay(-1));
  await form.getByRole('button', { name: 'Pin to this day' }).click();
  await form.getByText('Choose today or a later day.').waitFor();
  await form.getByLabel('New day').fill(later);
  await form.getByRole('button', { name: 'Pin to this day' }).click();
  await noticeWith(page, 'at 17:00').waitFor();
  await settled(page);
  moved = (await api(server, 'get_topic_sessions', topic.id)).find((s) => s.id === second.id);
  assert.equal(moved.scheduled_date, later);
  assert.equal(moved.scheduled_time, '17:00');
  assert.equal(moved.reschedule_reason, 'manual');
  assertClean(ctx);
});

test('a session of a crowded day that has no chip in the month is dragged from the day\'s list', async (t) => {
  const ctx = await setUp(t);
  const { server, page } = ctx;
  const tomorrow = localDay(1);
  const ids = [];
  for (let i = 0; i < 8; i += 1) {
    const topic = await addTopic(server, `Topic ${i + 1}`);
    ids.push((await api(server, 'schedule_manual_session', topic.id, tomorrow)).session.id);
  }
  await ctx.open('calendar');
  await showMonthOf(page, localDay());
  await page.locator(`.day-cell[data-day="${tomorrow}"] .day-button`).click();
  const item = page.locator('.day-sessions .day-session').last();
  await item.waitFor();
  const id = await item.getAttribute('data-session-id');
  assert.equal(await page.locator(`.chip[data-session-id="${id}"]`).count(), 0, 'the month has no chip for it');
  const target = localDay(3);
  await item.dragTo(page.locator(`.day-cell[data-day="${target}"]`));
  await noticeWith(page, 'is pinned to').waitFor();
  await settled(page);
  const moved = (await api(server, 'get_sessions_in_range', target, target)).find((s) => s.id === id);
  assert.equal(moved?.reschedule_reason, 'manual');
  assertClean(ctx);
});

test('the daily goal is checked in the form and kept after a reload', async (t) => {
  const ctx = await setUp(t);
  const { server, page } = ctx;
  await ctx.open('settings');
  const goal = page.getByLabel('Daily study goal (minutes)');
  const retention = page.getByLabel('Recall target');
  await goal.fill('5');
  await retention.fill('0.99');
  await page.getByRole('button', { name: 'Save settings' }).click();
  await page.getByText('The daily goal must be between 10 and 720.').waitFor();
  await page.getByText(/The recall target must be between 0\.7 and 0\.97/).waitFor();
  assert.equal((await api(server, 'get_settings')).daily_goal_minutes, 120, 'nothing is saved while a value is wrong');

  await goal.fill('95');
  await retention.fill('0.9');
  await page.getByRole('button', { name: 'Save settings' }).click();
  await noticeWith(page, 'Settings saved').waitFor();
  await page.reload();
  await page.locator('body[data-state="ready"]').waitFor();
  await page.locator('.settings-form').waitFor();
  assert.equal(await page.getByLabel('Daily study goal (minutes)').inputValue(), '95');
  assert.equal((await api(server, 'get_settings')).daily_goal_minutes, 95);
  assertClean(ctx);
});

test('a deleted topic comes back with its history through undo', async (t) => {
  const ctx = await setUp(t);
  const { server, page } = ctx;
  const topic = await addTopic(server, 'Meiosis');
  const { session } = await api(server, 'schedule_manual_session', topic.id, localDay());
  await api(server, 'complete_session', session.id, 8, 'fine');
  const before = await api(server, 'get_topic_sessions', topic.id);
  const [stored] = await api(server, 'get_topics');
  await ctx.open('topics');

  await page.getByRole('button', { name: 'Delete Meiosis' }).click();
  const notice = noticeWith(page, 'Deleted “Meiosis”');
  await notice.waitFor();
  await page.locator('tr', { hasText: 'Meiosis' }).waitFor({ state: 'detached' });
  assert.deepEqual(await api(server, 'get_topics'), []);

  await notice.getByRole('button', { name: 'Undo' }).click();
  await noticeWith(page, 'Restored “Meiosis”').waitFor();
  await page.locator('tr', { hasText: 'Meiosis' }).waitFor();
  const [restored] = await api(server, 'get_topics');
  assert.equal(restored.id, topic.id);
  assert.equal(restored.stability, stored.stability);
  assert.equal(restored.level, stored.level);
  const after = await api(server, 'get_topic_sessions', topic.id);
  const completed = after.find((s) => s.id === session.id);
  assert.equal(completed.status, 'completed', 'the completed review is back');
  assert.equal(completed.rating, 8);
  assert.ok(after.length >= before.filter((s) => s.status !== 'scheduled').length);
  assertClean(ctx);
});

test('a failing call is told to the user', async (t) => {
  const ctx = await setUp(t);
  const { page } = ctx;
  await ctx.open('topics');
  await page.getByRole('button', { name: 'Add topic', exact: true }).first().click();
  const form = dialog(page);
  await form.getByRole('button', { name: 'Add topic' }).click();
  await form.getByText('Give the topic a name.').waitFor();
  // The backend's answer is replaced by a failure, as a full disk would give.
  await form.getByLabel('Name').fill('Broken');
  await form.getByLabel('Subject').fill('Biology');
  await page.route('**/api/add_topic', (route) => route.fulfill({
    status: 500, contentType: 'application/json', body: JSON.stringify({ error: 'disk I/O error' }),
  }));
  await form.getByRole('button', { name: 'Add topic' }).click();
  const notice = page.locator('.notice-error', { hasText: 'Could not add the topic.' });
  await notice.waitFor();
  assert.match(await notice.textContent(), /disk I\/O error/);
  assert.equal(await form.count(), 1, 'the dialog stays open so nothing typed is lost');
  assertClean(ctx);
});

test('a day off over a pinned session offers to hand it back to the planner', async (t) => {
  const ctx = await setUp(t);
  const { server, page } = ctx;
  const topic = await addTopic(server, 'Osmosis');
  const day = localDay(4);
  const { session } = await api(server, 'schedule_manual_session', topic.id, day);
  await ctx.open('days_off');

  await page.getByRole('button', { name: 'Add day off' }).click();
  const form = dialog(page);
  await form.getByLabel('Name').fill('Trip');
  await form.getByLabel('First day').fill(localDay(5));
  await form.getByLabel('Last day').fill(localDay(3));
  await form.getByRole('button', { name: 'Save' }).click();
  await form.getByText('The last day comes before the first day.').waitFor();
  assert.deepEqual(await api(server, 'get_special_dates'), [], 'nothing saved while the range is wrong');

  await form.getByLabel('First day').fill(localDay(3));
  await form.getByLabel('Last day').fill(localDay(5));
  await form.getByRole('button', { name: 'Save' }).click();
  const conflicts = form.locator('.conflicts');
  await conflicts.waitFor();
  assert.match(await conflicts.textContent(), /1 session you placed falls in this range/);
  assert.match(await conflicts.textContent(), /Osmosis/);
  await conflicts.getByRole('button', { name: 'Hand it back to the planner' }).click();
  await noticeWith(page, '1 session was handed back to the planner').waitFor();
  await settled(page);

  const [saved] = await api(server, 'get_special_dates');
  assert.equal(saved.name, 'Trip');
  assert.equal(saved.date_type, 'off');
  const sessions = await api(server, 'get_topic_sessions', topic.id);
  const released = sessions.find((s) => s.id === session.id);
  if (released) {
    assert.notEqual(released.reschedule_reason, 'extra', 'the session is the planner’s again');
    assert.ok(released.scheduled_date < localDay(3) || released.scheduled_date > localDay(5), 'it left the days off');
  }
  assert.ok(sessions.every((s) => s.status !== 'scheduled' || s.scheduled_date < localDay(3) || s.scheduled_date > localDay(5)),
    'nothing of the topic is planned on the days off');
  await page.locator('.entry-row', { hasText: 'Trip' }).waitFor();

  // In the calendar the days off hold none of the topic's planned reviews, and they moved to
  // open days instead.
  const planned = (await api(server, 'get_topic_sessions', topic.id)).filter((s) => s.status === 'scheduled');
  assert.ok(planned.length >= 2, 'the topic still has its reviews');
  await goTo(page, 'calendar');
  for (const offset of [3, 4, 5]) {
    await showMonthOf(page, localDay(offset));
    const cell = page.locator(`.day-cell[data-day="${localDay(offset)}"]`);
    await cell.waitFor();
    assert.equal(await cell.locator('.chip', { hasText: 'Osmosis' }).count(), 0, `no review on day ${offset}`);
  }
  for (const s of planned) {
    await showMonthOf(page, s.scheduled_date);
    await page.locator(`.day-cell[data-day="${s.scheduled_date}"] .chip`, { hasText: 'Osmosis' }).first().waitFor();
  }
  assertClean(ctx);
});

test('an exam added on the Exams page shows its countdown and what it covers', async (t) => {
  const ctx = await setUp(t);
  const { server, page } = ctx;
  await addTopic(server, 'Genetics');
  await addTopic(server, 'Ecology');
  await ctx.open('exams');
  await page.getByRole('button', { name: 'Add exam', exact: true }).first().click();
  const form = dialog(page);
  await form.getByLabel('Name').fill('Biology final');
  await form.getByLabel('Subject').fill('Biology');
  await form.getByLabel('Exam day').fill(localDay(-2));
  await form.getByRole('button', { name: 'Add exam' }).click();
  await form.getByText('That day has passed; choose today or a later day.').waitFor();
  await form.getByLabel('Exam day').fill(localDay(10));
  await form.getByLabel('Genetics').check();
  await form.getByRole('button', { name: 'Add exam' }).click();
  const card = page.locator('.exam-card', { hasText: 'Biology final' });
  await card.waitFor();
  assert.match(await card.textContent(), /in 10 days/);
  assert.match(await card.textContent(), /Covers: Genetics/);
  const [exam] = await api(server, 'get_exams');
  assert.equal(exam.days_until, 10);
  assert.equal(exam.topic_ids.length, 1);
  // Genetics has reviews planned before the exam, so its readiness is a figure, shown on the card.
  assert.equal(typeof exam.readiness, 'number');
  assert.match(await card.textContent(), new RegExp(`Readiness if you do the planned reviews\\s*${exam.readiness} %`));
  await goTo(page, 'topics');
  assert.match(await page.locator('tr', { hasText: 'Genetics' }).textContent(), /Exam soon/);
  assert.doesNotMatch(await page.locator('tr', { hasText: 'Ecology' }).textContent(), /Exam soon/);
  assertClean(ctx);
});

test('Refresh plan runs the refresh pass and reports what it found', async (t) => {
  const ctx = await setUp(t);
  const { server, page } = ctx;
  await addTopic(server, 'Respiration');
  await ctx.open('today');
  await page.getByRole('button', { name: 'Refresh plan' }).click();
  const report = dialog(page);
  await report.getByRole('heading', { name: /The plan is in order|Plan refreshed/ }).waitFor();
  const heading = await report.locator('h2').textContent();
  const answer = await api(server, 'deep_refresh');
  if (answer.ok) assert.equal(heading, 'The plan is in order');
  assertClean(ctx);
});

// Photographs of every view with some data in it, at the window's usual and smallest sizes.
for (const size of [{ width: 1440, height: 900 }, { width: 1100, height: 700 }]) {
  test(`screenshots of each view at ${size.width}x${size.height}`, async (t) => {
    const ctx = await setUp(t, { size });
    const { server, page } = ctx;
    const topics = [];
    for (const [name, subject, priority] of [['Cell division', 'Biology', 1], ['Enzymes', 'Biology', 2],
      ['Derivatives', 'Maths', 3], ['Integrals', 'Maths', 2], ['Irregular verbs', 'French', 4]]) {
      topics.push(await addTopic(server, name, subject, { priority }));
    }
    const { session } = await api(server, 'schedule_manual_session', topics[0].id, localDay());
    await api(server, 'complete_session', session.id, 7, '');
    await api(server, 'add_exam', { name: 'Biology final', subject: 'Biology', exam_date: localDay(12), importance: 3 });
    await api(server, 'add_special_date', { name: 'Family visit', start_date: localDay(6), end_date: localDay(7), date_type: 'off' });
    await api(server, 'add_study_restriction', { name: 'French on hold', scope: 'subject', subject: 'French', start_date: localDay(1), end_date: localDay(9) });
    const tag = `${size.width}x${size.height}`;
    await ctx.open('today');
    for (const view of ['today', 'calendar', 'topics', 'exams', 'days_off', 'settings']) {
      await goTo(page, view);
      await settled(page);
      await page.screenshot({ path: path.join(await artifactsDir(), `pages-${view}-${tag}.png`) });
    }
    await goTo(page, 'calendar');
    await page.getByRole('button', { name: 'Week', exact: true }).click();
    await settled(page);
    await page.screenshot({ path: path.join(await artifactsDir(), `pages-calendar-week-${tag}.png`) });
    assert.deepEqual(await page.locator('.notice-error').allTextContents(), [], 'every view loaded');
    assertClean(ctx);
  });
}
