// The pages where a student trips: taking back added and pinned sessions, a consistent Today
// after a skip, the rating's result and its undo, where focus goes, a stopped program, text cut
// short, notices over controls, unsaved settings and readiness of unreviewed topics; and the
// keyboard shortcuts, the week's time grid, the Topics table's sorting, filters and bulk
// changes, and the Calendar's subject filter.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { addTopic, api, assertClean, dialog, goTo, localDay, noticeWith, settled, setUp } from './flows.mjs';

const NARROW = { width: 1100, height: 700 };

// The parts of the study a rating changes, in a form that compares exactly.
async function studyState(server) {
  const topics = (await api(server, 'get_topics')).map((t) => ({
    id: t.id, stability: t.stability, difficulty: t.difficulty, interval: t.interval, repetitions: t.repetitions,
    last_review_date: t.last_review_date, last_rating: t.last_rating,
  }));
  const sessions = (await api(server, 'get_sessions')).map(({ why, ...s }) => s).sort((a, b) => a.id.localeCompare(b.id));
  return { topics, sessions, calibration: (await api(server, 'get_settings')).memory_calibration };
}

async function focusedInView(page) {
  return page.evaluate(() => {
    const a = document.activeElement;
    return a && a !== document.body && document.getElementById('view').contains(a) ? (a.getAttribute('aria-label') || a.textContent.trim()) : null;
  });
}

test('added sessions can be removed and pinned ones handed back, on Today and in the day list', async (t) => {
  const ctx = await setUp(t);
  const { server, page } = ctx;
  const topic = await addTopic(server, 'Enzymes');
  const { session: extra } = await api(server, 'schedule_manual_session', topic.id, localDay(), '10:00');
  const { session: pinned } = await api(server, 'schedule_manual_session', topic.id, localDay(), '11:00');
  await api(server, 'reschedule_session', pinned.id, localDay(), '11:00');
  await ctx.open('today');

  const extraCard = page.locator(`.session-card[data-session-id="${extra.id}"]`);
  await extraCard.getByRole('button', { name: 'Remove' }).click();
  const notice = noticeWith(page, 'Removed the extra session of “Enzymes”');
  await notice.waitFor();
  await extraCard.waitFor({ state: 'detached' });
  let all = await api(server, 'get_topic_sessions', topic.id);
  assert.ok(!all.some((s) => s.id === extra.id));
  assert.ok(!all.some((s) => s.reschedule_reason === 'skipped'), 'no replacement was planned');
  await notice.getByRole('button', { name: 'Undo' }).click();
  await extraCard.waitFor();
  const back = (await api(server, 'get_topic_sessions', topic.id)).find((s) => s.id === extra.id);
  for (const [key, value] of Object.entries(extra)) assert.deepEqual(back?.[key], value, `the same record is back: ${key}`);

  await page.locator(`.session-card[data-session-id="${pinned.id}"]`).getByRole('button', { name: 'Hand back to the planner' }).click();
  await noticeWith(page, 'is no longer pinned').waitFor();
  await settled(page);
  const released = (await api(server, 'get_topic_sessions', topic.id)).find((s) => s.id === pinned.id);
  assert.equal(released?.reschedule_reason ?? null, null);

  // The day list offers the same for sessions of later days.
  const { session: later } = await api(server, 'schedule_manual_session', topic.id, localDay(2));
  await goTo(page, 'calendar');
  await page.getByLabel('Go to date').fill(localDay(2));
  await page.locator(`.day-cell[data-day="${localDay(2)}"] .day-button`).click();
  const item = page.locator(`.day-session[data-session-id="${later.id}"]`);
  await item.getByRole('button', { name: 'Remove' }).click();
  await item.waitFor({ state: 'detached' });
  assert.ok(!(await api(server, 'get_topic_sessions', topic.id)).some((s) => s.id === later.id));
  assertClean(ctx);
});

