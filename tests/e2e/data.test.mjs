// The Data page in Chromium against `quillet serve`: an export saved through the browser's
// download comes back through the import and undoes a later change; a backup from the list is
// restored the same way; "Back up now" adds a copy to the list.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { callApi as api, openPage, screenshot, startQuillet } from './support.mjs';

async function setUp(t) {
  const server = await startQuillet();
  t.after(() => server.stop());
  await api(server, 'mark_tutorial_done');
  const opened = await openPage(server);
  t.after(() => opened.browser.close());
  const { page } = opened;
  await page.goto(server.url);
  await page.locator('body[data-state="ready"]').waitFor();
  await page.locator('.nav-item[data-view="data"]').click();
  await page.locator('.data-page').waitFor();
  return { server, ...opened };
}

async function topicNames(server) {
  return (await api(server, 'get_topics')).map((t) => t.name).sort();
}

async function replaceAndWait(page) {
  const dialog = page.locator('dialog[open]');
  await dialog.getByText('will be replaced').waitFor();
  await dialog.getByText('safety copy').waitFor();
  await dialog.getByRole('button', { name: 'Replace my data' }).click();
  await dialog.locator('.import-summary').waitFor();
  return dialog;
}

test('an exported file imported after a change undoes the change', async (t) => {
  const { server, page, foreign, problems } = await setUp(t);
  await api(server, 'add_topic', { name: 'Cell biology', subject: 'Biology', priority: 2 });
  await api(server, 'update_settings', { user_name: 'Zoë' });

  const [download] = await Promise.all([
    page.waitForEvent('download'),
    page.getByRole('button', { name: 'Export to a file…' }).click(),
  ]);
  assert.match(download.suggestedFilename(), /^quillet-export-\d{4}-\d{2}-\d{2}\.json$/);
  const file = path.join(server.appdata, download.suggestedFilename());
  await download.saveAs(file);
  const saved = JSON.parse(await readFile(file, 'utf8'));
  assert.equal(saved.topics.length, 1);
  assert.equal(saved.settings.memory_calibration, 1.0);
  assert.match(await readFile(file, 'utf8'), /"memory_calibration": 1\.0/);

  await api(server, 'add_topic', { name: 'Later mistake', subject: 'Biology', priority: 3 });
  await api(server, 'update_settings', { user_name: 'Changed' });
  assert.deepEqual(await topicNames(server), ['Cell biology', 'Later mistake']);

  await page.locator('#import-file').setInputFiles(file);
  const dialog = await replaceAndWait(page);
  await dialog.getByText('Restored 1 topic and 2 sessions.').waitFor();
  await dialog.getByText('Nothing was skipped.').waitFor();
  assert.deepEqual(await topicNames(server), ['Cell biology']);
  assert.equal((await api(server, 'get_settings')).user_name, 'Zoë');
  await screenshot(page, 'data-import-summary.png');
  await dialog.getByRole('button', { name: 'Done' }).click();
  // The safety copy of the data from before is in the list now.
  await page.locator('.backup-list tr', { hasText: 'Saved before an import' }).waitFor();
  assert.deepEqual(foreign, []);
  assert.deepEqual(problems, []);
});

test('a backup from the list is restored, and Back up now adds one', async (t) => {
  const { server, page, problems } = await setUp(t);
  // The start-up backup of this morning holds no topics; wait until the thread wrote it.
  for (let i = 0; i < 100 && (await api(server, 'list_backups')).files.length === 0; i += 1)
    await new Promise((resolve) => setTimeout(resolve, 100));
  await api(server, 'add_topic', { name: 'Kept by a backup', subject: 'History', priority: 2 });
  await page.getByRole('button', { name: 'Back up now' }).click();
  await page.locator('.notice', { hasText: 'Saved quillet-manual-' }).waitFor();
  const row = page.locator('.backup-list tr', { hasText: 'Made on request' });
  await row.waitFor();
  assert.match(await row.innerText(), /KB|B/);

  await api(server, 'delete_topic', (await api(server, 'get_topics'))[0].id);
  assert.deepEqual(await topicNames(server), []);
  await row.getByRole('button', { name: /^Restore / }).click();
  const dialog = await replaceAndWait(page);
  await dialog.getByText('Restored 1 topic').waitFor();
  assert.deepEqual(await topicNames(server), ['Kept by a backup']);
  await dialog.getByRole('button', { name: 'Done' }).click();

  // The daily backup of the start (no topics) restores to an empty list.
  await page.locator('.backup-list tr', { hasText: 'Daily backup' }).getByRole('button', { name: /^Restore / }).click();
  await replaceAndWait(page);
  assert.deepEqual(await topicNames(server), []);
  await screenshot(page, 'data-view.png');
  assert.deepEqual(problems, []);
});
