// A study that has grown: the views read only what they show, and long lists are drawn as a
// window over their rows that screen readers still hear whole and the keyboard still walks.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { api, assertClean, goTo, localDay, noticeWith, settled, setUp } from './flows.mjs';

// An export document with `n` topics (each with one session planned tomorrow) and `cards` cards.
function grownStudy(n, cards) {
  const created = `${localDay(-30)}T08:00:00`;
  const id = (kind, i) => `00000000-0000-4000-8000-${kind}${String(i).padStart(11, '0')}`;
  const topics = Array.from({ length: n }, (_, i) => ({
    id: id(1, i), name: `Topic ${String(i + 1).padStart(4, '0')}`, subject: ['Biology', 'History', 'Law'][i % 3], priority: 3,
    description: '', color: '#337EA9', ease_factor: 2.5, interval: 1, repetitions: 0, next_review_date: null,
    last_review_date: null, last_rating: null, created_at: created, session_duration: null, stability: null, difficulty: null,
  }));
  const sessions = topics.map((t, i) => ({
    id: id(2, i), topic_id: t.id, topic_name: t.name, subject: t.subject, scheduled_date: localDay(1), scheduled_time: null,
    scheduled_duration: 25, completed_date: null, actual_duration: null, rating: null, notes: '', status: 'scheduled',
    is_rescheduled: 0, original_date: localDay(1), reschedule_reason: 'auto', created_at: created,
  }));
  const flashcards = Array.from({ length: cards }, (_, i) => ({
    id: id(3, i), question: `Question ${i + 1}`, answer: `Answer ${i + 1}`, subject: 'Spanish', topic_id: '', ease_factor: 2.5,
    interval: 1, repetitions: 1, next_review_date: localDay(i % 2 ? 5 : 0), last_review_date: localDay(-1), last_correct: 1,
    times_correct: 1, times_shown: 1, created_at: created,
  }));
  return JSON.stringify({ quillet_version: '1.3.0', exported_at: created, topics, sessions, exams: [], flashcards,
    special_dates: [], study_restrictions: [], fitness_sports: [], fitness_workouts: [], fitness_exercises: [], settings: {} });
}

// The operations the page calls from now on, by name.
function watchCalls(page) {
  const names = [];
  page.on('request', (request) => {
    const match = /\/api\/([a-z_]+)$/.exec(request.url());
    if (match) names.push(match[1]);
  });
  return names;
}

test('a long Topics list is a window over its rows that keeps counts, selection, keyboard and focus', async (t) => {
  const ctx = await setUp(t);
  const { server, page } = ctx;
  assert.equal((await api(server, 'import_data', grownStudy(600, 0))).success, true);
  await ctx.open('topics');
  const table = page.locator('table.topics-table');
  const rows = table.locator('tbody tr[data-topic-id]');
  assert.equal(await table.getAttribute('aria-rowcount'), '601', 'the header row and every topic are counted');
  const drawn = await rows.count();
  assert.ok(drawn > 10 && drawn < 200, `only the rows near the visible part are drawn (${drawn})`);
  assert.equal(await rows.first().getAttribute('aria-rowindex'), '2');

  // Selection survives the row leaving the window and coming back.
  await rows.first().getByRole('checkbox').check();
  await page.locator('.bulk-count', { hasText: '1 topic selected' }).waitFor();
  await page.locator('#main').evaluate((main) => { main.scrollTop = main.scrollHeight; });
  const last = table.locator('tr[data-topic-id][aria-rowindex="601"]');
  await last.waitFor();
  assert.match(await last.textContent(), /Topic 0600/);
  assert.equal(await table.locator('tr[data-topic-id][aria-rowindex="2"]').count(), 0, 'the first row left the window');
  await page.locator('#main').evaluate((main) => { main.scrollTop = 0; });
  await table.locator('tr[data-topic-id][aria-rowindex="2"] input[type=checkbox]:checked').waitFor();

  // Tab walks on from the last drawn row into rows drawn as the browser scrolls to them.
  const lastDrawn = Number(await rows.last().getAttribute('aria-rowindex'));
  await rows.last().getByRole('button', { name: /^Delete / }).focus();
  for (let i = 0; i < 12; i += 1) await page.keyboard.press('Tab');
  const reached = await page.evaluate(() => Number(document.activeElement?.closest('tr')?.getAttribute('aria-rowindex')));
  assert.ok(reached > lastDrawn, `focus went on to row ${reached}, past the first window's last row ${lastDrawn}`);

  // A filter is drawn from the whole list, and the count follows it.
  await page.getByLabel('Filter topics').fill('Topic 0599');
  await table.locator('tbody tr[data-topic-id]').first().filter({ hasText: 'Topic 0599' }).waitFor();
  assert.equal(await table.getAttribute('aria-rowcount'), '2');

  // Deleting a row far down the list puts focus on the row that took its place.
  await page.getByLabel('Filter topics').fill('');
  await page.locator('#main').evaluate((main) => { main.scrollTop = main.scrollHeight / 2; });
  await page.waitForFunction(() => Number(document.querySelector('tr[data-topic-id]')?.getAttribute('aria-rowindex')) > 100);
  const middle = table.locator('tbody tr[data-topic-id]').nth(20);
  const middleIndex = Number(await middle.getAttribute('aria-rowindex'));
  await middle.getByRole('button', { name: /^Delete / }).click();
  await page.locator('.notice', { hasText: 'Deleted “' }).waitFor();
  await settled(page);
  await page.waitForFunction(() => document.activeElement?.closest('tr[data-topic-id]'));
  const focusedIndex = await page.evaluate(() => Number(document.activeElement.closest('tr').getAttribute('aria-rowindex')));
  assert.ok(Math.abs(focusedIndex - middleIndex) <= 1, `focus stayed where the deleted row was (${focusedIndex} for ${middleIndex})`);
  assertClean(ctx);
});

