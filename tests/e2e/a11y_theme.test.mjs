// Every view of the navigation, in the light and the dark theme: an accessibility check with
// axe-core (run in the page, loaded from node_modules, no network) must find nothing serious
// or critical, and the dark theme is photographed at the window's two usual sizes. Views that
// are added to the navigation later are checked without changing this file. The theme choice
// in Settings is kept in the browser's storage and follows the system when set to "system".
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { screenshot } from './support.mjs';
import { api, assertClean, dialog, goTo, localDay, seedStudy, settled, setUp } from './flows.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const AXE = await readFile(path.join(here, 'node_modules', 'axe-core', 'axe.min.js'), 'utf8');
const SIZES = [{ width: 1440, height: 900 }, { width: 1100, height: 700 }];

// axe's findings on the page as it stands, serious and critical only, in words a failure can show.
async function axeFindings(page) {
  // Colours are judged once entrance animations (dialogs, notices) have ended.
  await page.waitForFunction(() => document.getAnimations().every((a) => a.playState !== 'running' || a.effect?.getTiming().iterations === Infinity));
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.evaluate(AXE);
  const result = await page.evaluate(async () => {
    const r = await window.axe.run(document, { resultTypes: ['violations'] });
    return r.violations.map((v) => ({ id: v.id, impact: v.impact, help: v.help, nodes: v.nodes.slice(0, 4).map((n) => `${n.target.join(' ')}: ${n.failureSummary}`) }));
  });
  return result.filter((v) => v.impact === 'serious' || v.impact === 'critical');
}

// The system's preference reaches the page as an event, so the theme follows a moment later.
async function themeIs(page, theme, what) {
  try {
    await page.waitForFunction((t) => document.documentElement.dataset.theme === t, theme, { timeout: 5000 });
  } catch {
    assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), theme, what);
  }
}

// What fades with time and what crowds a day: a past day off and pause, reviews done on past
// days, a reduced day with more sessions than its cell shows, and a workout with a set time.
async function seedHistory(server, topics) {
  await api(server, 'add_special_date', { name: 'Last week off', start_date: localDay(-8), end_date: localDay(-7), date_type: 'off' });
  await api(server, 'add_study_restriction', { name: 'Old pause', scope: 'subject', subject: 'History', start_date: localDay(-6), end_date: localDay(-5) });
  for (const [i, topic] of topics.slice(0, 3).entries()) {
    await api(server, 'restore_session', {
      id: `00000000-0000-4000-8000-0000000000${10 + i}`, topic_id: topic.id, topic_name: topic.name, subject: topic.subject,
      scheduled_date: localDay(-1), scheduled_time: null, scheduled_duration: 25, completed_date: `${localDay(-1)}T18:00:00`,
      actual_duration: 25, rating: 7, notes: '', status: 'completed', is_rescheduled: 0, original_date: localDay(-1),
      reschedule_reason: 'auto', created_at: `${localDay(-3)}T08:00:00`,
    });
  }
  await api(server, 'add_special_date', { name: 'Busy day', start_date: localDay(2), end_date: localDay(2), date_type: 'reduced', max_priority: 5 });
  for (const topic of topics.slice(0, 7)) await api(server, 'schedule_manual_session', topic.id, localDay(2));
  const { sport } = await api(server, 'add_fitness_sport', { name: 'Running', icon: '🏃' });
  await api(server, 'add_fitness_workout', { sport_id: sport.id, name: 'Intervals', scheduled_date: localDay(1), scheduled_time: '07:30', duration: 45 });
}

// A control's accessible name must contain the text it shows.
async function namesHoldVisibleText(page, selector) {
  return page.locator(selector).evaluateAll((nodes) => nodes.map((n) => {
    const walker = document.createTreeWalker(n, NodeFilter.SHOW_TEXT);
    let shown = '';
    for (let t = walker.nextNode(); t; t = walker.nextNode()) if (!t.parentElement.closest('[aria-hidden="true"]')) shown += t.textContent;
    return { name: n.getAttribute('aria-label') || shown, shown: shown.trim() };
  }).filter(({ name, shown }) => !name.includes(shown)).map(({ name, shown }) => `${name} / ${shown}`));
}

