// The flashcards page in Chromium against `quillet serve`: grades by the keys 1-4 and the undo of
// an answer in the review mode, answers hidden in the list until a row is opened, formulas drawn
// by KaTeX from the program's own files (a broken one shown as typed), and the import preview of
// pasted text and of a file that is not UTF-8, and the CSV export.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { readFile } from 'node:fs/promises';
import { artifactsDir } from './support.mjs';
import { api, assertClean, dialog, goTo, localDay, noticeWith, settled, setUp as setUpPage } from './flows.mjs';

async function setUp(t) {
  const ctx = await setUpPage(t);
  await ctx.open();
  return ctx;
}

function byQuestion(cards) {
  return Object.fromEntries(cards.map((c) => [c.question, c]));
}

test('review grades with the keys 1 to 4, and U takes the last answer back', async (t) => {
  const ctx = await setUp(t);
  const { page, server } = ctx;
  await api(server, 'add_flashcard', { question: 'First', answer: 'one' });
  await api(server, 'add_flashcard', { question: 'Second', answer: 'two' });
  await goTo(page, 'flashcards');
  await page.getByRole('button', { name: 'Review 2 due' }).click();
  const panel = page.locator('.review-panel');
  await panel.locator('.review-question', { hasText: 'Second' }).waitFor();

  await page.keyboard.press('3');  // no grade before the answer is shown
  assert.equal(await panel.locator('.review-question', { hasText: 'Second' }).count(), 1);
  await page.keyboard.press('Space');
  await panel.locator('.review-answer-text', { hasText: 'two' }).waitFor();
  await page.keyboard.press('3');  // good
  await panel.locator('.review-question', { hasText: 'First' }).waitFor();
  await page.keyboard.press('Space');
  await page.keyboard.press('1');  // again
  await page.locator('.review-summary').waitFor();

  // Undo: the last card comes back with its answer shown, and its state is as before.
  await page.keyboard.press('u');
  await panel.locator('.review-question', { hasText: 'First' }).waitFor();
  await panel.locator('.review-answer-text', { hasText: 'one' }).waitFor();
  let cards = byQuestion(await api(server, 'get_flashcards'));
  assert.equal(cards.First.times_shown, 0);
  assert.equal(cards.First.last_review_date, null);
  assert.equal(cards.Second.times_shown, 1);

  await page.keyboard.press('4');  // easy
  const summary = page.locator('.review-summary');
  await summary.waitFor();
  const facts = await summary.locator('.result-facts dd').allTextContents();
  assert.equal(facts[0], '2');
  assert.equal(facts[1], '2', 'hard, good and easy count as right');
  cards = byQuestion(await api(server, 'get_flashcards'));
  assert.deepEqual([cards.First.ease_factor, cards.First.times_correct, cards.First.next_review_date], [2.6, 1, localDay(1)]);
  assert.deepEqual([cards.Second.ease_factor, cards.Second.times_correct], [2.5, 1]);

  // A grade button does what its key does.
  await page.getByRole('button', { name: 'Back to the cards' }).click();
  await api(server, 'add_flashcard', { question: 'Third', answer: 'three' });
  await page.reload();
  await page.locator('body[data-state="ready"]').waitFor();
  await goTo(page, 'flashcards');
  await page.getByRole('button', { name: 'Review 1 due' }).click();
  await page.getByRole('button', { name: 'Show answer (Space)' }).click();
  await page.getByRole('button', { name: 'Hard (key 2)' }).click();
  await page.locator('.review-summary').waitFor();
  cards = byQuestion(await api(server, 'get_flashcards'));
  assert.equal(cards.Third.ease_factor, 2.36);
  assertClean(ctx);
});

