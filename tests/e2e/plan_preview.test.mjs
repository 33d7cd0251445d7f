// "What this changes": Settings shows the plan a planner setting would give before Save, and
// Statistics tries another recall target with a slider; both show what preview_plan answers and
// change nothing until the user saves or adopts the value.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { api, assertClean, seedStudy, setUp, settled } from './flows.mjs';
import { screenshot } from './support.mjs';

// Minutes as the pages write them ("1 h 5 min").
function minutes_label(m) {
  if (m < 60) return `${m} min`;
  return m % 60 ? `${Math.floor(m / 60)} h ${m % 60} min` : `${Math.floor(m / 60)} h`;
}

// The sentence of totals the panel writes for an answer of preview_plan.
function totalsOf(answer) {
  const { current, preview } = answer;
  return [`${current.reviews_30d} reviews, ${minutes_label(current.minutes_30d)} now`,
    `${preview.reviews_30d} reviews, ${minutes_label(preview.minutes_30d)} after`];
}

async function panelAnswered(page) {
  await page.locator('.plan-preview[data-state="done"]').waitFor();
  await settled(page);
}

test('Settings shows what a new daily goal changes before it is saved', async (t) => {
  const s = await setUp(t);
  await seedStudy(s.server);
  await s.open('settings');
  const panel = s.page.locator('.plan-preview');
  assert.equal(await panel.isVisible(), false, 'nothing to compare while nothing changed');

  await s.page.getByLabel('Daily study goal (minutes)').fill('30');
  await panelAnswered(s.page);
  const expected = await api(s.server, 'preview_plan', { daily_goal_minutes: 30 });
  const totals = await panel.locator('.preview-totals').textContent();
  for (const part of totalsOf(expected)) assert.ok(totals.includes(part), `${totals} holds ${part}`);
  const exam = expected.current.exams[0];
  const row = panel.locator(`.preview-exams tr[data-exam="${exam.exam_id}"]`);
  assert.deepEqual(await row.locator('td').allTextContents(), [`${exam.readiness}%`, `${expected.preview.exams[0].readiness}%`]);
  assert.equal(await panel.locator('.preview-days tbody tr').count(), 30);
  const changed = expected.current.days.filter((d, i) => d.minutes !== expected.preview.days[i].minutes || d.sessions !== expected.preview.days[i].sessions);
  assert.equal(await panel.locator('.preview-days tr.is-changed').count(), changed.length);
  assert.equal((await api(s.server, 'get_settings')).daily_goal_minutes, 120, 'the preview saved nothing');
  await panel.screenshot({ path: await screenshot(s.page, 'plan-preview-settings.png') });

  // Typed back to the saved value, there is nothing to compare.
  await s.page.getByLabel('Daily study goal (minutes)').fill('120');
  await panel.waitFor({ state: 'hidden' });
  // An empty field is not a value to preview; a valid one again is.
  await s.page.getByLabel('Most sessions on one day').fill('');
  assert.equal(await panel.isVisible(), false);
  await s.page.getByLabel('Most sessions on one day').fill('2');
  await panelAnswered(s.page);

  await s.page.getByRole('button', { name: 'Save settings' }).click();
  await s.page.locator('.notice', { hasText: 'Settings saved' }).waitFor();
  assert.equal((await api(s.server, 'get_settings')).max_sessions_per_day, 2);
  assertClean(s);
});

test('Statistics tries another recall target live and adopts it on request', async (t) => {
  const s = await setUp(t);
  await seedStudy(s.server);
  await s.open('stats');
  const card = s.page.locator('[data-chart="what-if"]');
  const slider = card.getByRole('slider', { name: 'Recall target' });
  assert.equal(await slider.inputValue(), '0.9');
  assert.deepEqual(await slider.evaluate((e) => [e.min, e.max]), ['0.7', '0.97']);
  assert.match(await card.locator('.retention-value').textContent(), /90 % \(your target now\)/);
  assert.equal(await card.getByRole('button', { name: 'Use this target' }).isDisabled(), true);

  // Several moves in a row ask for the last value only once the slider rests.
  for (const v of ['0.85', '0.8', '0.75']) await slider.fill(v);
  await panelAnswered(s.page);
  const expected = await api(s.server, 'preview_plan', { desired_retention: 0.75 });
  const totals = await card.locator('.preview-totals').textContent();
  for (const part of totalsOf(expected)) assert.ok(totals.includes(part), `${totals} holds ${part}`);
  const exam = expected.current.exams[0];
  assert.deepEqual(await card.locator(`.preview-exams tr[data-exam="${exam.exam_id}"] td`).allTextContents(),
    [`${exam.readiness}%`, `${expected.preview.exams[0].readiness}%`]);
  assert.equal((await api(s.server, 'get_settings')).desired_retention, 0.9);
  await card.screenshot({ path: await screenshot(s.page, 'plan-preview-stats.png') });

  await card.getByRole('button', { name: 'Use this target' }).click();
  await s.page.locator('.notice', { hasText: 'recall target is now 75 %' }).waitFor();
  assert.equal((await api(s.server, 'get_settings')).desired_retention, 0.75);
  await settled(s.page);
  assert.match(await s.page.locator('[data-chart="what-if"] .retention-value').textContent(), /75 % \(your target now\)/);
  assertClean(s);
});