test('after a skip, Today tells one story: done, skipped, and what it means for the streak', async (t) => {
  const ctx = await setUp(t);
  const { server, page } = ctx;
  const a = await addTopic(server, 'Acids and bases', 'Chemistry');
  const b = await addTopic(server, 'Redox', 'Chemistry');
  const { session: first } = await api(server, 'schedule_manual_session', a.id, localDay());
  const { session: second } = await api(server, 'schedule_manual_session', b.id, localDay());
  await api(server, 'reschedule_session', second.id, localDay()); // pinned: skipped into a replacement
  await api(server, 'complete_session', first.id, 8);
  await ctx.open('today');
  await page.locator(`.session-card[data-session-id="${second.id}"]`).getByRole('button', { name: 'Skip' }).click();
  await page.locator(`.session-card.status-skipped[data-session-id="${second.id}"]`).waitFor();
  await settled(page);

  const card = (title) => page.locator('.stat-card').filter({ has: page.locator('.stat-head', { hasText: new RegExp(`^${title}$`) }) });
  const today = card('Today');
  assert.equal(await today.locator('.stat-value').textContent(), '1 done · 1 skipped');
  assert.equal(await page.locator('.list-head h2').textContent(), 'Nothing planned is left open');
  assert.match(await page.locator('.all-done').textContent(), /1 done; the 1 skipped review has a replacement/);
  const streak = await card('Streak').locator('.stat-detail').textContent();
  assert.match(streak, /Today is done/);
  assert.match(streak, /Skipped reviews do not count against it/);
  assert.doesNotMatch(await page.locator('#view').textContent(), /Finish all of today/);
  assertClean(ctx);
});

test('a rating shows the next review plainly and can be undone, putting memory, calibration and plan back exactly', async (t) => {
  const ctx = await setUp(t);
  const { server, page } = ctx;
  const topics = [];
  for (const name of ['Cell membrane transport', 'Photosynthesis', 'Mitosis']) topics.push(await addTopic(server, name));
  // A known topic, so that the rating also steps the calibration factor.
  const { session: warmup } = await api(server, 'schedule_manual_session', topics[0].id, localDay(-3));
  await api(server, 'complete_session', warmup.id, 7);
  await api(server, 'update_topic', topics[0].id, { priority: 1 });
  const target = (await api(server, 'get_today_sessions')).find((s) => s.topic_id === topics[0].id && s.status === 'scheduled')
    ?? (await api(server, 'schedule_manual_session', topics[0].id, localDay())).session;
  const before = await studyState(server);
  await ctx.open('today');

  const open_rating = async () => {
    await page.locator(`.session-card[data-session-id="${target.id}"]`).getByRole('button', { name: 'Complete' }).click();
    await dialog(page).getByRole('heading', { name: /Complete/ }).waitFor();
  };
  await open_rating();
  // Digits choose the rating; Enter saves.
  await page.keyboard.press('2');
  assert.equal(await dialog(page).getByLabel('2, Forgot').isChecked(), true);
  await page.keyboard.press('Enter');
  const result = dialog(page).locator('.review-result');
  await result.waitFor();
  const text = await result.textContent();
  assert.match(await result.locator('.next-review').textContent(), /Next review.*(tomorrow|in \d+ days)/);
  assert.doesNotMatch(text, /New interval/, 'no second figure that reads like a review date');
  assert.match(text, /Memory holds≈ \d/);
  const during = await studyState(server);
  assert.notDeepEqual(during, before, 'the rating changed the study');
  assert.notEqual(during.calibration, before.calibration, 'the rating stepped the calibration');

  await dialog(page).getByRole('button', { name: 'Undo rating 2' }).click();
  await noticeWith(page, 'Rating of “Cell membrane transport” undone').waitFor();
  await settled(page);
  assert.deepEqual(await studyState(server), before, 'memory state, calibration and plan are back exactly');
  await page.locator(`.session-card.status-scheduled[data-session-id="${target.id}"]`).waitFor();
  assert.ok(await focusedInView(page), 'focus stays in the page after the dialog closes');

  // Undo from the notice after the result was closed, and a wrong undo is refused.
  await open_rating();
  await dialog(page).getByLabel('9, Easy').check();
  await dialog(page).getByRole('button', { name: 'Save review' }).click();
  await dialog(page).locator('.review-result').waitFor();
  await dialog(page).getByRole('button', { name: 'Done' }).click();
  assert.equal(await focusedInView(page) !== null, true, 'focus returns to the page after closing the result');
  await settled(page);
  assert.equal(await focusedInView(page) !== null, true, 'and stays there once the page is drawn again');
  const saved = noticeWith(page, 'Rated “Cell membrane transport” 9.');
  await saved.getByRole('button', { name: 'Undo rating of “Cell membrane transport”' }).click();
  await noticeWith(page, 'undone').waitFor();
  await settled(page);
  assert.deepEqual(await studyState(server), before);
  assertClean(ctx);
});

