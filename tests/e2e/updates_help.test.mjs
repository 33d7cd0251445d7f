// Updates and Help in the pages: the quiet banner of the check at start-up, the Updates section
// of Settings (newer version with notes, verified download with its progress, skip, offline,
// newest) against a real HTTPS server on loopback with a test certificate authority, and the
// Help view's version and support link. Links go to a stand-in xdg-open that records them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdtemp, readFile, rm, writeFile, chmod, mkdir } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { VERSION, openPage, screenshot, startQuillet } from './support.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const HOSTS = ['www.quillet.app', 'quillet.app', 'downloads.quillet.app', 'github.com', 'api.github.com',
  'objects.githubusercontent.com', 'github-releases.githubusercontent.com'];

function openssl(...args) {
  execFileSync('openssl', args, { stdio: 'pipe' });
}

// A test authority and a server certificate for every host the updater knows.
async function makePki(dir) {
  const p = (name) => path.join(dir, name);
  openssl('req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes', '-keyout', p('ca.key'),
    '-out', p('ca.pem'), '-days', '2', '-subj', '/CN=page test authority');
  openssl('req', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes', '-keyout', p('server.key'),
    '-out', p('server.csr'), '-subj', '/CN=page test server');
  await writeFile(p('ext.cnf'), `subjectAltName=${HOSTS.map((h) => `DNS:${h}`).join(',')}\nextendedKeyUsage=serverAuth\n`);
  openssl('x509', '-req', '-in', p('server.csr'), '-CA', p('ca.pem'), '-CAkey', p('ca.key'), '-CAcreateserial',
    '-out', p('server.pem'), '-days', '2', '-extfile', p('ext.cnf'));
}

async function startHttps(dir) {
  const routes = path.join(dir, 'routes.json');
  await writeFile(routes, '{}');
  const child = spawn('python3', [path.join(here, '..', 'updater', 'https_server.py'), '--cert', path.join(dir, 'server.pem'),
    '--key', path.join(dir, 'server.key'), '--routes', routes, '--log', path.join(dir, 'requests.log')], { stdio: ['ignore', 'pipe', 'pipe'] });
  const port = await new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const m = /listening (\d+)/.exec(out);
      if (m) resolve(Number(m[1]));
    });
    child.on('exit', (code) => reject(new Error(`the HTTPS server ended with ${code}`)));
  });
  child.removeAllListeners('exit');
  return {
    port,
    async routes(map) { await writeFile(routes, JSON.stringify(map)); },
    stop() { child.kill('SIGKILL'); },
  };
}

function manifest(version, file, digest) {
  return {
    '/updates.json': { body: JSON.stringify({
      version, notes: 'Calendar export.\nFaster planning.',
      assets: { [`quillet-${version}-Linux.tar.gz`]: { url: 'https://downloads.quillet.app/dl/quillet-1.4.0-Linux.tar.gz', sha256: digest } },
    }) },
    '/dl/quillet-1.4.0-Linux.tar.gz': { file },
  };
}

async function api(server, name, ...args) {
  const response = await fetch(`${server.origin}/api/${name}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-Quillet-Token': server.token },
    body: JSON.stringify(args),
  });
  return response.json();
}

async function opened(record) {
  return existsSync(record) ? (await readFile(record, 'utf8')).split('\n').filter(Boolean) : [];
}

test('updates: banner at start-up, check, verified download, skip, offline and newest; help with the support link', async (t) => {
  const dir = await mkdtemp(path.join(tmpdir(), 'quillet-e2e-updates-'));
  t.after(() => rm(dir, { recursive: true, force: true }));
  await makePki(dir);
  const https = await startHttps(dir);
  t.after(() => https.stop());

  const payload = path.join(dir, 'payload.tar.gz');
  await writeFile(payload, Buffer.alloc(3 * 65536 + 17, 7));
  const digest = createHash('sha256').update(await readFile(payload)).digest('hex');
  await https.routes(manifest('1.4.0', payload, digest));

  // xdg-open stand-in: one line per call with its single argument.
  const bin = path.join(dir, 'bin');
  const record = path.join(dir, 'opened.txt');
  await mkdir(bin);
  await writeFile(path.join(bin, 'xdg-open'), `#!/bin/sh\n[ "$#" -eq 1 ] && printf '%s\\n' "$1" >> '${record}'\n`);
  await chmod(path.join(bin, 'xdg-open'), 0o755);

  const cache = path.join(dir, 'cache');
  const server = await startQuillet({ env: {
    QUILLET_UPDATE_RESOLVE: HOSTS.map((h) => `${h}:443:127.0.0.1:${https.port}`).join(','),
    QUILLET_UPDATE_CA: path.join(dir, 'ca.pem'),
    XDG_CACHE_HOME: cache,
    PATH: `${bin}:${process.env.PATH}`,
    DBUS_SESSION_BUS_ADDRESS: `unix:path=${path.join(dir, 'no-bus')}`, // no file manager: the folder is opened
  } });
  t.after(() => server.stop());
  await api(server, 'mark_tutorial_done');
  const { browser, page, problems } = await openPage(server);
  t.after(() => browser.close());

  await page.goto(server.url);
  const banner = page.locator('#update-banner');
  await banner.getByText('Quillet 1.4.0 is available.').waitFor();
  assert.match((await api(server, 'get_settings')).update_last_check, /^\d{4}-\d\d-\d\dT/);

  await banner.getByRole('link', { name: 'See the update in Settings' }).click();
  await page.getByRole('heading', { name: 'Updates' }).waitFor();
  const section = page.locator('.update-section');
  await section.getByRole('button', { name: 'Check for updates' }).click();
  await section.getByText('Version 1.4.0 is available.').waitFor();
  await section.getByText('Faster planning.').waitFor();
  await section.getByRole('button', { name: 'Download' }).click();
  await section.getByText('Downloaded and verified.').waitFor();
  const saved = path.join(cache, 'Quillet-update', 'quillet-1.4.0-Linux.tar.gz');
  assert.equal(await section.locator('.update-path').textContent(), saved);
  assert.equal(createHash('sha256').update(await readFile(saved)).digest('hex'), digest);
  await screenshot(page, 'settings-update-downloaded.png');
  for (let i = 0; i < 50 && !(await opened(record)).includes(path.dirname(saved)); i++) await page.waitForTimeout(100);
  assert.ok((await opened(record)).includes(path.dirname(saved)), 'the folder of the verified file is opened');

  await section.getByRole('button', { name: 'Skip this version' }).click();
  await page.getByText('Version 1.4.0 will not be announced at start-up.').waitFor();
  assert.equal((await api(server, 'get_settings')).update_skipped, '1.4.0');

  // A file whose digest does not match is discarded and said so.
  await https.routes(manifest('1.4.0', payload, 'f'.repeat(64)));
  await section.getByRole('button', { name: 'Check for updates' }).click();
  await section.getByText('You chose to skip this version').waitFor();
  await section.getByRole('button', { name: 'Download' }).click();
  await section.getByText(/checksum mismatch/).waitFor();

  await https.routes({});
  await section.getByRole('button', { name: 'Check for updates' }).click();
  await section.getByText('Quillet could not reach the update server.').waitFor();
  await section.getByText(`Reason: http_error. You have version ${VERSION}.`).waitFor();

  await https.routes(manifest(VERSION, payload, digest));
  await section.getByRole('button', { name: 'Check for updates' }).click();
  await section.getByText(`You have the newest version (${VERSION}).`).waitFor();

  await page.locator('.nav-item[data-view="help"]').click();
  await page.getByRole('heading', { name: 'Help', level: 1 }).waitFor();
  assert.equal(await page.locator('.help-version').textContent(), VERSION);
  await page.getByRole('link', { name: 'support@quillet.app' }).click();
  for (let i = 0; i < 50 && !(await opened(record)).some((l) => l.startsWith('mailto:')); i++) await page.waitForTimeout(100);
  assert.ok((await opened(record)).includes(`mailto:support@quillet.app?subject=Quillet%20${VERSION}`), await readFile(record, 'utf8'));
  await screenshot(page, 'help.png');
  assert.deepEqual(problems, []);
});

