// The flashcards and fitness pages in Chromium against `quillet serve`: cards reviewed with the
// keyboard up to the summary, a planned sport whose completed workout shows its next one in the
// Fitness view and in the calendar, and screenshots of both views at two window sizes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { artifactsDir, openPage, startQuillet } from './support.mjs';
import { api, assertClean, goTo, localDay, settled, setUp as setUpPage } from './flows.mjs';

// A fresh server and page, opened on Today.
async function setUp(t, size) {
  const ctx = await setUpPage(t, { size });
  await ctx.open();
  return ctx;
}

test('the navigation offers Flashcards and Fitness as pages, not as coming soon', async (t) => {
  const ctx = await setUp(t);
  for (const view of ['flashcards', 'fitness']) {
    const link = ctx.page.locator(`a.nav-item[data-view="${view}"]`);
    await link.waitFor();
    assert.equal(await link.locator('.soon-tag').count(), 0, `${view} has no "soon" mark`);
  }
  assertClean(ctx);
});

test('two cards added on the page are reviewed with the keyboard, and the summary counts them', async (t) => {
  const ctx = await setUp(t);
  const { page, server } = ctx;
  await api(server, 'add_topic', { name: 'Cells', subject: 'Biology', priority: 2 });
  await goTo(page, 'flashcards');

  const cards = [['What is the powerhouse of the cell?', 'The mitochondrion'], ['What holds the genes?', 'The nucleus']];
  for (const [question, answer] of cards) {
    await page.getByRole('button', { name: /^Add (a )?card$/ }).first().click();
    const dialog = page.locator('dialog[open]');
    await dialog.getByLabel('Question').fill(question);
    await dialog.getByLabel('Answer').fill(answer);
    await dialog.getByLabel('Topic (optional)').selectOption({ label: 'Cells (Biology)' });
    assert.equal(await dialog.getByLabel('Subject (optional)').inputValue(), 'Biology', 'the topic brings its subject');
    await dialog.getByRole('button', { name: 'Add card' }).click();
    await dialog.waitFor({ state: 'detached' });
    await settled(page);
  }
  await page.locator('#due-title .count-badge', { hasText: '2' }).waitFor();
  assert.equal(await page.locator('.flashcard.is-due').count(), 2);
  const stored = await api(server, 'get_flashcards');
  const topic = (await api(server, 'get_topics'))[0];
  assert.deepEqual(stored.map((c) => [c.subject, c.topic_id]), [['Biology', topic.id], ['Biology', topic.id]]);

  // Filter and search narrow the list.
  await page.getByLabel('Search').fill('genes');
  await page.locator('.flashcard', { hasText: 'What holds the genes?' }).waitFor();
  await page.waitForFunction(() => document.querySelectorAll('.flashcard').length === 1);
  await page.getByLabel('Search').fill('');
  await page.waitForFunction(() => document.querySelectorAll('.flashcard').length === 2);

  await page.getByRole('button', { name: 'Review 2 due' }).click();
  const panel = page.locator('.review-panel');
  await panel.waitFor();
  // The newest card comes first (both are due today).
  await panel.locator('.review-question', { hasText: 'What holds the genes?' }).waitFor();
  assert.equal(await panel.locator('.review-answer').count(), 0, 'the answer is hidden at first');
  await page.keyboard.press('ArrowRight');  // not before the answer is shown
  await page.keyboard.press('Space');
  await panel.locator('.review-answer-text', { hasText: 'The nucleus' }).waitFor();
  await page.keyboard.press('ArrowRight');
  await panel.locator('.review-question', { hasText: 'powerhouse' }).waitFor();
  await page.keyboard.press('Space');
  await panel.locator('.review-answer-text', { hasText: 'mitochondrion' }).waitFor();
  await page.keyboard.press('ArrowLeft');

  const summary = page.locator('.review-summary');
  await summary.waitFor();
  const facts = await summary.locator('.result-facts dd').allTextContents();
  assert.equal(facts[0], '2');
  assert.match(facts[1], /^1 \(wrong 1\)$/);
  assert.match(facts[2], /tomorrow/);

  const after = await api(server, 'get_flashcards');
  const byQuestion = Object.fromEntries(after.map((c) => [c.question, c]));
  assert.equal(byQuestion['What holds the genes?'].times_correct, 1);
  assert.equal(byQuestion['What is the powerhouse of the cell?'].times_shown, 1);
  assert.equal(byQuestion['What is the powerhouse of the cell?'].last_correct, 0);
  assert.ok(after.every((c) => c.next_review_date === localDay(1)));

  await page.getByRole('button', { name: 'Back to the cards' }).click();
  await page.locator('#due-title .count-badge', { hasText: '0' }).waitFor();

  // Delete, then undo brings the card back.
  await page.getByRole('button', { name: 'Delete card: What holds the genes?' }).click();
  await page.locator('.notice', { hasText: 'Card deleted.' }).getByRole('button', { name: 'Undo' }).click();
  await page.locator('.flashcard', { hasText: 'What holds the genes?' }).waitFor();
  assert.equal((await api(server, 'get_flashcards')).length, 2);
  assertClean(ctx);
});

