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
import { startQuillet, callApi } from '../../tests/e2e/support.mjs';
import { study_document } from './study.mjs';

// playwright-core as the page tests install it (tests/e2e/package-lock.json).
const { chromium } = await import(new URL('../../tests/e2e/node_modules/playwright-core/index.mjs', import.meta.url).href);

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

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

// Switches to the view and answers the milliseconds to its first frame after drawing.
async function switch_to(page, id) {
  return page.evaluate(async (view) => {
    const drawn = new Promise((resolve) => {
      const on = (event) => {
        if (event.detail !== view) return;
        window.removeEventListener('quillet:view-drawn', on);
        resolve();
      };
      window.addEventListener('quillet:view-drawn', on);
    });
    const t0 = performance.now();
    location.hash = `#/${view}`;
    await drawn;
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    return performance.now() - t0;
  }, id);
}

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
  const server = await startQuillet({ timeoutMs: 120000 });
  try {
    const result = await callApi(server, 'import_data', study_document(study));
    if (!result.success) throw new Error(`import failed: ${JSON.stringify(result)}`);
    await callApi(server, 'mark_tutorial_done');
    const browser = await chromium.launch({
      executablePath: process.env.QUILLET_CHROMIUM || '/usr/bin/chromium',
      args: process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [],
    });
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
