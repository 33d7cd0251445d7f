// Page benchmark: first paint of each view after a switch, and start to ready, in headless
// Chromium against `quillet serve`, for a small study and a large one side by side.
//
//   bash bench/pages_bench.sh build            # both studies, 5 switches per view
//   QUILLET_BENCH_RUNS=9 bash bench/pages_bench.sh build
//
// A view's first paint is the time from the address change to the first frame after the view
// has drawn everything it shows (the shell's "quillet:view-drawn" event, then one frame). Each
// switch comes from the Help view, which reads one small answer. Start to ready is a fresh page load up
// to the shell's "quillet:ready" mark. Figures are medians, in milliseconds; the two studies are
// measured in turn, switch by switch, and their ratio is the median of those pairs.
//
// No request is intercepted: Playwright's interception costs more than the pages do on large
// answers.
import { median, switch_to, serve_study, launch_browser } from './measure.mjs';
import { VIEWS } from './switch.mjs';

const RUNS = Number(process.env.QUILLET_BENCH_RUNS) || 5;
const STUDIES = [
  { name: '40 topics', topics: 40, sessions: 400, cards: 60, exams: 3 },
  { name: '2,000 topics', topics: 2000, sessions: 20000, cards: 1500, exams: 8 },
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

// A study served by a program of its own, with a browser and a page of its own.
async function open_study(study) {
  const server = await serve_study(study);
  const browser = await launch_browser();
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
  const page = await context.newPage();
  return { server, browser, page, url: server.url, times: {} };
}

async function close_study(side) {
  await side.browser.close();
  await side.server.stop();
}

// Both studies are open at once and each figure is taken from both in turn, a switch of the
// small study's page and then one of the large one's, so that a change of the machine's load
// reaches both alike; the ratio is the median of those pairs' ratios.
const sides = [];
try {
  for (const study of STUDIES) sides.push(await open_study(study));
  const ready_runs = Math.max(3, Math.ceil(RUNS / 2));
  for (let i = 0; i < ready_runs; i += 1) {
    for (const side of sides) {
      (side.times.start ??= []).push(await open_ready(side.page, i ? `${side.server.origin}/index.html#/today` : side.url));
    }
  }
  for (const side of sides) await switch_to(side.page, 'help');
  for (const [key] of VIEWS) {
    const [id, mode] = key.split(':');
    for (const side of sides) if (id === 'calendar') await set_calendar_mode(side.page, mode || 'month');
    for (let i = 0; i < RUNS; i += 1) {
      for (const side of sides) {
        (side.times[key] ??= []).push(await switch_to(side.page, id));
        await switch_to(side.page, 'help');
      }
    }
  }
  for (const side of sides) await set_calendar_mode(side.page, 'month');
} finally {
  for (const side of sides) await close_study(side);
}

const [small, large] = sides.map((side) => side.times);
const pad = (text, n) => String(text).padEnd(n);
const num = (v) => (Number.isFinite(v) ? `${Math.round(v)}` : '—');
console.log(`First paint after a view switch, headless Chromium 1440x900, median of ${RUNS} (ms);`);
console.log('ratio: the median of the large study\'s figure over the small one\'s, switch by switch\n');
console.log(`${pad('view', 18)}${pad(STUDIES[0].name, 12)}${pad(STUDIES[1].name, 14)}ratio`);
const rows = [['start', 'start to ready'], ...VIEWS];
for (const [key, label] of rows) {
  const ratios = large[key].map((v, i) => v / small[key][i]).filter(Number.isFinite);
  const ratio = ratios.length ? median(ratios).toFixed(2) : '—';
  console.log(`${pad(label, 18)}${pad(num(median(small[key])), 12)}${pad(num(median(large[key])), 14)}${ratio}`);
}
console.log(`\nlarge study: ${STUDIES[1].topics} topics, ${STUDIES[1].sessions} sessions, ${STUDIES[1].cards} cards, ${STUDIES[1].exams} exams`);