test('a completed workout of a planned sport shows its next workout in Fitness and in the calendar', async (t) => {
  const ctx = await setUp(t);
  const { page, server } = ctx;
  await goTo(page, 'fitness');
  await page.getByRole('button', { name: /^Add (a )?sport$/ }).first().click();
  let dialog = page.locator('dialog[open]');
  await dialog.getByLabel('Name').fill('Running');
  await dialog.getByRole('button', { name: 'Use 🏃' }).click();
  await dialog.getByLabel('Plan the next workout when I complete one').check();
  await dialog.getByRole('button', { name: 'Add sport' }).click();
  await dialog.waitFor({ state: 'detached' });
  await settled(page);
  const [sport] = await api(server, 'get_fitness_sports');
  assert.equal(sport.use_scheduling, 1);
  assert.equal(sport.show_in_calendar, 1);
  assert.equal(sport.icon, '🏃');
  assert.equal(sport.color, '#9065B0');

  await page.getByRole('button', { name: 'Add workout' }).click();
  dialog = page.locator('dialog[open]');
  await dialog.getByLabel('Name (optional)').fill('Easy run');
  await dialog.getByLabel('Minutes').fill('40');
  await dialog.getByRole('button', { name: 'Add workout' }).click();
  await dialog.waitFor({ state: 'detached' });
  await settled(page);
  await page.locator('.sport-next-line', { hasText: 'today' }).waitFor();

  await page.locator('.workout', { hasText: 'Easy run' }).getByRole('button', { name: 'Complete' }).click();
  dialog = page.locator('dialog[open]');
  const slider = dialog.getByRole('slider');
  await slider.focus();
  await page.keyboard.press('ArrowRight');  // from 6
  await page.keyboard.press('ArrowRight');
  await dialog.locator('.difficulty-value', { hasText: '8' }).waitFor();
  await dialog.getByRole('button', { name: 'Mark as done' }).click();
  // A new sport done at 8 comes back tomorrow.
  await dialog.locator('.next-workout-result', { hasText: 'tomorrow' }).waitFor();
  await dialog.getByRole('button', { name: 'Done' }).click();
  await settled(page);
  await page.locator('.sport-next-line', { hasText: 'tomorrow' }).waitFor();
  const workouts = await api(server, 'get_fitness_workouts', sport.id);
  assert.deepEqual(workouts.map((w) => [w.scheduled_date, w.status, w.name, w.duration]),
    [[localDay(1), 'planned', 'Easy run', 40], [localDay(0), 'completed', 'Easy run', 40]]);
  assert.equal(workouts[1].difficulty, 8);

  // The calendar shows both workouts, apart from sessions, and opens them.
  await goTo(page, 'calendar');
  const tomorrow = localDay(1);
  await page.getByRole('button', { name: 'Month', exact: true }).click();
  await page.getByLabel('Go to date').fill(tomorrow);
  await settled(page);
  const chip = page.locator(`.day-cell[data-day="${tomorrow}"] .workout-chip`);
  await chip.waitFor();
  assert.match(await chip.textContent(), /🏃.*Easy run/);
  await page.screenshot({ path: path.join(await artifactsDir(), 'calendar-workouts-1440x900.png') });
  await chip.click();
  dialog = page.locator('dialog[open]');
  await dialog.getByRole('heading', { name: /Easy run/ }).waitFor();
  await dialog.getByRole('button', { name: 'Skip' }).click();
  await page.locator('.notice', { hasText: 'Workout moved to' }).waitFor();
  await settled(page);
  const moved = (await api(server, 'get_fitness_workouts', sport.id)).find((w) => w.status === 'planned');
  assert.equal(moved.scheduled_date, localDay(2));
  assertClean(ctx);
});

