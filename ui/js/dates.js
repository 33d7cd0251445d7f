// Calendar dates as "YYYY-MM-DD" texts. Today comes from the local clock; all arithmetic is
// done on UTC midnights so that daylight-saving changes never shift a day.

const DAY_MS = 86400000;
export const WEEKDAYS_SHORT = ['Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun'];
export const WEEKDAYS_LONG = ['Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday', 'Sunday'];
export const MONTHS_SHORT = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];
export const MONTHS_LONG = ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August',
  'September', 'October', 'November', 'December'];

function pad(n, width = 2) {
  return String(n).padStart(width, '0');
}

export function to_date_str(year, month, day) {
  return `${pad(year, 4)}-${pad(month)}-${pad(day)}`;
}

// The local calendar date of the given moment (now by default).
export function today_str(now = new Date()) {
  return to_date_str(now.getFullYear(), now.getMonth() + 1, now.getDate());
}

// {year, month, day} of a valid date string, else null (2025-02-30 is not a date).
export function parse_date(text) {
  if (typeof text !== 'string') return null;
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  if (!match) return null;
  const [year, month, day] = [Number(match[1]), Number(match[2]), Number(match[3])];
  const check = new Date(Date.UTC(year, month - 1, day));
  if (check.getUTCFullYear() !== year || check.getUTCMonth() !== month - 1 || check.getUTCDate() !== day) {
    return null;
  }
  return { year, month, day };
}

export function is_date_str(text) {
  return parse_date(text) !== null;
}

function to_ms(text) {
  const p = parse_date(text);
  if (!p) throw new Error(`Not a date: ${text}`);
  return Date.UTC(p.year, p.month - 1, p.day);
}

function from_ms(ms) {
  const d = new Date(ms);
  return to_date_str(d.getUTCFullYear(), d.getUTCMonth() + 1, d.getUTCDate());
}

export function add_days(text, n) {
  return from_ms(to_ms(text) + n * DAY_MS);
}

// Whole days from a to b (positive when b is later).
export function days_between(a, b) {
  return Math.round((to_ms(b) - to_ms(a)) / DAY_MS);
}

// 0 for Monday ... 6 for Sunday.
export function weekday(text) {
  return (new Date(to_ms(text)).getUTCDay() + 6) % 7;
}

export function start_of_week(text) {
  return add_days(text, -weekday(text));
}

export function first_of_month(text) {
  const p = parse_date(text);
  return to_date_str(p.year, p.month, 1);
}

export function add_months(text, n) {
  const p = parse_date(text);
  const index = p.year * 12 + (p.month - 1) + n;
  return to_date_str(Math.floor(index / 12), (index % 12) + 1, 1);
}

// The 42 days (six Monday-first weeks) that show the month holding `text`.
export function month_grid(text) {
  const start = start_of_week(first_of_month(text));
  return Array.from({ length: 42 }, (_, i) => add_days(start, i));
}

export function week_days(text) {
  const start = start_of_week(text);
  return Array.from({ length: 7 }, (_, i) => add_days(start, i));
}

// "Fri 3 Jan"; a text that is not a date is returned unchanged.
export function pretty_day(text) {
  const p = parse_date(text);
  if (!p) return String(text ?? '');
  return `${WEEKDAYS_SHORT[weekday(text)]} ${p.day} ${MONTHS_SHORT[p.month - 1]}`;
}

// "Friday 3 January 2025".
export function long_day(text, with_year = true) {
  const p = parse_date(text);
  if (!p) return String(text ?? '');
  const base = `${WEEKDAYS_LONG[weekday(text)]} ${p.day} ${MONTHS_LONG[p.month - 1]}`;
  return with_year ? `${base} ${p.year}` : base;
}

export function month_title(text) {
  const p = parse_date(text);
  return `${MONTHS_LONG[p.month - 1]} ${p.year}`;
}

// "today", "tomorrow", "in 4 days", "yesterday", "3 days ago".
export function relative_day(text, today = today_str()) {
  if (!is_date_str(text)) return '';
  const n = days_between(today, text);
  if (n === 0) return 'today';
  if (n === 1) return 'tomorrow';
  if (n === -1) return 'yesterday';
  return n > 0 ? `in ${n} days` : `${-n} days ago`;
}

// "HH:MM" (24 h) when valid.
export function is_time_str(text) {
  return typeof text === 'string' && /^([01]\d|2[0-3]):[0-5]\d$/.test(text);
}