test('long card lists are windows that tell their size and place to screen readers', async (t) => {
  const ctx = await setUp(t);
  const { server, page } = ctx;
  assert.equal((await api(server, 'import_data', grownStudy(3, 400))).success, true);
  await ctx.open('flashcards');
  const due = page.locator('.card-section').first().locator('.flashcard-list > li.flashcard');
  await due.first().waitFor();
  const drawn = await page.locator('li.flashcard').count();
  assert.ok(drawn < 200, `only the cards near the visible part are drawn (${drawn} of 400)`);
  assert.equal(await due.first().getAttribute('aria-setsize'), '200');
  assert.equal(await due.first().getAttribute('aria-posinset'), '1');
  assertClean(ctx);
});

test('long card lists are read a page at a time: far rows, a search across pages, a delete and its undo from a later page', async (t) => {
  const ctx = await setUp(t);
  const { server, page } = ctx;
  // 300 cards: Question 1, 3, … 299 due today, Question 2, 4, … 300 later, each list in import order.
  assert.equal((await api(server, 'import_data', grownStudy(3, 300))).success, true);
  const calls = watchCalls(page);
  await ctx.open('flashcards');
  const [due, later] = [0, 1].map((n) => page.locator('.card-section').nth(n).locator('.flashcard-list > li.flashcard'));
  await due.first().waitFor();
  assert.ok(!calls.includes('get_flashcards') && !calls.includes('get_due_flashcards'), `no read of every card (${calls.join(', ')})`);
  assert.ok(calls.includes('get_flashcard_lists'), 'both lists are read in one call');
  assert.equal(await later.first().getAttribute('aria-setsize'), '150');
  const lastRow = (list, n) => list.locator(`xpath=self::*[@aria-posinset="${n}"]`);
  const toBottom = () => page.evaluate(() => { const main = document.querySelector('.main'); main.scrollTop = main.scrollHeight; });

  // Far down the later list its last rows are read and drawn in their places.
  const readsBefore = calls.filter((c) => c === 'get_flashcard_page').length;
  for (let i = 0; i < 5 && !(await lastRow(later, 150).count()); i += 1) {
    await toBottom();
    await page.waitForTimeout(150);
  }
  await lastRow(later, 150).waitFor();
  assert.match(await lastRow(later, 150).locator('.flashcard-question').textContent(), /^Question 300$/);
  assert.ok(calls.filter((c) => c === 'get_flashcard_page').length > readsBefore, 'the rows far down were read when wanted');
  for (const row of await later.all()) {
    const at = Number(await row.getAttribute('aria-posinset'));
    assert.equal(await row.locator('.flashcard-question').textContent(), `Question ${2 * at}`, `row ${at} of the later list`);
  }
  assert.ok((await page.locator('li.flashcard').count()) < 120, 'only the cards near the visible part are drawn');

  // Delete from the later list's last page, then undo: the card is back in its place.
  const before = (await api(server, 'get_flashcards')).find((c) => c.question === 'Question 300');
  await page.getByRole('button', { name: 'Delete card: Question 300' }).click();
  await page.locator('.section-label', { hasText: 'Later (149)' }).waitFor();
  await noticeWith(page, 'Card deleted.').getByRole('button', { name: 'Undo' }).click();
  await page.locator('.section-label', { hasText: 'Later (150)' }).waitFor();
  assert.deepEqual((await api(server, 'get_flashcards')).find((c) => c.question === 'Question 300'), before, 'back whole');
  await toBottom();
  await lastRow(later, 150).waitFor();
  assert.match(await lastRow(later, 150).locator('.flashcard-question').textContent(), /^Question 300$/);

  // A search the backend answers, across pages, folded as the page folded it: 1, 10-19, 100-199.
  await page.getByLabel('Search').fill('QUESTION 1');
  await page.locator('.section-label', { hasText: 'Later (55)' }).waitFor();
  assert.equal(await page.locator('#due-title .count-badge').textContent(), '56');
  for (let i = 0; i < 5 && !(await lastRow(later, 55).count()); i += 1) {
    await toBottom();
    await page.waitForTimeout(150);
  }
  await lastRow(later, 55).waitFor();
  assert.match(await lastRow(later, 55).locator('.flashcard-question').textContent(), /^Question 198$/);
  assert.equal(await later.first().getAttribute('aria-setsize'), '55');
  // The review takes the due cards that match, in the list's order.
  await page.getByRole('button', { name: 'Review 56 due' }).click();
  await page.locator('.review-question', { hasText: /^Question 1$/ }).waitFor();
  assert.equal(await page.locator('#review-position').textContent(), 'Card 1 of 56');
  assertClean(ctx);
});

