// Shared pieces of the browser end-to-end tests: a `quillet serve` of our own with a fresh
// data folder, Debian's Chromium driven by playwright-core, and the artifacts folder.
//
//   const server = await startQuillet();            // t.after(() => server.stop())
//   const { browser, page, foreign } = await openPage(server);
//   await page.goto(server.url);                     // the address with the token
//
// Every request a page makes to anything but our server is refused and listed in `foreign`,
// so a test can check that the pages need no network.
import { spawn } from 'node:child_process';
import { mkdtemp, mkdir, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

const ADDRESS = /http:\/\/127\.0\.0\.1:(\d+)\/index\.html#token=([0-9a-f]+)/;

// The build's version (tests/e2e/run.sh reads it from the generated version header).
export const VERSION = process.env.QUILLET_VERSION;

export function quilletPath() {
  const bin = process.env.QUILLET_BIN;
  if (!bin) throw new Error('QUILLET_BIN is not set; run the tests through tests/e2e/run.sh');
  return bin;
}

export async function artifactsDir() {
  const dir = process.env.QUILLET_ARTIFACTS || path.join(path.dirname(quilletPath()), 'artifacts');
  await mkdir(dir, { recursive: true });
  return dir;
}

// The update check at start-up never leaves the machine in a test: every update host is sent to
// a closed loopback port, so the check answers "offline" at once (a test may point it elsewhere).
const OFFLINE_UPDATES = ['www.quillet.app', 'quillet.app', 'downloads.quillet.app', 'github.com', 'api.github.com',
  'objects.githubusercontent.com', 'github-releases.githubusercontent.com'].map((h) => `${h}:443:127.0.0.1:9`).join(',');

// Starts `quillet serve --port 0` (or the port given) on a new data folder (or the one given),
// with extra environment entries, and waits for the address it prints.
export async function startQuillet({ timeoutMs = 60000, env = {}, port = 0, appdata: folder = null } = {}) {
  const appdata = folder || await mkdtemp(path.join(tmpdir(), 'quillet-e2e-'));
  const child = spawn(quilletPath(), ['serve', '--port', String(port)], {
    env: { ...process.env, APPDATA: appdata, XDG_CONFIG_HOME: path.join(appdata, 'config'), XDG_CACHE_HOME: path.join(appdata, 'cache'),
      QUILLET_UPDATE_RESOLVE: OFFLINE_UPDATES, ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let out = '';
  let err = '';
  child.stderr.on('data', (chunk) => { err += chunk; });
  const address = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no address after ${timeoutMs} ms; stderr: ${err}`)), timeoutMs);
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const match = ADDRESS.exec(out);
      if (match) {
        clearTimeout(timer);
        resolve({ url: match[0], port: Number(match[1]), token: match[2] });
      }
    });
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`quillet serve ended with ${code}; stderr: ${err}`));
    });
  });
  child.removeAllListeners('exit');
  const origin = `http://127.0.0.1:${address.port}`;
  return {
    ...address,
    origin,
    appdata,
    stderr: () => err,
    // Ends the program at once, as a crash would; stop() afterwards only tidies up.
    async kill() {
      if (child.exitCode === null && child.signalCode === null) {
        const ended = new Promise((resolve) => child.once('exit', resolve));
        child.kill('SIGKILL');
        await ended;
      }
    },
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        const ended = new Promise((resolve) => child.once('exit', resolve));
        child.kill('SIGTERM');
        await ended;
      }
      await rm(appdata, { recursive: true, force: true });
    },
  };
}

// Launches Chromium and opens one page whose requests may reach `server` only.
export async function openPage(server, { width = 1440, height = 900 } = {}) {
  const executablePath = process.env.QUILLET_CHROMIUM || '/usr/bin/chromium';
  const args = process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [];
  const browser = await chromium.launch({ executablePath, args });
  const context = await browser.newContext({ viewport: { width, height } });
  const foreign = [];
  await context.route('**/*', (route) => {
    const url = route.request().url();
    if (url.startsWith(server.origin + '/')) return route.continue();
    foreign.push(url);
    return route.abort();
  });
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(String(error)));
  return { browser, context, page, foreign, problems };
}

export async function screenshot(page, name) {
  const file = path.join(await artifactsDir(), name);
  await page.screenshot({ path: file, fullPage: true });
  return file;
}

// Local calendar date `offset` days from today, as the pages and the backend take it.
export function localDay(offset = 0) {
  const d = new Date();
  d.setDate(d.getDate() + offset);
  const pad = (n) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

// Calls an operation the way browser mode does (to set up data and to check results).
export async function callApi(server, name, ...args) {
  const response = await fetch(`${server.origin}/api/${name}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-Quillet-Token': server.token },
    body: JSON.stringify(args),
  });
  const body = await response.json();
  if (!response.ok) throw new Error(`${name}: ${body.error ?? response.status}`);
  return body;
}
