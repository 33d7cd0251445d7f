// A scripted check of the path from the page to the backend, opened as index.html?selftest=1
// by the window tests and the start-up benchmark. It reads and fails on purpose but writes
// nothing. The report goes to the console as one line: "quillet-selftest " + JSON.
// Then it waits until the setting `selftest_release` is true (set from outside, so the test
// can photograph the window first) and closes the window.
import { call, mode, firstAnswerAt } from './transport.js';

const REPORT_PREFIX = 'quillet-selftest ';
const RELEASE_POLL_MS = 200;
const RELEASE_GIVE_UP_MS = 120000;

async function outcome(promise) {
  try {
    return { resolved: true, value: await promise };
  } catch (failure) {
    return { resolved: false, message: failure instanceof Error ? failure.message : String(failure) };
  }
}

function selectionOf(element) {
  const style = getComputedStyle(element);
  return style.userSelect || style.webkitUserSelect;
}

async function check() {
  const input = document.createElement('input');
  document.body.appendChild(input);
  /** @type {Record<string, any>} */
  const report = {
    mode,
    origin: location.origin,
    first_answer_at: firstAnswerAt(),
    version: await outcome(call('get_version')),
    bad_argument: await outcome(call('update_settings', 'not a map')),
    unknown_operation: await outcome(call('no_such_operation')),
    concurrent: await outcome(Promise.all([1, 2, 3, 4, 5, 6].map(() => call('get_settings')))),
    selection: { body: selectionOf(document.body), input: selectionOf(input) },
    bridge_replaceable: (() => {
      try { window.quillet = null; } catch (_) { /* strict refusal */ }
      return window.quillet === null;
    })(),
  };
  input.remove();
  const settings = await outcome(call('get_settings'));
  report.probe = settings.resolved ? settings.value.selftest_probe : null;
  report.concurrent = { resolved: report.concurrent.resolved, count: report.concurrent.value?.length ?? 0,
                        all_maps: (report.concurrent.value ?? []).every((s) => s && typeof s === 'object') };
  report.script_ran = typeof window.__quillet_probe_ran !== 'undefined';
  return report;
}

// Waits until the setting `selftest_release` is `value`, or gives up.
/** @param {boolean | number} [value] */
async function released(value = true) {
  const started = Date.now();
  while (Date.now() - started < RELEASE_GIVE_UP_MS) {
    const settings = await outcome(call('get_settings'));
    if (settings.resolved && settings.value.selftest_release === value) return;
    await new Promise((resolve) => setTimeout(resolve, RELEASE_POLL_MS));
  }
}

export async function runSelfCheck() {
  let report;
  try {
    report = await check();
  } catch (failure) {
    report = { error: String(failure) };
  }
  // Report once the page has been painted, so a photograph taken on the report shows it.
  await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  console.log(REPORT_PREFIX + JSON.stringify(report));
  await released();
  await call('close_window');
}

// index.html?selftest=export: hands two exports to the window one after the other, as the Data
// view does. Each is reported as "quillet-selftest-export " + JSON ({ round, name }) and then
// waits until `selftest_release` equals its round, set from outside once the save dialog has
// been answered; then the window closes.
export async function runExportCheck() {
  const { save_file } = await import('./views/data.js');
  for (const round of [1, 2]) {
    const file = await call('export_file');
    save_file(file.name, file.text);
    console.log('quillet-selftest-export ' + JSON.stringify({ round, name: file.name }));
    await released(round);
  }
  await call('close_window');
}

// index.html?selftest=close: the window's close button reaches the page, which answers that it
// asks the user first, as a page with unsaved changes does. Each close request is counted in
// the setting `selftest_close_asked`; the window closes (as when the user agrees) once
// `selftest_release` is true.
export async function runCloseCheck() {
  let asked = 0;
  /** @type {any} */ (window).quillet_close_request = () => {
    asked += 1;
    call('update_settings', { selftest_close_asked: asked }).catch(() => {});
    if (asked === 1) released().then(() => call('close_window'));
    return true;
  };
  console.log(REPORT_PREFIX + JSON.stringify({ close_hook: true }));
}
