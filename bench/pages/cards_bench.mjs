// Card benchmark: the Flashcards view with 100 cards and with 10,000, side by side, in headless
// Chromium against `quillet serve`:
//   - first paint of the view after a switch from Help (as pages_bench.mjs measures it);
//   - a search: from the typed text to the redrawn lists, less the pause the search field waits
//     for typing to stop (SEARCH_PAUSE_MS, the same for both studies);
//   - one review step: from the grade key to the next card drawn (its answer hidden), the grade
//     stored by the backend in between.
//
//   bash bench/pages_bench.sh build cards
//   QUILLET_BENCH_RUNS=9 bash bench/pages_bench.sh build cards
//
// Figures are medians, in milliseconds; the two studies are measured in turn, pair by pair, and
// each ratio is the median of those pairs' ratios (its lowest and highest in brackets).
import { median, switch_to, serve_study, launch_browser } from './measure.mjs';

const RUNS = Number(process.env.QUILLET_BENCH_RUNS) || 5;
const SEARCH_PAUSE_MS = 200;
const STUDIES = [
  { name: '100 cards', topics: 40, sessions: 400, cards: 100, exams: 3 },
  { name: '10,000 cards', topics: 40, sessions: 400, cards: 10000, exams: 3 },
];

// Types `text` into the search field at once and answers the milliseconds until the lists are
// drawn again (a new card section replaces the old) and a frame has passed.
async function search(page, text) {
  return page.evaluate(async (q) => {
    const before = document.querySelector('#view .card-section');
    const input = /** @type {HTMLInputElement} */ (document.querySelector('.card-toolbar input[type=search]'));
    const redrawn = new Promise((resolve) => {
      const watch = new MutationObserver(() => {
        const now = document.querySelector('#view .card-section');
        if (now && now !== before) {
          watch.disconnect();
          resolve();
        }
      });
      watch.observe(document.getElementById('view'), { childList: true, subtree: true });
    });
    const t0 = performance.now();
    input.value = q;
    input.dispatchEvent(new Event('input', { bubbles: true }));
    await redrawn;
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    return performance.now() - t0;
  }, text);
}

// One review step: the answer is shown, then the "good" key; answers the milliseconds from the
// key to the next card's question drawn.
async function review_step(page) {
  await page.keyboard.press(' ');
  await page.waitForSelector('#view .review-answer');
  return page.evaluate(async () => {
    const before = document.getElementById('review-position')?.textContent;
    const next = new Promise((resolve) => {
      const watch = new MutationObserver(() => {
        const position = document.getElementById('review-position');
        if (position && position.textContent !== before && !document.querySelector('#view .review-answer')) {
          watch.disconnect();
          resolve();
        }
      });
      watch.observe(document.getElementById('view'), { childList: true, subtree: true, characterData: true });
    });
    const t0 = performance.now();
    document.dispatchEvent(new KeyboardEvent('keydown', { key: '3', bubbles: true }));
    await next;
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    return performance.now() - t0;
  });
}

// Both studies are open at once and measured in turn, step by step, so that the machine's load
// changes reach both alike; each ratio is the median of those pairs' ratios.
async function open_study(study) {
  const server = await serve_study(study, { new_cards_per_day: null });
  const browser = await launch_browser();
  const page = await (await browser.newContext({ viewport: { width: 1440, height: 900 } })).newPage();
  await page.goto(server.url);
  await page.waitForFunction(() => document.body.dataset.state === 'ready', null, { timeout: 120000 });
  await switch_to(page, 'help');
  return { server, browser, page, figures: { view: [], search: [], step: [] } };
}

const sides = [];
for (const study of STUDIES) sides.push(await open_study(study));
try {
  for (let i = 0; i < RUNS; i += 1) {
    for (const side of sides) {
      side.figures.view.push(await switch_to(side.page, 'flashcards'));
      await switch_to(side.page, 'help');
    }
  }
  for (const side of sides) await switch_to(side.page, 'flashcards');
  const words = ['Enzymes', 'Quantum', 'Bayesian', 'Plate', 'Graph', 'Ethics', 'Market', 'Romantic', 'Linear'];
  for (let i = 0; i < RUNS; i += 1) {
    for (const side of sides) {
      side.figures.search.push((await search(side.page, words[i % words.length])) - SEARCH_PAUSE_MS);
      await search(side.page, '');
    }
  }
  for (const side of sides) {
    await side.page.getByRole('button', { name: /^Review \d+ due$/ }).click();
    await side.page.waitForSelector('#view .review-panel');
  }
  for (let i = 0; i < RUNS; i += 1) for (const side of sides) side.figures.step.push(await review_step(side.page));
} finally {
  for (const side of sides) {
    await side.browser.close();
    await side.server.stop();
  }
}

const [small, large] = sides.map((side) => side.figures);
const pad = (text, n) => String(text).padEnd(n);
console.log(`Flashcards view, headless Chromium 1440x900, median of ${RUNS} (ms);`);
console.log('ratio: the median of the large study\'s figure over the small one\'s, pair by pair\n');
console.log(`${pad('', 34)}${pad(STUDIES[0].name, 12)}${pad(STUDIES[1].name, 14)}ratio`);
for (const [key, label] of [['view', 'first paint after a switch'], ['search', `search (less its ${SEARCH_PAUSE_MS} ms pause)`], ['step', 'review step (grade to next card)']]) {
  const ratios = large[key].map((v, i) => v / small[key][i]);
  const spread = `${Math.min(...ratios).toFixed(2)}–${Math.max(...ratios).toFixed(2)}`;
  console.log(`${pad(label, 34)}${pad(Math.round(median(small[key])), 12)}${pad(Math.round(median(large[key])), 14)}${median(ratios).toFixed(2)} (${spread})`);
}
