// Words shown for the coded values of the plan.

export const PRIORITY_WORDS = { 1: 'Critical', 2: 'High', 3: 'Medium', 4: 'Low', 5: 'Minimal' };

export function priority_label(priority) {
  const p = Number(priority);
  return PRIORITY_WORDS[p] ? `${p} · ${PRIORITY_WORDS[p]}` : String(priority ?? '');
}

// The four bands of the 0-10 review rating.
export const RATING_BANDS = [
  { from: 0, to: 2, word: 'Forgot', detail: 'You could not recall it — it will come back soon.' },
  { from: 3, to: 5, word: 'Hard', detail: 'You recalled it with real effort.' },
  { from: 6, to: 8, word: 'Good', detail: 'You recalled it after a moment of thought.' },
  { from: 9, to: 10, word: 'Easy', detail: 'You recalled it at once.' },
];

export function rating_band(rating) {
  const r = Math.trunc(Number(rating));
  if (r <= 2) return RATING_BANDS[0];
  if (r <= 5) return RATING_BANDS[1];
  if (r <= 8) return RATING_BANDS[2];
  return RATING_BANDS[3];
}

export const STATUS_INFO = {
  scheduled: { label: 'Planned', icon: null },
  completed: { label: 'Done', icon: 'check' },
  missed: { label: 'Missed', icon: 'missed' },
  skipped: { label: 'Skipped', icon: 'skip' },
};

export function status_info(status) {
  return STATUS_INFO[status] || { label: String(status || 'Planned'), icon: null };
}

export const REASON_INFO = {
  manual: { label: 'Pinned by you', icon: 'pin' },
  extra: { label: 'Extra', icon: 'extra' },
  missed: { label: 'Catch-up', icon: 'catch_up' },
  skipped: { label: 'Moved after a skip', icon: 'moved' },
};

export function reason_info(reason) {
  return REASON_INFO[reason] || null;
}

export function minutes_label(minutes) {
  const m = Number(minutes);
  if (!Number.isFinite(m)) return '';
  if (m < 60) return `${m} min`;
  const h = Math.floor(m / 60);
  const rest = m % 60;
  return rest ? `${h} h ${rest} min` : `${h} h`;
}

export function days_label(n) {
  return Number(n) === 1 ? '1 day' : `${n} days`;
}

export const LEVEL_HINTS = {
  New: 'Not yet reviewed successfully',
  Learning: 'Stability under a week',
  Developing: 'Stability of one to three weeks',
  Established: 'Stability of three weeks to two months',
  Solid: 'Stability of two to six months',
  Mastered: 'Stability of six months or more',
};
