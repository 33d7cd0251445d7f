// The pages' calendar arithmetic: today is the local date (never the UTC one), and adding days,
// weeks and months stays on whole days across daylight-saving changes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  add_days, add_months, days_between, is_date_str, month_grid, parse_date, pretty_day, relative_day, start_of_week,
  today_str, week_days,
} from '../../ui/js/dates.js';

function inZone(zone, fn) {
  const before = process.env.TZ;
  process.env.TZ = zone;
  try {
    return fn();
  } finally {
    if (before === undefined) delete process.env.TZ;
    else process.env.TZ = before;
  }
}

test('today is the local calendar date, also where it differs from the UTC date', () => {
  const cases = [
    // zone, UTC moment, local date
    ['Pacific/Kiritimati', '2025-01-01T12:30:00Z', '2025-01-02'],
    ['America/Los_Angeles', '2025-01-01T05:30:00Z', '2024-12-31'],
    ['Europe/Berlin', '2025-03-29T23:30:00Z', '2025-03-30'],
    ['UTC', '2025-06-15T23:59:59Z', '2025-06-15'],
  ];
  for (const [zone, moment, expected] of cases) {
    assert.equal(inZone(zone, () => today_str(new Date(moment))), expected, `${zone} at ${moment}`);
  }
});

test('day arithmetic keeps whole days across daylight-saving changes', () => {
  inZone('Europe/Berlin', () => {
    const cases = [
      ['2025-03-29', 1, '2025-03-30'],
      ['2025-03-30', 1, '2025-03-31'],
      ['2025-10-25', 2, '2025-10-27'],
      ['2024-02-28', 1, '2024-02-29'],
      ['2025-02-28', 1, '2025-03-01'],
      ['2025-12-31', 1, '2026-01-01'],
      ['2025-01-01', -1, '2024-12-31'],
    ];
    for (const [from, n, expected] of cases) {
      assert.equal(add_days(from, n), expected, `${from} + ${n}`);
      assert.equal(days_between(from, expected), n, `${from} to ${expected}`);
    }
  });
});

test('weeks start on Monday and a month shows six whole weeks around it', () => {
  assert.equal(start_of_week('2025-01-05'), '2024-12-30'); // a Sunday
  assert.equal(start_of_week('2024-12-30'), '2024-12-30'); // a Monday
  assert.deepEqual(week_days('2025-01-01'), ['2024-12-30', '2024-12-31', '2025-01-01', '2025-01-02', '2025-01-03', '2025-01-04', '2025-01-05']);
  for (const day of ['2025-02-10', '2025-06-30', '2026-03-01', '2024-12-31', '2026-08-15', '2027-02-01']) {
    const grid = month_grid(day);
    assert.equal(grid.length, 42);
    assert.equal(start_of_week(grid[0]), grid[0], `${day}: the grid starts on a Monday`);
    const { year, month } = parse_date(day);
    const first = `${year}-${String(month).padStart(2, '0')}-01`;
    const last = add_days(add_months(first, 1), -1);
    assert.ok(grid.includes(first) && grid.includes(last), `${day}: the whole month is shown`);
    assert.ok(days_between(last, grid.at(-1)) >= 5, `${day}: at least five days past the month's end are shown`);
  }
  assert.equal(add_months('2025-01-31', 1), '2025-02-01');
  assert.equal(add_months('2025-12-15', 1), '2026-01-01');
  assert.equal(add_months('2025-01-15', -1), '2024-12-01');
});

test('only real dates count as dates, and texts that are not dates are shown as they are', () => {
  for (const text of ['2025-02-29', '2025-13-01', '2025-1-01', '2025-01-32', '', 'tomorrow', null]) {
    assert.equal(is_date_str(text), false, String(text));
  }
  assert.equal(is_date_str('2024-02-29'), true);
  assert.equal(pretty_day('2025-01-03'), 'Fri 3 Jan');
  assert.equal(pretty_day('soon'), 'soon');
  assert.equal(relative_day('2025-01-04', '2025-01-03'), 'tomorrow');
  assert.equal(relative_day('2025-01-01', '2025-01-03'), '2 days ago');
  assert.equal(relative_day('2025-01-13', '2025-01-03'), 'in 10 days');
});