async function navViews(page) {
  return page.locator('.nav-item[data-view]').evaluateAll((links) => links.map((a) => a.dataset.view));
}

test('every view passes the accessibility check in both themes; the dark theme at both sizes', async (t) => {
  for (const size of SIZES) {
    const ctx = await setUp(t, { size, colorScheme: 'dark' });
    const { server, page } = ctx;
    const topics = await seedStudy(server);
    await api(server, 'schedule_manual_session', topics[5].id, localDay());
    await seedHistory(server, topics);
    await ctx.open('today');
    const views = await navViews(page);
    assert.ok(views.length >= 6, `the navigation lists the views: ${views}`);
    const tag = `${size.width}x${size.height}`;
    for (const scheme of size === SIZES[0] ? ['light', 'dark'] : ['dark']) {
      await page.emulateMedia({ colorScheme: scheme });
      await themeIs(page, scheme, 'the theme follows the system');
      for (const view of views) {
        await goTo(page, view);
        const findings = await axeFindings(page);
        assert.deepEqual(findings, [], `${view} (${scheme}, ${tag}): ${JSON.stringify(findings, null, 1)}`);
        if (view === 'calendar') {
          assert.ok(await page.locator('.day-cell.is-past .chip').count() > 0, 'past chips are on the page');
          assert.ok(await page.locator('.day-reduced .more-link').count() > 0, 'a reduced day shows "+N more"');
          assert.deepEqual(await namesHoldVisibleText(page, '.workout-chip'), [], 'workout chips are named by what they show');
        }
        if (scheme === 'dark') await screenshot(page, `dark-${view}-${tag}.png`);
      }
    }
    if (size === SIZES[0]) {
      // The dialogs users meet most: the rating and the shortcut list.
      await goTo(page, 'today');
      await page.locator('.session-card.status-scheduled').first().getByRole('button', { name: 'Complete' }).click();
      await dialog(page).getByLabel('7, Good').check();
      assert.deepEqual(await axeFindings(page), [], 'the rating dialog (dark)');
      await screenshot(page, `dark-rating-${tag}.png`);
      await page.keyboard.press('Escape');
      await page.keyboard.press('?');
      await dialog(page).getByRole('heading', { name: 'Keyboard shortcuts' }).waitFor();
      assert.deepEqual(await axeFindings(page), [], 'the shortcut list (dark)');
      await page.keyboard.press('Escape');
    }
    assertClean(ctx);
    await ctx.browser.close();
  }
});

test('the theme chosen in Settings applies at once, survives a reload and can follow the system again', async (t) => {
  const ctx = await setUp(t, { colorScheme: 'light' });
  const { page, server } = ctx;
  await ctx.open('settings');
  const theme = () => page.evaluate(() => document.documentElement.dataset.theme);
  const background = () => page.evaluate(() => getComputedStyle(document.body).backgroundColor);
  assert.equal(await theme(), 'light');
  const light = await background();

  await page.getByLabel('Dark', { exact: true }).check();
  assert.equal(await theme(), 'dark');
  assert.notEqual(await background(), light, 'the colours changed');
  assert.equal(await page.locator('.dirty-note').textContent(), '', 'the theme is no unsaved setting');
  await page.reload();
  await page.locator('body[data-state="ready"]').waitFor();
  assert.equal(await theme(), 'dark', 'the choice is kept in the browser');
  assert.equal(await page.evaluate(() => localStorage.getItem('quillet.theme')), 'dark');
  assert.equal((await api(server, 'get_settings')).theme, undefined, 'the plan\'s settings are untouched');

  await page.getByLabel('Same as the system').check();
  assert.equal(await theme(), 'light');
  await page.emulateMedia({ colorScheme: 'dark' });
  await themeIs(page, 'dark', 'a change of the system preference is followed while the page is open');
  await page.getByLabel('Light', { exact: true }).check();
  assert.equal(await theme(), 'light', 'an explicit choice wins over the system');
  await settled(page);
  assert.ok(localDay());
  assertClean(ctx);
});
