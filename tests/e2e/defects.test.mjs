// What a student tripped over in two weeks of use: a duplicate topic taken silently, a pause
// wholly in the past, a repeat count after undo, help that left views out, dates written two
// ways, and caught-up sessions without their new days.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { addTopic, api, assertClean, dialog, goTo, localDay, noticeWith, settled, setUp } from './flows.mjs';

test('a second topic of the same name and subject is added only when the user says so', async (t) => {
  const ctx = await setUp(t);
  const { server, page } = ctx;
  await addTopic(server, 'Enzymes', 'Biology');
  await ctx.open('topics');
  const add = async () => {
    await page.getByRole('button', { name: 'Add topic' }).first().click();
    const form = dialog(page).first();
    await form.getByLabel('Name').fill(' enzymes ');
    await form.getByLabel('Subject').fill('Biology');
    await form.getByRole('button', { name: 'Add topic' }).click();
    return form;
  };
  let form = await add();
  const ask = page.locator('dialog[open]', { hasText: 'is there already' });
  await ask.getByRole('button', { name: 'Go back' }).click();
  await ask.waitFor({ state: 'detached' });
  assert.equal((await api(server, 'get_topics')).length, 1, 'nothing added while the user goes back');
  await form.getByRole('button', { name: 'Cancel' }).click();

  form = await add();
  await ask.getByRole('button', { name: 'Add it anyway' }).click();
  await page.locator('.notice', { hasText: /Added “enzymes”/ }).waitFor();
  assert.equal((await api(server, 'get_topics')).length, 2);
  // Another subject is another topic: no question.
  await page.getByRole('button', { name: 'Add topic' }).first().click();
  await dialog(page).getByLabel('Name').fill('Enzymes');
  await dialog(page).getByLabel('Subject').fill('Chemistry');
  await dialog(page).getByRole('button', { name: 'Add topic' }).click();
  await page.locator('.notice', { hasText: /Added “Enzymes”/ }).waitFor();
  assertClean(ctx);
});

test('a pause wholly in the past is questioned once before it is kept', async (t) => {
  const ctx = await setUp(t);
  const { server, page } = ctx;
  await addTopic(server, 'Cold war', 'History');
  await ctx.open('days_off');
  await page.getByRole('button', { name: 'Pause a subject' }).click();
  const form = dialog(page);
  await form.getByLabel('Subject', { exact: true }).selectOption('History');
  await form.getByLabel('First day').fill(localDay(-9));
  await form.getByLabel('Last day').fill(localDay(-3));
  await form.getByRole('button', { name: 'Add pause' }).click();
  await form.getByText('This pause ended before today').waitFor();
  assert.deepEqual(await api(server, 'get_study_restrictions'), [], 'nothing stored yet');
  await form.getByRole('button', { name: 'Add pause' }).click();
  await form.waitFor({ state: 'detached' });
  assert.equal((await api(server, 'get_study_restrictions')).length, 1, 'kept once the user insists');
  assertClean(ctx);
});

test('delete, undo and delete again tells the second delete as new, not as a repeat', async (t) => {
  const ctx = await setUp(t);
  const { server, page } = ctx;
  await addTopic(server, 'Redox', 'Chemistry');
  await ctx.open('topics');
  const remove = () => page.getByRole('button', { name: 'Delete Redox' }).click();
  await remove();
  await noticeWith(page, 'Deleted “Redox”').getByRole('button', { name: 'Undo' }).click();
  await noticeWith(page, 'Restored “Redox”').waitFor();
  await settled(page);
  await remove();
  const again = page.locator('.notice:not(.leaving)', { hasText: 'Deleted “Redox”' });
  await again.waitFor();
  assert.doesNotMatch(await again.textContent(), /×2/);
  assertClean(ctx);
});