test('answers stay hidden in the list until the row is opened, and formulas are drawn', async (t) => {
  const ctx = await setUp(t);
  const { page, server } = ctx;
  await api(server, 'add_flashcard', { question: 'Area of a circle: **radius** $r$', answer: 'It is $\\pi r^2$, not $\\frac{1$' });
  await goTo(page, 'flashcards');
  const row = page.locator('.flashcard', { hasText: 'Area of a circle' });
  await row.waitFor();
  assert.equal(await row.locator('.flashcard-question strong').textContent(), 'radius');
  assert.equal(await row.locator('.flashcard-answer').isVisible(), false, 'the answer is hidden');
  await row.locator('summary', { hasText: 'Answer' }).click();
  const answer = row.locator('.flashcard-answer');
  await answer.waitFor({ state: 'visible' });

  // The good formula is drawn by KaTeX, the broken one stays as typed and is marked.
  await answer.locator('.math.math-done .katex').first().waitFor();
  assert.equal(await answer.locator('.katex').count(), 1);
  const broken = answer.locator('.math-error');
  assert.equal(await broken.textContent(), '$\\frac{1$');
  assert.match(await broken.getAttribute('title'), /could not be read/);
  // KaTeX's fonts and style come from the program's own server.
  const fonts = await page.evaluate(() => performance.getEntriesByType('resource').map((e) => e.name).filter((n) => /katex/.test(n)));
  assert.ok(fonts.some((n) => n.endsWith('katex.min.css')) && fonts.some((n) => n.endsWith('katex.mjs')), fonts.join(' '));
  assert.ok(fonts.every((n) => n.startsWith(new URL(server.url).origin)), fonts.join(' '));
  await row.screenshot({ path: path.join(await artifactsDir(), 'flashcard-formula.png') });
  // The stored text is still as typed.
  const [card] = await api(server, 'get_flashcards');
  assert.equal(card.answer, 'It is $\\pi r^2$, not $\\frac{1$');

  // Search covers the answer too.
  await page.getByLabel('Search').fill('pi r');
  await page.waitForFunction(() => document.querySelectorAll('.flashcard').length === 1);
  await page.getByLabel('Search').fill('nothing like this');
  await page.waitForFunction(() => document.querySelectorAll('.flashcard').length === 0);
  await page.getByLabel('Search').fill('');

  // With no new cards a day, the new card waits and the header says so.
  await page.getByLabel('New cards a day').fill('0');
  await page.getByLabel('New cards a day').press('Enter');
  await page.locator('.view-header', { hasText: 'Nothing due today · 1 new card waits for the next days' }).waitFor();
  assert.equal((await api(server, 'get_settings')).new_cards_per_day, 0);
  await page.locator('.flashcard', { hasText: 'new · waits for a later day' }).waitFor();
  assertClean(ctx);
});

test('the import previews pasted cards, shows duplicates and bad lines, and imports all at once', async (t) => {
  const ctx = await setUp(t);
  const { page, server } = ctx;
  await api(server, 'add_flashcard', { question: 'Hund', answer: 'dog', subject: 'German' });
  await goTo(page, 'flashcards');
  await page.getByRole('button', { name: 'Import' }).click();
  const box = dialog(page);
  await box.getByLabel('Or paste the cards').fill('question\tanswer\tsubject\nHund\tdog\tGerman\nKatze\tcat\tGerman\nMaus\t\tGerman\n');
  await box.locator('.import-error', { hasText: 'Line 4: the answer is empty' }).waitFor();
  await box.getByRole('button', { name: 'Import cards' }).click();
  await box.locator('.import-error', { hasText: 'Line 4' }).waitFor();
  assert.equal((await api(server, 'get_flashcards')).length, 1, 'nothing written');

  await box.getByLabel('Or paste the cards').fill('question\tanswer\tsubject\nHund\tdog\tGerman\nKatze\tcat\tGerman\nMaus\tmouse\tGerman\n');
  await box.locator('.import-counts', { hasText: '3 cards in the text · 1 already there' }).waitFor();
  assert.deepEqual(await box.locator('.import-sample tbody tr td:nth-child(2)').allTextContents(), ['Hund', 'Katze', 'Maus']);
  assert.equal(await box.locator('.import-sample tr.is-duplicate').count(), 1);
  await box.screenshot({ path: path.join(await artifactsDir(), 'flashcards-import-preview.png') });
  assert.equal(await box.getByLabel('Question').inputValue(), '0');
  assert.equal(await box.getByLabel('Answer', { exact: true }).inputValue(), '1');
  await box.getByRole('button', { name: 'Import cards' }).click();
  await noticeWith(page, 'Imported 2 cards, 1 duplicate skipped.').waitFor();
  await settled(page);
  const cards = await api(server, 'get_flashcards');
  assert.deepEqual(cards.map((c) => c.question).sort(), ['Hund', 'Katze', 'Maus']);

  // The export saves the cards as CSV, oldest first.
  const [download] = await Promise.all([
    page.waitForEvent('download'),
    page.getByRole('button', { name: 'Export CSV' }).click(),
  ]);
  assert.equal(download.suggestedFilename(), `quillet-flashcards-${localDay()}.csv`);
  const file = path.join(server.appdata, download.suggestedFilename());
  await download.saveAs(file);
  assert.equal(await readFile(file, 'utf8'), 'question,answer,subject,topic\nHund,dog,German,\nKatze,cat,German,\nMaus,mouse,German,\n');

  // A file in another encoding is refused with its line before anything is sent.
  await page.getByRole('button', { name: 'Import' }).click();
  await dialog(page).getByLabel('File').setInputFiles({
    name: 'cards.csv', mimeType: 'text/csv', buffer: Buffer.from([...Buffer.from('q,a\nKäse,'), 0xe4, 0x0a]),
  });
  await dialog(page).locator('.import-error', { hasText: 'Line 2: the file is not UTF-8' }).waitFor();
  assertClean(ctx);
});
