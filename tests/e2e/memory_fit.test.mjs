// The memory model fitted to the student: Statistics fits it and compares it with the standard
// model in words and two charts, the fitted model can be put in use, and Settings says which
// model plans and returns to the standard one.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { api, assertClean, goTo, localDay, setUp } from './flows.mjs';

// `topics` topics, each reviewed every `gap` days for `reviews` reviews ending before today, all
// recalled: a student the standard model underrates, so a fit has something to gain.
async function importHistory(server, { topics, reviews, gap }) {
  const doc = await api(server, 'export_data');
  doc.topics = [];
  doc.sessions = [];
  for (let t = 0; t < topics; t++) {
    const id = `00000000-0000-4000-8000-${String(t).padStart(12, '0')}`;
    doc.topics.push({ id, name: `Topic ${t}`, subject: 'Biology', priority: 3, created_at: '2025-01-01T09:00:00' });
    for (let r = 0; r < reviews; r++) {
      const day = localDay(-1 - (reviews - 1 - r) * gap - (t % 3));
      doc.sessions.push({
        id: `00000000-0000-4000-9${String(t).padStart(3, '0')}-${String(r).padStart(12, '0')}`,
        topic_id: id, topic_name: `Topic ${t}`, subject: 'Biology', scheduled_date: day, scheduled_time: null,
        scheduled_duration: 25, completed_date: `${day}T10:${String(t % 60).padStart(2, '0')}:00`, actual_duration: 25,
        rating: 9, notes: '', status: 'completed', is_rescheduled: 0, original_date: day, reschedule_reason: 'auto',
        created_at: `${day}T09:00:00`,
      });
    }
  }
  const answer = await api(server, 'import_data', JSON.stringify(doc));
  assert.equal(answer.success, true, JSON.stringify(answer));
}

test('with few reviews the fit says how many it needs', async (t) => {
  const s = await setUp(t);
  await importHistory(s.server, { topics: 4, reviews: 3, gap: 5 });
  await s.open('stats');
  await s.page.getByRole('button', { name: 'Fit to my reviews' }).click();
  await s.page.locator('.fit-verdict').waitFor();
  assert.match(await s.page.locator('.fit-verdict').textContent(), /at least 400 reviews .* you have 8 so far/);
  assert.equal(await s.page.locator('.fit-figure').count(), 0);
  assertClean(s);
});

test('a fit is compared on the newest reviews, put in use, and undone from Settings', async (t) => {
  const s = await setUp(t);
  await importHistory(s.server, { topics: 60, reviews: 9, gap: 12 });
  await s.open('settings');
  assert.match(await s.page.locator('.model-in-use').textContent(), /the standard model/);
  await goTo(s.page, 'stats');
  await s.page.getByRole('button', { name: 'Fit to my reviews' }).click();
  await s.page.locator('.fit-verdict').waitFor();
  const verdict = await s.page.locator('.fit-verdict').textContent();
  assert.match(verdict, /Fitted to 480 reviews and checked on your newest 96/);
  assert.match(verdict, /better than the standard model/);
  assert.deepEqual(await s.page.locator('.fit-figure').evaluateAll((f) => f.map((x) => x.dataset.model)), ['Standard model', 'Fitted model']);

  await s.page.getByRole('button', { name: 'Use the fitted model' }).click();
  await s.page.locator('.notice', { hasText: 'fitted to your reviews' }).waitFor();
  const settings = await api(s.server, 'get_settings');
  assert.equal(settings.memory_weights.length, 17);
  await goTo(s.page, 'settings');
  assert.match(await s.page.locator('.model-in-use').textContent(), /fitted to your reviews/);
  await s.page.getByRole('button', { name: 'Return to the standard model' }).click();
  await s.page.locator('.notice', { hasText: 'standard memory model again' }).waitFor();
  assert.equal((await api(s.server, 'get_settings')).memory_weights, null);
  assert.match(await s.page.locator('.model-in-use').textContent(), /the standard model/);
  assertClean(s);
});
