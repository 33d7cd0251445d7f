// What the page benchmarks share: a program serving a generated study, headless Chromium, the
// median, and a view switch timed to its first frame after the view has drawn everything it
// shows (the shell's "quillet:view-drawn" event, then one frame).
import { startQuillet, callApi } from '../../tests/e2e/support.mjs';
import { study_document } from './study.mjs';
import { time_switch } from './switch.mjs';

// playwright-core as the page tests install it (tests/e2e/package-lock.json).
const { chromium } = await import(new URL('../../tests/e2e/node_modules/playwright-core/index.mjs', import.meta.url).href);

// `quillet serve` on a new folder holding `study` (bench/pages/study.mjs), past its tutorial, with
// `settings` applied when given.
export async function serve_study(study, settings = null) {
  const server = await startQuillet({ timeoutMs: 120000 });
  const result = await callApi(server, 'import_data', study_document(study));
  if (!result.success) {
    await server.stop();
    throw new Error(`import failed: ${JSON.stringify(result)}`);
  }
  await callApi(server, 'mark_tutorial_done');
  if (settings) await callApi(server, 'update_settings', settings);
  return server;
}

export function launch_browser() {
  return chromium.launch({
    executablePath: process.env.QUILLET_CHROMIUM || '/usr/bin/chromium',
    args: process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [],
  });
}

export const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

// Switches to the view and answers the milliseconds to its first frame after drawing.
export async function switch_to(page, id) {
  return page.evaluate(time_switch, id);
}