test('focus returns to a sensible place after adding and deleting topics; the month grid is one Tab stop', async (t) => {
  const ctx = await setUp(t);
  const { server, page } = ctx;
  await addTopic(server, 'Cold war', 'History');
  await addTopic(server, 'Roman republic', 'History');
  await ctx.open('topics');
  await page.getByRole('button', { name: 'Add topic', exact: true }).first().click();
  await dialog(page).getByLabel('Name').fill('Treaty of Versailles');
  await dialog(page).getByLabel('Subject').fill('History');
  await dialog(page).getByLabel('Name').press('Enter');
  await page.locator('tr', { hasText: 'Treaty of Versailles' }).waitFor();
  await settled(page);
  assert.equal(await focusedInView(page), 'Add topic');

  await page.getByRole('button', { name: 'Delete Cold war' }).focus();
  await page.keyboard.press('Enter');
  await page.locator('tr', { hasText: 'Cold war' }).waitFor({ state: 'detached' });
  await settled(page);
  const focused = await focusedInView(page);
  assert.ok(focused && focused !== 'Delete Cold war', `focus moved to the next topic, not the page: ${focused}`);
  assert.match(focused, /Roman republic|Treaty of Versailles/);

  await goTo(page, 'calendar');
  const stops = await page.locator('.month-grid .day-button').evaluateAll((nodes) => nodes.filter((n) => n.tabIndex >= 0).length);
  assert.equal(stops, 1, 'one day of the grid takes Tab');
  await page.locator('.month-grid .day-button[tabindex="0"]').focus();
  await page.keyboard.press('ArrowRight');
  const next = localDay(1);
  await page.locator(`.day-button[data-day="${next}"][tabindex="0"]`).waitFor();
  assert.equal(await page.evaluate(() => document.activeElement.dataset.day), next);
  assertClean(ctx);
});

test('when the program stops, one banner says so and no call piles up notices', async (t) => {
  const ctx = await setUp(t);
  const { server, page } = ctx;
  await addTopic(server, 'Redox', 'Chemistry');
  await ctx.open('topics');
  await server.kill();
  for (const view of ['today', 'calendar', 'exams']) await page.locator(`.nav-item[data-view="${view}"]`).click();
  const banner = page.locator('#stopped');
  await banner.waitFor();
  assert.equal(await banner.textContent(), 'Quillet is not running any more — restart it; nothing you saved is lost.');
  // Once the view has drawn, its calls have failed and any notice they raise is up.
  await page.evaluate(() => {
    window.topics_drawn = new Promise((resolve) => {
      window.addEventListener('quillet:view-drawn', (event) => { if (event.detail === 'topics') resolve(); });
    });
  });
  await page.locator('.nav-item[data-view="topics"]').click();
  await page.evaluate(() => window.topics_drawn);
  assert.equal(await page.locator('.notice').count(), 0, 'no notice for each failed call');
  assert.equal(await page.locator('#stopped:visible').count(), 1);
  assert.deepEqual(ctx.problems, []);
});