test('Help describes every view of the navigation and lists the shortcuts, with a key for each view', async (t) => {
  const ctx = await setUp(t);
  const { page } = ctx;
  await ctx.open('help');
  const views = await page.locator('.nav-item[data-view]').evaluateAll((links) => links.map((a) => a.textContent.trim()));
  const described = await page.locator('.help-guide dt').allTextContents();
  assert.deepEqual(described, views);
  const keys = await page.locator('.help-layout .shortcut-list').textContent();
  for (const view of views) assert.match(keys, new RegExp(`Go to ${view}`), `a key for ${view}`);
  await page.keyboard.press('g');
  await page.keyboard.press('b');
  await page.locator('.nav-item[data-view="data"][aria-current="page"]').waitFor();
  assertClean(ctx);
});

test('the Data page writes dates as the other pages do and gives its table rows of their own', async (t) => {
  const ctx = await setUp(t);
  const { server, page } = ctx;
  await api(server, 'backup_now');
  await ctx.open('data');
  const saved = await page.locator('.backup-list tbody tr td:nth-child(2)').first().textContent();
  assert.match(saved, /^(Mon|Tue|Wed|Thu|Fri|Sat|Sun) \d{1,2} (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \d{4}, \d\d:\d\d$/);
  const look = await page.locator('.backup-list tbody td').first().evaluate((cell) => getComputedStyle(cell).borderBottomStyle);
  assert.notEqual(look, 'none', 'rows are ruled apart');
  const sticky = await page.locator('.data-page button').evaluateAll((buttons) => buttons.map((b) => getComputedStyle(b.parentElement).position));
  assert.ok(sticky.every((p) => p !== 'sticky'), 'no button row borrows the settings footer');
  assertClean(ctx);
});

test('the workout slider is labelled by what it does and shows the next day as it moves; done early asks first', async (t) => {
  const ctx = await setUp(t);
  const { server, page } = ctx;
  const { sport } = await api(server, 'add_fitness_sport', { name: 'Gym', icon: '🏋️', use_scheduling: true });
  // Two workouts that went well: the sport's gap is 6 days now, and the next workout is 6 days out.
  const { workout: first } = await api(server, 'add_fitness_workout', { sport_id: sport.id, name: 'Legs', scheduled_date: localDay(0) });
  await api(server, 'update_fitness_workout', first.id, { status: 'completed', difficulty: 8 });
  const second = (await api(server, 'get_fitness_workouts', sport.id)).find((w) => w.status === 'planned');
  await api(server, 'update_fitness_workout', second.id, { status: 'completed', difficulty: 8 });
  const third = (await api(server, 'get_fitness_workouts', sport.id)).find((w) => w.status === 'planned');
  assert.equal(third.scheduled_date, localDay(6));
  await ctx.open('fitness');

  const complete = () => page.locator('.workout.workout-planned', { hasText: 'Legs' }).getByRole('button', { name: 'Complete' }).click();
  await complete();
  const early = page.locator('dialog[open]', { hasText: 'Done already?' });
  await early.getByRole('button', { name: 'Not yet' }).click();
  await early.waitFor({ state: 'detached' });
  assert.equal((await api(server, 'get_fitness_workouts', sport.id)).find((w) => w.id === third.id).status, 'planned');

  await complete();
  await early.getByRole('button', { name: 'Yes, done today' }).click();
  const form = page.locator('dialog[open]', { hasText: 'How did it go?' });
  const value = form.locator('.difficulty-value');
  await value.filter({ hasText: 'in 15 days' }).waitFor();
  assert.match(await value.textContent(), /^6: manageable — next workout/);
  const slider = form.getByRole('slider');
  await slider.focus();
  for (let i = 0; i < 3; i += 1) await page.keyboard.press('ArrowLeft');
  await value.filter({ hasText: /^3: a struggle — next workout .* \(tomorrow\)$/ }).waitFor();
  await form.getByRole('button', { name: 'Mark as done' }).click();
  const result = page.locator('dialog[open]');
  await result.locator('.next-workout-result', { hasText: 'tomorrow' }).waitFor();
  await result.getByRole('button', { name: 'Done' }).click();
  await settled(page);
  await page.locator('.sport-next-line', { hasText: 'tomorrow' }).waitFor();
  assertClean(ctx);
});

// Words a line breaks inside of, in the text of each element of `selector`.
async function splitWords(page, selector) {
  return page.locator(selector).evaluateAll((nodes) => nodes.flatMap((node) => {
    const text = node.firstChild;
    if (!text || text.nodeType !== Node.TEXT_NODE) return [];
    const split = [];
    for (const match of text.textContent.matchAll(/\S+/g)) {
      const range = document.createRange();
      range.setStart(text, match.index);
      range.setEnd(text, match.index + match[0].length);
      const tops = new Set([...range.getClientRects()].map((r) => Math.round(r.top)));
      if (tops.size > 1) split.push(match[0]);
    }
    return split;
  }));
}

test('at 1100 px the calendar, the statistics and the Topics table keep their texts whole and their controls in reach', async (t) => {
  const ctx = await setUp(t, { size: { width: 1100, height: 700 } });
  const { server, page } = ctx;
  const long = await addTopic(server, 'Nonparametric statistics and permutation tests', 'Statistics', { description: 'Rank tests, bootstrap and the permutation principle, with worked examples.' });
  for (let i = 0; i < 4; i += 1) await api(server, 'schedule_manual_session', long.id, localDay(0));
  await api(server, 'add_exam', { name: 'Statistics midterm examination', subject: 'Statistics', exam_date: localDay(1), importance: 3, topic_ids: [] });
  const { sport } = await api(server, 'add_fitness_sport', { name: 'Running', icon: '🏃' });
  await api(server, 'add_fitness_workout', { sport_id: sport.id, name: 'Tempo run', scheduled_date: localDay(0), scheduled_time: '07:00', duration: 45 });
  await ctx.open('calendar');

  // The month: chips show more than a few letters, the day's total stays on one line, long exam
  // names end in an ellipsis.
  const chipWidth = await page.locator('.day-cell .chip .chip-text').first().evaluate((n) => n.clientWidth);
  assert.ok(chipWidth >= 80, `a chip shows its name, not five letters (${chipWidth} px)`);
  const total = page.locator('.day-minutes').first();
  await total.waitFor();
  const lines = await total.evaluate((n) => Math.round(n.getBoundingClientRect().height / parseFloat(getComputedStyle(n).lineHeight || '16')));
  assert.ok(lines <= 1, `the day total stays on one line (${await total.textContent()})`);
  assert.equal(await page.locator('.mark-exam .mark-text').first().evaluate((n) => getComputedStyle(n).textOverflow), 'ellipsis');

  // The week: names wrap between words, and a workout with a time sits on the time grid.
  await page.getByRole('button', { name: 'Week', exact: true }).click();
  await page.locator('.week-grid').waitFor();
  await settled(page);
  assert.deepEqual(await splitWords(page, '.week-card-name'), [], 'no word is broken across lines');
  await page.locator('.week-times .workout-chip', { hasText: 'Tempo run' }).waitFor();
  await page.getByRole('button', { name: 'Month', exact: true }).click();

  // Statistics with the daily goal equal to a full day: the two line labels apart.
  await api(server, 'update_settings', { daily_goal_minutes: 150, max_sessions_per_day: 6, default_session_duration: 25 });
  await goTo(page, 'stats');
  const labels = await page.locator('.bar-chart .ref-text').evaluateAll((nodes) => nodes.map((n) => n.getBoundingClientRect()).map((r) => [r.top, r.bottom]));
  assert.ok(labels.length >= 2);
  const [a, b] = labels.sort((x, y) => x[0] - y[0]);
  assert.ok(a[1] <= b[0] + 0.5, `the labels do not overlap: ${JSON.stringify(labels)}`);

  // Topics: the table fits its area, and every row's actions are in it.
  await goTo(page, 'topics');
  const fit = await page.locator('.table-wrap').evaluate((wrap) => {
    const area = wrap.getBoundingClientRect();
    const cut = [...wrap.querySelectorAll('.row-actions .icon-btn')].filter((b) => b.getBoundingClientRect().right > area.right + 0.5);
    return { scroll: wrap.scrollWidth, width: wrap.clientWidth, cut: cut.length };
  });
  assert.ok(fit.scroll <= fit.width, `the table is no wider than its area (${fit.scroll} > ${fit.width})`);
  assert.equal(fit.cut, 0, 'no row action is cut off');
  assertClean(ctx);
});