test('the calendar reads its range\'s chips, the topics\' subjects, the exams\' days and the selected day only, and a crowded day its first chips and cards', async (t) => {
  const ctx = await setUp(t);
  const { server, page } = ctx;
  assert.equal((await api(server, 'import_data', grownStudy(30, 0))).success, true);
  await ctx.open('today');
  const calls = watchCalls(page);
  await goTo(page, 'calendar');
  await page.locator('.day-panel .day-panel-title').waitFor();
  assert.ok(!calls.includes('get_sessions'), `no read of every session (${calls.join(', ')})`);
  assert.ok(!calls.includes('get_topics'), 'no read of the topics with their memory figures');
  assert.ok(!calls.includes('get_sessions_in_range'), 'no read of the range\'s whole records');
  assert.ok(!calls.includes('get_topic_names'), 'the topics only when an extra session is added');
  assert.ok(calls.includes('get_month_chips') && calls.includes('get_topic_subjects'));
  assert.ok(!calls.includes('get_session_chips'), 'the month reads only the chips its cells show');
  // The month draws the first chips of tomorrow's 30 sessions and counts the others.
  const cell = page.locator(`.day-cell[data-day="${localDay(1)}"]`);
  const chips = await cell.locator('.chip:not(.workout-chip)').count();
  const hidden = Number(/^\+(\d+) more$/.exec(await cell.locator('.more-link').textContent())?.[1]);
  assert.ok(chips > 0 && chips + hidden === 30, `${chips} chips drawn and ${hidden} more of the day's 30`);
  assert.match(await cell.locator('.day-button').getAttribute('aria-label'), /30 sessions/);
  assert.ok(!calls.includes('get_exams') && calls.includes('get_exam_dates'), 'the exams without the readiness it does not show');

  // Selecting tomorrow reads tomorrow's explanations, and shows them.
  calls.length = 0;
  await page.locator(`.day-button[data-day="${localDay(1)}"]`).click();
  await page.locator('.day-sessions .session-why').first().waitFor();
  assert.deepEqual(calls, ['get_day_sessions']);
  assert.equal(await page.locator('.day-sessions .day-session').count(), 30);

  // The week draws the first cards of a crowded day and leaves the rest to "+N more", which opens
  // the day's list.
  calls.length = 0;
  await page.getByRole('button', { name: 'Week', exact: true }).click();
  const column = page.locator(`.week-col[data-day="${localDay(1)}"]`);
  const more = column.locator('.more-link');
  await more.waitFor();
  assert.ok(calls.includes('get_session_chips'), 'the week reads every session of its days');
  const drawn = await column.locator('.week-card').count();
  assert.ok(drawn > 0 && drawn < 30, `${drawn} of the day's 30 cards are drawn`);
  assert.equal(drawn + Number(/^\+(\d+) more$/.exec(await more.textContent())?.[1]), 30, 'the others are counted');
  await more.click();
  await page.waitForFunction(() => document.activeElement?.matches('.day-panel .day-panel-title'));
  assert.equal(await page.locator('.day-sessions .day-session').count(), 30);
  await page.getByRole('button', { name: 'Month', exact: true }).click();
  await page.locator('.month-grid').waitFor();
  for (const view of ['today', 'exams', 'days_off', 'flashcards']) {
    calls.length = 0;
    await goTo(page, view);
    assert.ok(!calls.includes('get_topics'), `${view} reads no memory figures it does not show (${calls.join(', ')})`);
  }
  assertClean(ctx);
});
