// The calendar file of export_calendar read back by an independent parser (ical.js): the events
// of the range, their times across a daylight-saving change, escaped texts, and UIDs that stay
// the same when the plan is rebuilt.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import ICAL from 'ical.js';
import { callApi as api, localDay, startQuillet } from './support.mjs';

function events(ics) {
  const calendar = new ICAL.Component(ICAL.parse(ics));
  return calendar.getAllSubcomponents('vevent').map((v) => ({ vevent: v, event: new ICAL.Event(v) }));
}

// The server runs where clocks change, so a wrong use of zones would show in the times.
process.env.TZ = 'Europe/Berlin';

test('the calendar file parses back with its events, times, texts and stable UIDs', async (t) => {
  const server = await startQuillet();
  t.after(() => server.stop());
  await api(server, 'mark_tutorial_done');
  // Europe's clocks change in the night to 2027-03-28; the file keeps floating local times.
  const name = 'Größe, Maß; 漢字 — part 1';
  const { topic } = await api(server, 'add_topic', { name, subject: 'Physik; Optik', priority: 2 });
  const before = await api(server, 'schedule_manual_session', topic.id, '2027-03-27', '18:30');
  const after = await api(server, 'schedule_manual_session', topic.id, '2027-03-29', '18:30');
  assert.equal(before.success, true);
  assert.equal(after.success, true);
  await api(server, 'add_exam', { name: 'Finals, day "one"', subject: 'Physik; Optik', exam_date: '2027-03-30', notes: 'Room 4\nbring a pen' });
  await api(server, 'add_special_date', { name: 'Easter; family', start_date: '2027-03-25', end_date: '2027-03-26', date_type: 'off' });

  const range = ['2027-03-24', '2027-03-31'];
  const result = await api(server, 'export_calendar', ...range);
  assert.equal(result.success, true);
  const parsed = events(result.ics);
  assert.equal(parsed.length, result.events, 'the count in the answer is the number of events');

  const timed = parsed.filter(({ event }) => !event.startDate.isDate);
  assert.equal(timed.length, 2, 'the two sessions at a set time');
  for (const { event, vevent } of timed) {
    assert.equal(event.startDate.hour, 18);
    assert.equal(event.startDate.minute, 30);
    assert.equal(vevent.getFirstProperty('dtstart').getParameter('tzid'), undefined);
    assert.ok(!vevent.getFirstPropertyValue('dtstart').toString().endsWith('Z'), 'a floating local time');
    assert.equal(event.duration.toSeconds(), 25 * 60);
    assert.equal(event.summary, `Review: ${name} (Physik; Optik), 25 min`);
    assert.equal(event.description, 'Added by you — extra practice on top of the plan');
  }
  assert.deepEqual(timed.map(({ event }) => event.startDate.toString().slice(0, 10)).sort(), ['2027-03-27', '2027-03-29']);

  const exam = parsed.find(({ event }) => event.summary.startsWith('Exam:'));
  assert.equal(exam.event.summary, 'Exam: Finals, day "one" (Physik; Optik)');
  assert.equal(exam.event.description, 'Room 4\nbring a pen');
  assert.ok(exam.event.startDate.isDate);
  assert.equal(exam.event.startDate.toString(), '2027-03-30');

  const off = parsed.find(({ event }) => event.summary.startsWith('Day off:'));
  assert.equal(off.event.summary, 'Day off: Easter; family');
  assert.equal(off.event.startDate.toString(), '2027-03-25');
  assert.equal(off.event.endDate.toString(), '2027-03-27', 'the end of an all-day event is the day after');

  const uids = parsed.map(({ event }) => event.uid);
  assert.equal(new Set(uids).size, uids.length, 'every UID is different');
  assert.ok(uids.includes(`session-${before.session.id}@quillet.local`), 'a session the user placed takes its UID from its id');

  // An automatic session's UID is its topic's and its day's, never its row's id, which a rebuild
  // that stores the sessions anew renews; the export after a rebuild carries the same UIDs.
  const wide = [localDay(0), localDay(120)];
  const first = events((await api(server, 'export_calendar', ...wide)).ics).map(({ event }) => event.uid).sort();
  const automatic = (await api(server, 'get_sessions_in_range', ...wide))
    .filter((s) => s.status === 'scheduled' && !['manual', 'skipped', 'extra', 'missed'].includes(s.reschedule_reason));
  assert.ok(automatic.length > 0, 'automatic sessions are in the wider range');
  for (const s of automatic) {
    assert.ok(first.includes(`review-${s.topic_id}-${s.scheduled_date}@quillet.local`), 'named by its topic and day');
    assert.ok(!first.some((u) => u.includes(s.id)), 'not by its id');
  }
  await api(server, 'recalculate_schedule');
  const second = events((await api(server, 'export_calendar', ...wide)).ics).map(({ event }) => event.uid).sort();
  assert.deepEqual(second, first);

  // Refusals come back as a plain error.
  const refused = await api(server, 'export_calendar', '2027-03-31', '2027-03-01');
  assert.deepEqual(refused, { success: false, error: 'The range ends before it starts' });
});
