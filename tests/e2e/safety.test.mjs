// What must never cost the user their work: closing the window over unsaved settings, the
// program started again under an open page, and the undo of a deleted card.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { api, assertClean, dialog, noticeWith, settled, setUp } from './flows.mjs';
import { startQuillet } from './support.mjs';

test('a close request of the window asks first while settings are unsaved', async (t) => {
  const ctx = await setUp(t);
  const { page } = ctx;
  await ctx.open('settings');
  const ask = () => page.evaluate(() => /** @type {any} */ (window).quillet_close_request?.() ?? 'no hook');
  assert.equal(await ask(), false, 'nothing to lose: the window may close at once');
  await page.getByLabel('Daily study goal (minutes)').fill('95');
  assert.equal(await ask(), true, 'the page asks the user');
  const question = dialog(page);
  await question.getByRole('heading', { name: 'Leave without saving?' }).waitFor();
  assert.equal(await ask(), true, 'a second close request while asking asks no second time');
  assert.equal(await page.locator('dialog[open]').count(), 1);
  await question.getByRole('button', { name: 'Stay here' }).click();
  assert.equal(await page.getByLabel('Daily study goal (minutes)').inputValue(), '95', 'the edit is still there');
  assertClean(ctx);
});

test('a page whose program was started again says which address to open, and a stop and a restart on it are told apart', async (t) => {
  const ctx = await setUp(t);
  const { server, page } = ctx;
  await ctx.open('topics');
  await server.kill();
  await page.locator('.nav-item[data-view="today"]').click();
  const banner = page.locator('#stopped');
  await banner.waitFor();
  assert.match(await banner.textContent(), /not running/);
  assert.doesNotMatch(await page.locator('#view').textContent(), /The reason is in the notice/, 'no notice exists to point to');

  // The same port, a new access token: the page cannot get in, and says how to.
  const again = await startQuillet({ port: server.port, appdata: server.appdata });
  t.after(() => again.stop());
  await page.waitForFunction(() => /Open the address that Quillet printed/.test(document.getElementById('stopped').textContent), null, { timeout: 20000 });
  await page.locator('.nav-item[data-view="calendar"]').click();
  await page.locator('#view .failed-state').waitFor();
  const view = await page.locator('#view').textContent();
  assert.doesNotMatch(view, /access token|get_|The reason is in the notice/);
  assert.equal(await page.locator('.notice-error').count(), 0, 'no notice per refused call');
  assert.deepEqual(ctx.problems, []);
});

test('undoing the delete of a card brings the same card back with its review history', async (t) => {
  const ctx = await setUp(t);
  const { server, page } = ctx;
  const { card } = await api(server, 'add_flashcard', { question: 'Capital of Peru?', answer: 'Lima', subject: 'Geography' });
  await api(server, 'rate_flashcard', card.id, true);
  await api(server, 'rate_flashcard', card.id, false);
  const before = (await api(server, 'get_flashcards'))[0];
  await ctx.open('flashcards');
  await page.getByRole('button', { name: 'Delete card: Capital of Peru?' }).click();
  const notice = noticeWith(page, 'Card deleted.');
  await notice.getByRole('button', { name: 'Undo' }).click();
  await noticeWith(page, 'The card is back').waitFor();
  await settled(page);
  assert.deepEqual(await api(server, 'get_flashcards'), [before], 'id, texts, SM-2 state, dates and counters as they were');
  await page.locator(`.flashcard[data-card-id="${card.id}"]`).waitFor();
  assertClean(ctx);
});
