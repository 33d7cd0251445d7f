// A sport's week on the Fitness page: workout days picked on the sport form, the next workout on
// the next of them, and the completion taken back from the dialog that reported it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { api, assertClean, dialog, goTo, localDay, settled, setUp } from './flows.mjs';
import { screenshot } from './support.mjs';

// The weekday of a local date, 0 = Monday as the backend counts.
function weekdayOf(text) {
  const [y, m, d] = text.split('-').map(Number);
  return (new Date(y, m - 1, d).getDay() + 6) % 7;
}

test('a sport on chosen weekdays plans its next workout there, and the completion can be taken back', async (t) => {
  const ctx = await setUp(t);
  const { page, server } = ctx;
  await ctx.open();
  await goTo(page, 'fitness');
  await page.getByRole('button', { name: /^Add (a )?sport$/ }).first().click();
  const form = dialog(page);
  await form.getByLabel('Name').fill('Gym');
  await form.getByLabel('Plan the next workout when I complete one').check();
  const day = weekdayOf(localDay(2));
  await form.getByRole('checkbox', { name: ['Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday', 'Sunday'][day] }).check();
  await screenshot(page, 'fitness-sport-week.png');
  await form.getByRole('button', { name: 'Add sport' }).click();
  await form.waitFor({ state: 'detached' });
  await settled(page);
  const [sport] = await api(server, 'get_fitness_sports');
  assert.deepEqual(sport.weekdays, [day]);
  await page.locator('.sport-week').waitFor();

  await api(server, 'add_fitness_exercise', { sport_id: sport.id, name: 'Squat', sets: 3 });
  await api(server, 'add_fitness_workout', { sport_id: sport.id, name: 'Legs', scheduled_date: localDay(0) });
  await goTo(page, 'today');
  await goTo(page, 'fitness');
  await page.locator('.workout', { hasText: 'Legs' }).getByRole('button', { name: 'Complete' }).click();
  await dialog(page).getByRole('button', { name: 'Mark as done' }).click();
  await dialog(page).locator('.next-workout-result').waitFor();
  let workouts = await api(server, 'get_fitness_workouts', sport.id);
  const next = workouts.find((w) => w.status === 'planned');
  assert.equal(next.scheduled_date, localDay(2), 'the next workout is on the chosen weekday');
  assert.deepEqual(next.exercises.map((e) => e.name), ['Squat'], 'it copies the template exercises');

  await dialog(page).getByRole('button', { name: 'Undo' }).click();
  await page.locator('.notice', { hasText: 'Completion taken back.' }).waitFor();
  await settled(page);
  workouts = await api(server, 'get_fitness_workouts', sport.id);
  assert.deepEqual(workouts.map((w) => [w.name, w.status, w.scheduled_date]), [['Legs', 'planned', localDay(0)]]);
  await page.locator('.workout', { hasText: 'Legs' }).getByRole('button', { name: 'Complete' }).waitFor();
  assertClean(ctx);
});
