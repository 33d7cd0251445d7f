// Special dates (days off, reduced days, timed blocks) as they bear on one day: Today, the
// calendar's grids and day list, and the fitness plan's choice of an open day read them alike.

// The special dates covering `day`, by kind: whole days off, reduced days, timed blocks.
export function day_entries(special_dates, day) {
  const covering = (special_dates || []).filter((s) => s.start_date <= day && day <= s.end_date);
  const timed = covering.filter((s) => s.date_type === 'off' && s.start_time && s.end_time);
  const off = covering.filter((s) => s.date_type === 'off' && !(s.start_time && s.end_time));
  const reduced = covering.filter((s) => s.date_type === 'reduced');
  return { off, reduced, timed };
}