test('names are readable in full at the narrow size, and the date box follows the shown week', async (t) => {
  const ctx = await setUp(t, { size: NARROW });
  const { server, page } = ctx;
  const long = 'Organic reaction mechanisms and stereochemistry';
  const topic = await addTopic(server, long, 'Chemistry');
  await api(server, 'schedule_manual_session', topic.id, localDay(1));
  await api(server, 'add_exam', { name: 'Chemistry midterm examination', subject: 'Chemistry', exam_date: localDay(1), importance: 2, topic_ids: [] });
  await ctx.open('calendar');
  await page.getByRole('button', { name: 'Week', exact: true }).click();
  await page.locator('.week-grid').waitFor();
  await page.getByLabel('Go to date').fill(localDay(1));
  await settled(page);
  const card = page.locator('.week-card', { hasText: 'Organic' }).first();
  const cut = await card.locator('.week-card-name').evaluate((n) => n.scrollWidth > n.clientWidth + 1 || n.scrollHeight > n.clientHeight + 1);
  assert.equal(cut, false, 'the week card shows the whole name');
  assert.equal(await card.locator('.week-card-name').textContent(), long);
  await page.locator(`.day-button[data-day="${localDay(1)}"]`).click();
  assert.match(await page.locator('.day-panel').textContent(), /Exam: Chemistry midterm examination/);

  const shown = await page.locator('.calendar-title').textContent();
  await page.getByRole('button', { name: 'Next week' }).click();
  await page.waitForFunction((before) => document.querySelector('.calendar-title').textContent !== before, shown);
  const box = await page.getByLabel('Go to date').inputValue();
  const days = await page.locator('.week-col').evaluateAll((cols) => cols.map((c) => c.dataset.day));
  assert.ok(days.includes(box), `the date box (${box}) lies in the shown week ${days[0]}–${days[6]}`);

  await goTo(page, 'topics');
  const wrap = await page.locator('.table-wrap').boundingBox();
  const last = page.getByRole('columnheader', { name: 'Last review' });
  assert.ok(await last.isVisible(), 'the last review column shows below 1280 px');
  const box2 = await last.boundingBox();
  assert.ok(box2.x + box2.width <= wrap.x + wrap.width + 1, 'and lies inside the table without scrolling');
  assertClean(ctx);
});

// What lies under the notices at this moment: each visible control of the view (or of `root`) that a
// notice covers, after `before` (run first in the same task, so no notice fades in between).
function coveredControls(page, before = 'none', root = '#view') {
  return page.evaluate(([step, rootSelector]) => {
    const main = document.getElementById('main');
    const boxes = () => [...document.querySelectorAll('#notices .notice')].map((n) => n.getBoundingClientRect());
    const controls = [...document.querySelectorAll(`${rootSelector} :is(button, input, select, textarea, a[href], [tabindex])`)]
      .filter((c) => c.tabIndex >= 0 && !c.disabled && c.getClientRects().length);
    const name = (c) => c.getAttribute('aria-label') || c.textContent.trim() || c.tagName;
    const under = (c) => {
      // Only the part inside every scroll area around it is seen; the rest is out of sight, not covered.
      let r = c.getBoundingClientRect();
      r = { left: r.left, right: r.right, top: r.top, bottom: r.bottom };
      for (let a = c.parentElement; a; a = a.parentElement) {
        if (a !== main && !/(auto|scroll|hidden)/.test(getComputedStyle(a).overflowY)) continue;
        const s = a.getBoundingClientRect();
        r = { left: Math.max(r.left, s.left), right: Math.min(r.right, s.right), top: Math.max(r.top, s.top), bottom: Math.min(r.bottom, s.bottom) };
        if (a === main) break;
      }
      if (r.right <= r.left || r.bottom <= r.top) return false;
      return boxes().some((b) => r.left < b.right - 0.5 && b.left + 0.5 < r.right && r.top < b.bottom - 0.5 && b.top + 0.5 < r.bottom);
    };
    if (step === 'end') main.scrollTop = main.scrollHeight;
    if (step === 'focus') {
      // Each control as the keyboard reaches it: focus scrolls it clear of the notices.
      main.scrollTop = 0;
      const hidden = [];
      for (const c of controls) {
        c.focus();
        if (document.activeElement === c && under(c)) hidden.push(name(c));
      }
      return { notices: boxes().length, covered: hidden };
    }
    return { notices: boxes().length, covered: controls.filter(under).map(name) };
  }, [before, root]);
}

