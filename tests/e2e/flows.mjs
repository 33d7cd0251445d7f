// Helpers of the page tests that drive study flows: calls to the backend the way browser mode
// makes them, a page opened on a fresh `quillet serve`, and a small study to look at.
import assert from 'node:assert/strict';
import { callApi as api, localDay, openPage, startQuillet } from './support.mjs';

// The calls and the local day live in support.mjs; the flows re-export them under their short names.
export { api, localDay };

export async function setUp(t, { size, colorScheme } = {}) {
  const server = await startQuillet();
  t.after(() => server.stop());
  await api(server, 'mark_tutorial_done');
  const opened = await openPage(server, size);
  t.after(() => opened.browser.close());
  const { page } = opened;
  if (colorScheme) await page.emulateMedia({ colorScheme });
  const open = async (view = 'today') => {
    await page.goto(server.url);
    await page.locator('body[data-state="ready"]').waitFor();
    if (view !== 'today') await goTo(page, view);
  };
  return { server, ...opened, open };
}

export async function goTo(page, view) {
  await page.locator(`.nav-item[data-view="${view}"]`).click();
  await page.locator(`.nav-item[data-view="${view}"][aria-current="page"]`).waitFor();
  await page.locator('#view .view-title, #view .failed-state').first().waitFor();
  await settled(page);
}

// Waits until every call of the last action has been answered.
export async function settled(page) {
  await page.waitForFunction(() => !document.body.hasAttribute('aria-busy'));
}

export function dialog(page) {
  return page.locator('dialog[open]');
}

export function noticeWith(page, text) {
  return page.locator('.notice', { hasText: text });
}

export async function addTopic(server, name, subject = 'Biology', extra = {}) {
  return (await api(server, 'add_topic', { name, subject, priority: 2, ...extra })).topic;
}

// A dozen topics over three subjects, some reviewed, one exam and one day off: enough for every
// view to show what it shows.
export async function seedStudy(server) {
  const names = {
    Biology: ['Cell membrane transport', 'Enzymes', 'Photosynthesis', 'Mitosis and meiosis'],
    Chemistry: ['Organic reaction mechanisms', 'Acids and bases', 'Redox', 'Thermodynamics'],
    History: ['The industrial revolution in Britain', 'Cold war', 'Treaty of Versailles', 'Roman republic'],
  };
  const topics = [];
  for (const [subject, list] of Object.entries(names)) {
    for (const [i, name] of list.entries()) topics.push(await addTopic(server, name, subject, { priority: 1 + (i % 4) }));
  }
  for (const topic of topics.slice(0, 3)) {
    const { session } = await api(server, 'schedule_manual_session', topic.id, localDay());
    await api(server, 'complete_session', session.id, 7);
  }
  await api(server, 'add_exam', { name: 'Biology final', subject: 'Biology', exam_date: localDay(20), importance: 3, topic_ids: [] });
  await api(server, 'add_special_date', { name: 'Family visit', start_date: localDay(5), end_date: localDay(6), date_type: 'off' });
  return topics;
}

export function assertClean({ foreign, problems }) {
  assert.deepEqual(foreign, [], 'the pages load nothing from elsewhere');
  assert.deepEqual(problems, [], 'no script error on the page');
}
