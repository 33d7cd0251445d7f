// The real window's first paint per view after a switch (bench/window_views.sh, which starts the
// private Xvfb and assembles the probed pages): for a small and a large study, `quillet` opens
// its window on bench.html?views=N, where the probe (bench/pages/window_probe.mjs) waits for the
// shell to be ready and times N switches to each view from the Help view with the Chromium
// benchmark's own measure (bench/pages/switch.mjs), then closes the window. The studies are the
// page benchmark's (bench/pages/study.mjs), imported through `quillet serve` beforehand. The
// window is opened ROUNDS times on each study in turn (small, large, small, ...), so that a
// change of the machine's load reaches both alike; each view's figure is the median of all its
// switches.
import { spawn } from 'node:child_process';
import { rm } from 'node:fs/promises';
import path from 'node:path';
import { median, serve_study } from './measure.mjs';
import { VIEWS } from './switch.mjs';

const RUNS = Number(process.env.QUILLET_BENCH_RUNS) || 3;
const ROUNDS = Number(process.env.QUILLET_BENCH_ROUNDS) || 3;
const STUDIES = [
  { name: '40 topics', topics: 40, sessions: 400, cards: 60, exams: 3 },
  { name: '2,000 topics', topics: 2000, sessions: 20000, cards: 1500, exams: 8 },
];
const REPORT = 'quillet-views ';

// A data folder holding the study, left by a server that is gone.
async function study_folder(study) {
  const server = await serve_study(study);
  await server.kill();  // stop() would remove the folder; the import is committed
  return server.appdata;
}

// Opens the window on the folder and answers the probe's times ({view: [ms, ...]}).
function window_times(appdata) {
  return new Promise((resolve, reject) => {
    const child = spawn(process.env.QUILLET_BIN, [], {
      env: { ...process.env, APPDATA: appdata, XDG_CONFIG_HOME: path.join(appdata, 'config'), QUILLET_CONSOLE: '1',
        QUILLET_PAGE: `/bench.html?views=${RUNS}` },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let out = '';
    const take = (chunk) => { out += chunk; };
    child.stdout.on('data', take);
    child.stderr.on('data', take);
    const timer = setTimeout(() => child.kill('SIGTERM'), 600000);
    child.on('exit', (code) => {
      clearTimeout(timer);
      const line = out.split('\n').find((l) => l.includes(REPORT));
      if (line) resolve(JSON.parse(line.slice(line.indexOf(REPORT) + REPORT.length)));
      else reject(new Error(`the window ended (${code}) without the probe's report:\n${out}`));
    });
  });
}

const folders = [];
const times = STUDIES.map(() => ({}));
try {
  for (const study of STUDIES) folders.push(await study_folder(study));
  for (let round = 0; round < ROUNDS; round += 1) {
    for (const [i, folder] of folders.entries()) {
      for (const [view, ms] of Object.entries(await window_times(folder))) (times[i][view] ??= []).push(...ms);
    }
  }
} finally {
  for (const folder of folders) await rm(folder, { recursive: true, force: true });
}

const pad = (text, n) => String(text).padEnd(n);
console.log(`First paint after a view switch in the real window (WebKitGTK, 1440x900, Xvfb), median of ${ROUNDS} windows × ${RUNS} switches (ms)\n`);
console.log(`${pad('view', 18)}${pad(STUDIES[0].name, 12)}${pad(STUDIES[1].name, 14)}large: min–max`);
for (const [key, label] of VIEWS) {
  const [small, large] = times.map((t) => t[key]);
  console.log(`${pad(label, 18)}${pad(Math.round(median(small)), 12)}${pad(Math.round(median(large)), 14)}` +
    `${Math.round(Math.min(...large))}–${Math.round(Math.max(...large))}`);
}
console.log(`\nlarge study: ${STUDIES[1].topics} topics, ${STUDIES[1].sessions} sessions, ${STUDIES[1].cards} cards, ${STUDIES[1].exams} exams`);
