// Today shows the whole day: the reviews, the flashcards due (with a way into the review) and
// the day's workouts (completed or skipped in place), "Nothing planned" only when all three are
// empty, and the warning that a day off tomorrow ends the streak.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { api, assertClean, dialog, goTo, localDay, settled, setUp } from './flows.mjs';
import { screenshot } from './support.mjs';

test('a day off with cards due and workouts shows them, and both can be done from Today', async (t) => {
  const ctx = await setUp(t);
  const { page, server } = ctx;
  await api(server, 'add_special_date', { name: 'Saturday off', start_date: localDay(0), end_date: localDay(0), date_type: 'off' });
  for (const q of ['Capital of France?', 'Seven times eight?']) await api(server, 'add_flashcard', { question: q, answer: 'x' });
  const { sport } = await api(server, 'add_fitness_sport', { name: 'Gym', icon: '🏋️' });
  const { workout: legs } = await api(server, 'add_fitness_workout', { sport_id: sport.id, name: 'Legs', scheduled_date: localDay(0), duration: 45 });
  const { workout: arms } = await api(server, 'add_fitness_workout', { sport_id: sport.id, name: 'Arms', scheduled_date: localDay(0) });
  await ctx.open();

  await page.locator('.banner-off', { hasText: 'Day off — Saturday off.' }).waitFor();
  await page.locator('#today-cards-title .count-badge', { hasText: '2' }).waitFor();
  await page.locator('.today-card-questions li', { hasText: 'Seven times eight?' }).waitFor();
  await page.locator('.today-workout', { hasText: 'Legs' }).waitFor();
  assert.equal(await page.getByText('Nothing planned for today').count(), 0);
  await screenshot(page, 'today-cards-workouts.png');

  // Complete in place: the difficulty dialog, then the row says done.
  await page.locator('.today-workout', { hasText: 'Legs' }).getByRole('button', { name: 'Complete' }).click();
  await dialog(page).getByRole('button', { name: 'Mark as done' }).click();
  await dialog(page).getByRole('button', { name: 'Done' }).click();
  await settled(page);
  await page.locator('.today-workout.workout-completed', { hasText: 'Legs' }).waitFor();
  // Skip in place: the workout leaves today.
  await page.locator('.today-workout', { hasText: 'Arms' }).getByRole('button', { name: 'Skip' }).click();
  await settled(page);
  await page.locator('.today-workout', { hasText: 'Arms' }).waitFor({ state: 'detached' });
  const stored = Object.fromEntries((await api(server, 'get_fitness_workouts', sport.id)).map((w) => [w.id, w]));
  assert.equal(stored[legs.id].status, 'completed');
  assert.equal(stored[arms.id].scheduled_date, localDay(1));

  // "Review" opens the review mode with today's cards.
  await page.getByRole('button', { name: 'Review' }).click();
  await page.locator('.nav-item[data-view="flashcards"][aria-current="page"]').waitFor();
  await page.locator('.review-panel .review-question').waitFor();
  assertClean(ctx);
});

test('"Nothing planned" shows only when the day holds no review, no card and no workout', async (t) => {
  const ctx = await setUp(t);
  const { page, server } = ctx;
  await api(server, 'add_special_date', { name: 'Holiday', start_date: localDay(0), end_date: localDay(0), date_type: 'off' });
  await ctx.open();
  await page.getByText('Nothing is planned today. Enjoy the rest.').waitFor();

  const { card } = await api(server, 'add_flashcard', { question: 'What is osmosis?', answer: 'x' });
  await goTo(page, 'fitness');
  await goTo(page, 'today');
  await page.locator('.banner-off', { hasText: 'Day off — Holiday.' }).waitFor();
  await page.locator('.today-card-questions li', { hasText: 'What is osmosis?' }).waitFor();
  assert.equal(await page.getByText('Enjoy the rest.').count(), 0);

  await api(server, 'delete_flashcard', card.id);
  await goTo(page, 'fitness');
  await goTo(page, 'today');
  await page.getByText('Nothing is planned today. Enjoy the rest.').waitFor();
  assertClean(ctx);
});

test('the day before a day off that ends the streak, Today says so', async (t) => {
  const ctx = await setUp(t);
  const { page, server } = ctx;
  const { topic } = await api(server, 'add_topic', { name: 'Enzymes', subject: 'Biology', priority: 1 });
  await api(server, 'schedule_manual_session', topic.id, localDay(0));
  await ctx.open();
  await page.locator('.session-card').first().waitFor();
  assert.equal(await page.locator('.banner-streak').count(), 0, 'no day off tomorrow, no warning');

  await api(server, 'add_special_date', { name: 'Trip', start_date: localDay(1), end_date: localDay(2), date_type: 'off' });
  await goTo(page, 'fitness');
  await goTo(page, 'today');
  await page.locator('.banner-streak', { hasText: 'A day off tomorrow ends your streak.' }).waitFor();
  assertClean(ctx);
});