test('screenshots of the flashcards and fitness views at two window sizes', async (t) => {
  const server = await startQuillet();
  t.after(() => server.stop());
  await api(server, 'mark_tutorial_done');
  const sport = (await api(server, 'add_fitness_sport', { name: 'Cycling', icon: '🚴', use_scheduling: true })).sport;
  await api(server, 'add_fitness_sport', { name: 'Yoga', icon: '🧘', show_in_calendar: false });
  const w = (await api(server, 'add_fitness_workout', { sport_id: sport.id, name: 'Hill repeats', scheduled_date: localDay(0), duration: 75 })).workout;
  await api(server, 'add_fitness_exercise', { sport_id: sport.id, workout_id: w.id, name: 'Climb', sets: 5, duration_min: 4 });
  await api(server, 'add_fitness_exercise', { sport_id: sport.id, name: 'Cadence drill', duration_min: 10, distance: '5 km' });
  await api(server, 'update_fitness_workout', w.id, { status: 'completed', difficulty: 7 });
  await api(server, 'add_fitness_workout', { sport_id: sport.id, name: 'Long ride', scheduled_date: localDay(4), scheduled_time: '08:00', duration: 150 });
  for (const [q, a, s] of [['Define osmosis', 'Diffusion of water across a membrane', 'Biology'], ['Derivative of sin x', 'cos x', 'Math'], ['Capital of Peru', 'Lima', 'Geography']]) {
    await api(server, 'add_flashcard', { question: q, answer: a, subject: s });
  }
  const later = (await api(server, 'add_flashcard', { question: 'Speed of light', answer: '299 792 km/s', subject: 'Physics' })).card;
  await api(server, 'rate_flashcard', later.id, true);

  const dir = await artifactsDir();
  for (const [width, height] of [[1440, 900], [1100, 700]]) {
    const opened = await openPage(server, { width, height });
    t.after(() => opened.browser.close());
    const { page } = opened;
    await page.goto(server.url);
    await page.locator('body[data-state="ready"]').waitFor();
    for (const view of ['flashcards', 'fitness']) {
      await goTo(page, view);
      await page.locator(view === 'fitness' ? '.sport-detail' : '.flashcard-list').first().waitFor();
      const overflow = await page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
      assert.ok(overflow <= 0, `${view} at ${width}×${height} fits the width (over by ${overflow}px)`);
      await page.screenshot({ path: path.join(dir, `${view}-${width}x${height}.png`) });
    }
    await goTo(page, 'flashcards');
    await page.getByRole('button', { name: 'Review 3 due' }).click();
    await page.keyboard.press('Space');
    await page.locator('.review-answer').waitFor();
    await page.screenshot({ path: path.join(dir, `flashcards-review-${width}x${height}.png`) });
    assertClean(opened);
  }
});
