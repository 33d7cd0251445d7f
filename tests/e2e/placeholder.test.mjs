// The first page in browser mode: it reaches the API through transport.js with the token
// from the address, and shows the version.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, screenshot, startQuillet } from './support.mjs';

async function setUp(t) {
  const server = await startQuillet();
  t.after(() => server.stop());
  const opened = await openPage(server);
  t.after(() => opened.browser.close());
  return { server, ...opened };
}

test('the page shows the version the backend reports', async (t) => {
  const { server, page, foreign, problems } = await setUp(t);
  await page.goto(server.url);
  await page.locator('body[data-state="ready"]').waitFor();
  assert.equal(await page.locator('#version').textContent(), '1.3.0');
  assert.ok(!page.url().includes('token='), `the token stays out of the address: ${page.url()}`);
  await screenshot(page, 'browser-placeholder.png');
  assert.deepEqual(foreign, [], 'the page loads nothing from elsewhere');
  assert.deepEqual(problems, []);
});

test('the token lasts for the tab: a reload still reaches the backend', async (t) => {
  const { server, page } = await setUp(t);
  await page.goto(server.url);
  await page.locator('body[data-state="ready"]').waitFor();
  await page.reload();
  await page.locator('body[data-state="ready"]').waitFor();
  assert.equal(await page.locator('#version').textContent(), '1.3.0');
});

test('without the token the page says the backend refused it', async (t) => {
  const { server, page } = await setUp(t);
  await page.goto(`${server.origin}/index.html`);
  await page.locator('body[data-state="error"]').waitFor();
  assert.match(await page.locator('#status').textContent(), /missing or wrong access token/);
  assert.equal(await page.locator('#version').textContent(), '…');
});