test('notices lie over the foot of the view, take none of its height and cover none of its controls; a dialog keeps its own', async (t) => {
  const ctx = await setUp(t, { size: NARROW });
  const { server, page } = ctx;
  const names = ['Photosynthesis and the light-dependent reactions', 'Cell membrane transport', 'Mitosis', 'Meiosis', 'Enzymes'];
  const topics = [];
  for (const name of names) {
    const topic = await addTopic(server, name, 'Biology');
    await api(server, 'schedule_manual_session', topic.id, localDay(0));
    topics.push(topic);
  }
  await ctx.open('calendar');
  const panel = page.locator('.day-panel');
  await panel.locator('.day-session').nth(names.length - 1).waitFor();
  await settled(page);
  const main = page.locator('#main');
  const height = await main.evaluate((n) => n.clientHeight);
  assert.equal(await page.locator('#notices .notice').count(), 0);

  const rate = async (name) => {
    await panel.locator('.day-session', { hasText: name }).getByRole('button', { name: 'Complete' }).click();
    await dialog(page).getByRole('heading', { name: /Complete/ }).waitFor();
    await page.keyboard.press('7');
    await page.keyboard.press('Enter');
    await dialog(page).locator('.review-result').waitFor();
    await dialog(page).getByRole('button', { name: 'Done' }).click();
  };
  // The undo notice of a rating is one short line, its button named for what it undoes.
  await rate(names[0]);
  const undo = noticeWith(page, `Rated “${names[0]}” 7.`);
  await undo.getByRole('button', { name: `Undo rating of “${names[0]}”` }).waitFor();
  const shown = await undo.evaluate((n) => {
    const text = n.querySelector('.notice-text');
    return { lines: Math.round(text.getBoundingClientRect().height / parseFloat(getComputedStyle(text).lineHeight)), main: document.getElementById('main').clientHeight };
  });
  assert.equal(shown.lines, 1, 'the undo notice is one line');
  assert.equal(shown.main, height, 'the notice takes no height from the view');
  await rate(names[1]);
  await rate(names[2]);

  // A notice raised in a dialog sits in the dialog (above the page and its notices), clear of its
  // buttons.
  await panel.locator('.day-session', { hasText: names[3] }).getByRole('button', { name: 'Complete' }).click();
  await dialog(page).getByRole('heading', { name: /Complete/ }).waitFor();
  await api(server, 'delete_topic', topics[3].id);
  await page.keyboard.press('7');
  await page.keyboard.press('Enter');
  const failed = dialog(page).locator('.notice-error');
  await failed.waitFor();
  const placed = await failed.evaluate((notice) => {
    const box = notice.getBoundingClientRect();
    const dialogBox = notice.closest('dialog').getBoundingClientRect();
    const apart = (a, b) => a.right <= b.left + 0.5 || b.right <= a.left + 0.5 || a.bottom <= b.top + 0.5 || b.bottom <= a.top + 0.5;
    return {
      inside: box.left >= dialogBox.left && box.right <= dialogBox.right && box.top >= dialogBox.top && box.bottom <= dialogBox.bottom + 0.5,
      over: [...notice.closest('dialog').querySelectorAll('button')]
        .filter((other) => !notice.contains(other) && other.getClientRects().length && !apart(box, other.getBoundingClientRect()))
        .map((other) => other.getAttribute('aria-label') || other.textContent.trim()),
    };
  });
  assert.deepEqual(placed, { inside: true, over: [] });
  await dialog(page).getByRole('button', { name: 'Cancel' }).click();
  await dialog(page).waitFor({ state: 'detached' });

  // The error stays on the page until it is closed: over the calendar it covers no control that
  // the view scrolled to its end or the keyboard reaches, and the view keeps its height.
  await page.locator('#notices .notice-error').waitFor();
  await settled(page);
  assert.equal(await main.evaluate((n) => n.clientHeight), height);
  for (const step of ['end', 'focus']) {
    const { notices, covered } = await coveredControls(page, step);
    assert.ok(notices >= 1);
    assert.deepEqual(covered, [], `${step}: no control lies under a notice`);
  }
  await goTo(page, 'topics');
  for (const step of ['end', 'focus']) assert.deepEqual((await coveredControls(page, step)).covered, [], `Topics, ${step}`);

  // At most three notices; a repeated one counts up.
  for (const name of ['Alpha', 'Beta', 'Gamma', 'Delta']) {
    await page.getByRole('button', { name: 'Add topic', exact: true }).first().click();
    await dialog(page).getByLabel('Name').fill(name);
    await dialog(page).getByLabel('Subject').fill('Greek');
    await dialog(page).getByRole('button', { name: 'Add topic' }).click();
    await page.locator('tr', { hasText: name }).waitFor();
  }
  assert.ok(await page.locator('#notices .notice').count() <= 3, 'at most three notices');
  await goTo(page, 'settings');
  for (let i = 0; i < 3; i += 1) await page.getByRole('button', { name: 'Save settings' }).click();
  const same = noticeWith(page, 'Nothing changed, so nothing was saved.');
  assert.equal(await same.count(), 1, 'a repeated notice shows once');
  assert.match(await same.textContent(), /×3/);
  // The settings' save bar stays above the notices.
  assert.deepEqual((await coveredControls(page, 'none', '.form-actions')).covered, []);
  assertClean(ctx);
});

