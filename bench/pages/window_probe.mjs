// The window benchmarks' probe (bench/window_ready.sh, bench/pages/window_views.mjs): a module
// added to a copy of the pages as bench.html (index.html with this module after the shell's), in
// the real window and in its floor alike. It changes nothing in the shell; it watches it.
//
// When the shell marks itself ready (body data-state "ready", the mark "quillet:ready") it
// prints "quillet-ready " and {"ready_ms": the mark's time} on the console. With
// ?views=N in the address it then times N switches to each view from the Help view, as the
// Chromium benchmark does (bench/pages/switch.mjs), prints "quillet-views " and the times
// ({view: [ms, ...]}), and closes the window.
import { time_switch, VIEWS } from './switch.mjs';

function ready() {
  return new Promise((resolve) => {
    if (document.body.dataset.state === 'ready') return resolve(undefined);
    const watch = new MutationObserver(() => {
      if (document.body.dataset.state !== 'ready') return;
      watch.disconnect();
      resolve(undefined);
    });
    watch.observe(document.body, { attributes: true, attributeFilter: ['data-state'] });
  });
}

const frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));

async function until(test) {
  while (!test()) await frame();
}

// The calendar's month or week mode, chosen with its own buttons.
async function set_calendar_mode(mode) {
  await time_switch('calendar');
  const label = mode === 'week' ? 'Week' : 'Month';
  const button = [...document.querySelectorAll('.segmented[aria-label="Calendar view"] .segment')]
    .find((b) => b.textContent.trim() === label);
  /** @type {HTMLElement} */ (button).click();
  await until(() => document.querySelector(`.calendar-body.mode-${mode}`));
  await time_switch('help');
}

async function time_views(runs) {
  const times = {};
  await time_switch('help');
  for (const [key] of VIEWS) {
    const [id, mode] = key.split(':');
    if (id === 'calendar') await set_calendar_mode(mode || 'month');
    times[key] = [];
    for (let i = 0; i < runs; i += 1) {
      times[key].push(await time_switch(id));
      await time_switch('help');
    }
  }
  await set_calendar_mode('month');
  return times;
}

await ready();
console.log('quillet-ready ' + JSON.stringify({ ready_ms: performance.getEntriesByName('quillet:ready')[0]?.startTime ?? null }));
const runs = Number(new URLSearchParams(location.search).get('views')) || 0;
if (runs > 0) {
  console.log('quillet-views ' + JSON.stringify(await time_views(runs)));
  await /** @type {any} */ (window).quillet.call('close_window');
}
