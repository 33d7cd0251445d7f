// Page benchmark: first paint of each view after a switch, and start to ready, in headless
// Chromium against `quillet serve`, for a small study and a large one side by side.
//
//   bash bench/pages_bench.sh build            # both studies, 5 switches per view
//   QUILLET_BENCH_RUNS=9 bash bench/pages_bench.sh build
//
// A view's first paint is the time from the address change to the first frame after the view
// has drawn everything it shows (the shell's "quillet:view-drawn" event, then one frame). Each
// switch comes from the Help view, which reads one small answer. Start to ready is a fresh page load up
// to the shell's "quillet:ready" mark. Figures are medians, in milliseconds.
//
// No request is intercepted: Playwright's interception costs more than the pages do on large
// answers.
import { median, switch_to, serve_study, launch_browser } from './measure.mjs';

const RUNS = Number(process.env.QUILLET_BENCH_RUNS) || 5;
const STUDIES = [
  { name: '40 topics', topics: 40, sessions: 400, cards: 60, exams: 3 },
  { name: '2,000 topics', topics: 2000, sessions: 20000, cards: 1500, exams: 8 },
];
const VIEWS = [
  ['today', 'Today'], ['calendar', 'Calendar month'], ['calendar:week', 'Calendar week'], ['topics', 'Topics'],
  ['flashcards', 'Flashcards'], ['exams', 'Exams'], ['days_off', 'Days off'], ['fitness', 'Fitness'],
  ['stats', 'Statistics'], ['data', 'Data'], ['settings', 'Settings'],
];

// A fresh load of the pages (the token is kept by the tab after the first load).
async function open_ready(page, url) {
  await page.goto('about:blank');
  await page.goto(url);
  await page.waitForFunction(() => document.body.dataset.state === 'ready', null, { timeout: 120000 });
  return page.evaluate(() => performance.getEntriesByName('quillet:ready')[0]?.startTime ?? NaN);
}

async function set_calendar_mode(page, mode) {
  await switch_to(page, 'calendar');
  await page.locator('.segmented[aria-label="Calendar view"] .segment', { hasText: mode === 'week' ? 'Week' : 'Month' }).click();
  await page.waitForFunction((m) => document.querySelector(`.calendar-body.mode-${m}`), mode);
  await switch_to(page, 'help');
}

async function measure(study) {
  const server = await serve_study(study);
  try {
    const browser = await launch_browser();
    const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
    const page = await context.newPage();
    try {
      const ready = [];
      for (let i = 0; i < Math.max(3, Math.ceil(RUNS / 2)); i += 1) ready.push(await open_ready(page, i ? `${server.origin}/index.html#/today` : server.url));
      const figures = { start: median(ready) };
      await switch_to(page, 'help');
      for (const [key] of VIEWS) {
        const [id, mode] = key.split(':');
        if (id === 'calendar') await set_calendar_mode(page, mode || 'month');
        const times = [];
        for (let i = 0; i < RUNS; i += 1) {
          times.push(await switch_to(page, id));
          await switch_to(page, 'help');
        }
        figures[key] = median(times);
      }
      await set_calendar_mode(page, 'month');
      return figures;
    } finally {
      await browser.close();
    }
  } finally {
    await server.stop();
  }
}

const results = [];
for (const study of STUDIES) results.push(await measure(study));
const [small, large] = results;
const pad = (text, n) => String(text).padEnd(n);
const num = (v) => (Number.isFinite(v) ? `${Math.round(v)}` : '—');
console.log(`First paint after a view switch, headless Chromium 1440x900, median of ${RUNS} (ms)\n`);
console.log(`${pad('view', 18)}${pad(STUDIES[0].name, 12)}${pad(STUDIES[1].name, 14)}ratio`);
const rows = [['start', 'start to ready'], ...VIEWS];
for (const [key, label] of rows) {
  const ratio = small[key] > 0 ? (large[key] / small[key]).toFixed(2) : '—';
  console.log(`${pad(label, 18)}${pad(num(small[key]), 12)}${pad(num(large[key]), 14)}${ratio}`);
}
console.log(`\nlarge study: ${STUDIES[1].topics} topics, ${STUDIES[1].sessions} sessions, ${STUDIES[1].cards} cards, ${STUDIES[1].exams} exams`);