// The stand-in notification server (built beside the program) on a private session bus.
async function startBus() {
  const helper = path.join(path.dirname(process.env.QUILLET_BIN), 'tests', 'quillet_fake_desktop_bus');
  const child = spawn('dbus-run-session', ['--', helper], { stdio: ['ignore', 'pipe', 'pipe'], detached: true });
  let out = '';
  child.stdout.on('data', (chunk) => { out += chunk; });
  for (let i = 0; i < 300 && !out.includes('ready\n'); i++) await new Promise((r) => setTimeout(r, 100));
  const address = /^bus (.+)$/m.exec(out)?.[1];
  assert.ok(address && out.includes('ready\n'), `no private bus: ${out}`);
  return {
    address,
    notifications: () => out.split('\n').filter((l) => l.includes('"method":"Notify"')).map((l) => JSON.parse(l)),
    // The bus daemon and the stand-in run in a process group of their own; end all of it.
    stop() {
      try { process.kill(-child.pid, 'SIGKILL'); } catch { /* already gone */ }
      child.stdout.destroy();
      child.stderr.destroy();
    },
  };
}

test('sessions missed while away are caught up and a desktop notification says how many', async (t) => {
  const bus = await startBus();
  t.after(() => bus.stop());
  const server = await startQuillet({ env: { DBUS_SESSION_BUS_ADDRESS: bus.address } });
  t.after(() => server.stop());
  await api(server, 'mark_tutorial_done');
  // A topic added six days ago: its first review is in the past now.
  const past = new Date(Date.now() - 6 * 86400000);
  const day = `${past.getFullYear()}-${String(past.getMonth() + 1).padStart(2, '0')}-${String(past.getDate()).padStart(2, '0')}`;
  execFileSync('faketime', [`${day} 09:00:00`, process.env.QUILLET_BIN, 'call', 'add_topic',
    JSON.stringify({ name: 'Cells', subject: 'Biology', priority: 2 })],
  { env: { ...process.env, APPDATA: server.appdata, XDG_CONFIG_HOME: path.join(server.appdata, 'config') }, stdio: 'pipe' });

  const { browser, page, problems } = await openPage(server);
  t.after(() => browser.close());
  await page.goto(server.url);
  const caught = page.locator('.notice', { hasText: /1 missed session was caught up/ });
  await caught.waitFor();
  // The notice names the session's new day.
  assert.match(await caught.locator('.notice-details').textContent(), /^Cells → (Mon|Tue|Wed|Thu|Fri|Sat|Sun) \d{1,2} [A-Z][a-z]{2}$/);
  for (let i = 0; i < 100 && bus.notifications().length === 0; i++) await page.waitForTimeout(100);
  const [sent] = bus.notifications();
  assert.ok(sent, 'a notification reached the bus');
  assert.equal(sent.app, 'Quillet');
  assert.equal(sent.summary, 'Quillet caught up');
  assert.equal(sent.body, '1 missed session was moved to new days while you were away.');
  assert.deepEqual(problems, []);
});