test('leaving Settings with unsaved edits asks first, and staying keeps them', async (t) => {
  const ctx = await setUp(t);
  const { server, page } = ctx;
  await ctx.open('settings');
  await page.getByLabel('Daily study goal (minutes)').fill('95');
  await page.locator('.nav-item[data-view="today"]').click();
  const ask = dialog(page);
  await ask.getByRole('heading', { name: 'Leave without saving?' }).waitFor();
  await ask.getByRole('button', { name: 'Stay here' }).click();
  await page.locator('.nav-item[data-view="settings"][aria-current="page"]').waitFor();
  assert.equal(await page.getByLabel('Daily study goal (minutes)').inputValue(), '95', 'the edit is still there');
  assert.match(page.url(), /#\/settings$/);

  await page.locator('.nav-item[data-view="calendar"]').click();
  await dialog(page).getByRole('button', { name: 'Discard changes' }).click();
  await page.locator('.nav-item[data-view="calendar"][aria-current="page"]').waitFor();
  assert.equal((await api(server, 'get_settings')).daily_goal_minutes, 120, 'nothing was saved');
  await goTo(page, 'today');
  assert.equal(await dialog(page).count(), 0, 'no question once the edits are gone');
  assertClean(ctx);
});

test('readiness says it assumes the planned reviews and counts the topics never reviewed', async (t) => {
  const ctx = await setUp(t);
  const { server, page } = ctx;
  const a = await addTopic(server, 'Cold war', 'History');
  const b = await addTopic(server, 'Roman republic', 'History');
  await api(server, 'add_exam', { name: 'History exam', subject: 'History', exam_date: localDay(10), importance: 2, topic_ids: [a.id, b.id] });
  await ctx.open('exams');
  const card = page.locator('.exam-card', { hasText: 'History exam' });
  await card.waitFor();
  const text = await card.textContent();
  assert.match(text, /Readiness if you do the planned reviews/);
  assert.match(text, /2 of its 2 topics have never been reviewed yet\./);
  assertClean(ctx);
});

test('keyboard shortcuts switch views, add and search topics, and are listed under ?', async (t) => {
  const ctx = await setUp(t);
  const { server, page } = ctx;
  await addTopic(server, 'Cold war', 'History');
  await addTopic(server, 'Redox', 'Chemistry');
  await ctx.open('today');
  await page.locator('#view .view-title').focus();

  await page.keyboard.press('?');
  const list = dialog(page);
  await list.getByRole('heading', { name: 'Keyboard shortcuts' }).waitFor();
  assert.match(await list.textContent(), /Go to Calendar/);
  await page.keyboard.press('Escape');
  await list.waitFor({ state: 'detached' });

  const cases = [['c', 'calendar'], ['o', 'topics'], ['e', 'exams'], ['s', 'settings'], ['t', 'today']];
  for (const [key, view] of cases) {
    await page.keyboard.press('g');
    await page.keyboard.press(key);
    await page.locator(`.nav-item[data-view="${view}"][aria-current="page"]`).waitFor();
  }
  await page.keyboard.press('/');
  await page.locator('.nav-item[data-view="topics"][aria-current="page"]').waitFor();
  await page.waitForFunction(() => document.activeElement?.matches('input[type="search"]'));
  await page.keyboard.type('red');
  assert.equal(await page.locator('.topics-table tbody tr[data-topic-id]').count(), 1);
  await page.keyboard.press('Escape');
  await page.locator('#view .view-title').focus();
  await page.keyboard.press('n');
  await dialog(page).getByRole('heading', { name: 'Add a topic' }).waitFor();
  assert.equal(await page.evaluate(() => document.activeElement.closest('dialog') !== null), true);
  await page.keyboard.type('typed n stays in the field');
  assert.equal(await dialog(page).getByLabel('Name').inputValue(), 'typed n stays in the field');
  assertClean(ctx);
});

test('the week view puts timed sessions on a time grid and the others above it', async (t) => {
  const ctx = await setUp(t);
  const { server, page } = ctx;
  const topic = await addTopic(server, 'Thermodynamics', 'Chemistry');
  const day = localDay(1);
  const { session: morning } = await api(server, 'schedule_manual_session', topic.id, day, '09:00');
  const { session: afternoon } = await api(server, 'schedule_manual_session', topic.id, day, '14:30');
  const { session: loose } = await api(server, 'schedule_manual_session', topic.id, day);
  await ctx.open('calendar');
  await page.getByRole('button', { name: 'Week', exact: true }).click();
  await page.getByLabel('Go to date').fill(day);
  await settled(page);
  const column = page.locator(`.time-col[data-day="${day}"]`);
  const m = await column.locator(`.week-card[data-session-id="${morning.id}"]`).boundingBox();
  const a = await column.locator(`.week-card[data-session-id="${afternoon.id}"]`).boundingBox();
  assert.ok(m && a, 'both timed sessions are on the grid');
  assert.ok(Math.abs((a.y - m.y) - 5.5 * 44) < 3, `14:30 sits 5½ hours below 09:00 (${a.y - m.y} px)`);
  await page.locator(`.week-col[data-day="${day}"] .week-cards .week-card[data-session-id="${loose.id}"]`).waitFor();
  assert.equal(await column.locator(`[data-session-id="${loose.id}"]`).count(), 0, 'a session without a time is not on the grid');
  assertClean(ctx);
});

test('the Topics table sorts, filters and changes or deletes several topics with one undo', async (t) => {
  const ctx = await setUp(t);
  const { server, page } = ctx;
  const made = [];
  for (const [name, subject, priority] of [['Zeta', 'Biology', 3], ['Alpha', 'History', 1], ['Mu', 'Biology', 5], ['Kappa', 'Chemistry', 2]]) {
    made.push(await addTopic(server, name, subject, { priority }));
  }
  await ctx.open('topics');
  const names = () => page.locator('.topics-table tbody .topic-name').allTextContents();
  const sortBy = async (label) => page.locator('.topics-table thead').getByRole('button', { name: label }).click();
  await sortBy('Topic');
  assert.deepEqual(await names(), ['Alpha', 'Kappa', 'Mu', 'Zeta']);
  await sortBy('Topic');
  assert.deepEqual(await names(), ['Zeta', 'Mu', 'Kappa', 'Alpha']);
  assert.equal(await page.locator('th[aria-sort="descending"]').textContent(), 'Topic▼');
  await sortBy('Subject');
  assert.deepEqual(await names(), ['Zeta', 'Mu', 'Kappa', 'Alpha']);

  await page.getByLabel('Filter by subject').selectOption('Biology');
  assert.deepEqual((await names()).sort(), ['Mu', 'Zeta']);
  await page.getByLabel('Filter by priority').selectOption('5');
  assert.deepEqual(await names(), ['Mu']);
  await page.getByLabel('Filter by priority').selectOption('');
  await page.getByLabel('Filter by subject').selectOption('');

  await page.getByLabel('Select Zeta').check();
  await page.getByLabel('Select Mu').check();
  await page.getByText('2 topics selected').waitFor();
  await page.getByRole('button', { name: 'Change priority…' }).click();
  await dialog(page).getByLabel('Priority').selectOption('1');
  await dialog(page).getByRole('button', { name: 'Change priority' }).click();
  const changed = noticeWith(page, 'Set 2 topics to priority 1');
  await changed.waitFor();
  const priorities = async () => Object.fromEntries((await api(server, 'get_topics')).map((x) => [x.name, x.priority]));
  assert.deepEqual(await priorities(), { Zeta: 1, Alpha: 1, Mu: 1, Kappa: 2 });
  await changed.getByRole('button', { name: 'Undo' }).click();
  await noticeWith(page, 'back as before').waitFor();
  assert.deepEqual(await priorities(), { Zeta: 3, Alpha: 1, Mu: 5, Kappa: 2 });

  await page.getByLabel('Select Kappa').check();
  await page.getByLabel('Select Alpha').check();
  await page.getByRole('button', { name: 'Delete', exact: true }).click();
  const deleted = noticeWith(page, 'Deleted 2 topics');
  await deleted.waitFor();
  assert.deepEqual((await api(server, 'get_topics')).map((x) => x.name).sort(), ['Mu', 'Zeta']);
  await deleted.getByRole('button', { name: 'Undo' }).click();
  await noticeWith(page, 'Restored 2 topics').waitFor();
  const back = await api(server, 'get_topics');
  assert.deepEqual(back.map((x) => x.id).sort(), made.map((x) => x.id).sort(), 'both come back with their ids');
  assertClean(ctx);
});

test('the Calendar paints sessions in their topic\'s colour as it is now, and its extra session lists the topics of the moment', async (t) => {
  const ctx = await setUp(t);
  const { server, page } = ctx;
  const bio = await addTopic(server, 'Enzymes', 'Biology');
  const day = localDay(1);
  await api(server, 'schedule_manual_session', bio.id, day);
  await ctx.open('calendar');
  await page.getByLabel('Go to date').fill(day);
  await settled(page);
  const colour = (locator) => locator.evaluate((node) => node.style.getPropertyValue('--subject'));
  const chip = page.locator(`.day-cell[data-day="${day}"] .chip`, { hasText: 'Enzymes' }).first();
  assert.equal(await colour(chip), bio.color);
  await page.locator(`.day-button[data-day="${day}"]`).click();
  assert.equal(await colour(page.locator('.day-session', { hasText: 'Enzymes' }).first()), bio.color, 'the day list as the grid');

  // Changed elsewhere (another window, a call): the next drawing of the calendar shows it.
  assert.notEqual(bio.color, '#116633');
  assert.equal((await api(server, 'update_subject_color', 'Biology', '#116633')).success, true);
  // The topic's own colour comes before its subject's.
  assert.equal((await api(server, 'update_settings', { subject_colors: { Biology: '#999999' } })).success, true);
  await addTopic(server, 'Cold war', 'History');
  await goTo(page, 'today');
  await goTo(page, 'calendar');
  await settled(page);
  assert.equal(await colour(chip), '#116633');
  await page.locator('.view-header').getByRole('button', { name: 'Extra session' }).click();
  const topic = dialog(page).getByLabel('Topic');
  await topic.waitFor();
  const options = await topic.locator('option').allTextContents();
  assert.deepEqual(options.sort(), ['Cold war — History', 'Enzymes — Biology']);
  await dialog(page).getByRole('button', { name: 'Cancel' }).click();
  assertClean(ctx);
});

test('the Calendar shows one subject when asked', async (t) => {
  const ctx = await setUp(t);
  const { server, page } = ctx;
  const bio = await addTopic(server, 'Enzymes', 'Biology');
  const hist = await addTopic(server, 'Cold war', 'History');
  const day = localDay(1);
  await api(server, 'schedule_manual_session', bio.id, day);
  await api(server, 'schedule_manual_session', hist.id, day);
  await ctx.open('calendar');
  await page.getByLabel('Go to date').fill(day);
  await settled(page);
  const cell = page.locator(`.day-cell[data-day="${day}"]`);
  await cell.locator('.chip', { hasText: 'Cold war' }).first().waitFor();
  await page.getByLabel('Show subject').selectOption('Biology');
  await settled(page);
  assert.equal(await cell.locator('.chip', { hasText: 'Cold war' }).count(), 0);
  assert.ok(await cell.locator('.chip', { hasText: 'Enzymes' }).count() > 0);
  await cell.locator('.day-button').click();
  await page.locator('.day-session', { hasText: 'Enzymes' }).first().waitFor();
  assert.equal(await page.locator('.day-session', { hasText: 'Cold war' }).count(), 0);
  await page.getByLabel('Show subject').selectOption('');
  await settled(page);
  await cell.locator('.chip', { hasText: 'Cold war' }).first().waitFor();
  assertClean(ctx);
});
