// The real servers the calendar page tests talk to: Radicale (a CalDAV server) on a free loopback
// port with one htpasswd user, and gnome-keyring's Secret Service on a private session bus.
//
//   const radicale = await startRadicale(folder, 'student', 'pw');   // radicale.url, radicale.stop()
//   const keyring = await startKeyring(folder);                       // keyring.address, keyring.stop()
import { spawn, execFile } from 'node:child_process';
import { mkdir, readFile, writeFile, open } from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';

const run = promisify(execFile);
const pause = (ms) => new Promise((resolve) => { setTimeout(resolve, ms); });

function stopper(child) {
  return async () => {
    if (child.exitCode !== null || child.signalCode !== null) return;
    const ended = new Promise((resolve) => child.once('exit', resolve));
    child.kill('SIGTERM');
    await ended;
  };
}

export async function startRadicale(folder, user, password) {
  await mkdir(folder, { recursive: true });
  const users = path.join(folder, 'users');
  await run('htpasswd', ['-c', '-m', '-b', users, user, password]);
  const config = path.join(folder, 'config');
  await writeFile(config, `[server]\nhosts = 127.0.0.1:0\n[auth]\ntype = htpasswd\nhtpasswd_filename = ${users}\n`
    + `htpasswd_encryption = md5\n[storage]\nfilesystem_folder = ${path.join(folder, 'collections')}\n`
    + '[rights]\ntype = owner_only\n[web]\ntype = none\n[logging]\nlevel = info\nmask_passwords = True\n');
  // Its log goes to a file: a pipe nobody reads would fill and stop the server.
  const logFile = path.join(folder, 'log');
  const log = await open(logFile, 'w');
  const child = spawn('radicale', ['--config', config], { stdio: ['ignore', 'ignore', log.fd] });
  await log.close();
  for (let tries = 0; tries < 300; tries++) {
    const text = await readFile(logFile, 'utf8');
    const match = /Listening on '?\[?127\.0\.0\.1\]?:(\d+)/.exec(text);
    if (match && text.includes('server ready')) {
      return { url: `http://127.0.0.1:${match[1]}/`, folder, stop: stopper(child) };
    }
    if (child.exitCode !== null) break;
    await pause(100);
  }
  await stopper(child)();
  throw new Error(`Radicale did not start: ${await readFile(logFile, 'utf8')}`);
}

export async function startKeyring(folder) {
  await mkdir(path.join(folder, 'data'), { recursive: true });
  await mkdir(path.join(folder, 'run'), { recursive: true, mode: 0o700 });
  const bus = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'inherit'] });
  const address = await new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error('no private session bus')), 30000);
    bus.stdout.on('data', (chunk) => {
      out += chunk;
      const line = out.split('\n').find((l) => l.startsWith('unix:'));
      if (line && out.includes('\n')) {
        clearTimeout(timer);
        resolve(line.trim());
      }
    });
  });
  const env = {
    ...process.env, DBUS_SESSION_BUS_ADDRESS: address, XDG_DATA_HOME: path.join(folder, 'data'),
    XDG_RUNTIME_DIR: path.join(folder, 'run'), HOME: folder, KEYRING_PASSWORD: 'keyring-test-password',
  };
  // The keyring's password comes on standard input; --unlock makes the login keyring with it.
  const keyring = spawn('sh', ['-c', 'printf %s "$KEYRING_PASSWORD" | exec gnome-keyring-daemon --foreground --components=secrets --unlock'],
    { env, stdio: ['ignore', 'ignore', 'ignore'] });
  const stop = async () => {
    await stopper(keyring)();
    await stopper(bus)();
  };
  for (let tries = 0; tries < 300; tries++) {
    try {
      const { stdout } = await run('dbus-send', ['--session', '--print-reply', '--dest=org.freedesktop.DBus', '/org/freedesktop/DBus',
        'org.freedesktop.DBus.NameHasOwner', 'string:org.freedesktop.secrets'], { env });
      if (stdout.includes('boolean true')) {
        return {
          address, stop,
          // The password kept for the server and user, as secret-tool finds it ('' when none).
          async lookup(server, username) {
            try {
              return (await run('secret-tool', ['lookup', 'server', server, 'username', username], { env })).stdout;
            } catch {
              return '';
            }
          },
        };
      }
    } catch {
      // the bus is not answering yet
    }
    await pause(100);
  }
  await stop();
  throw new Error('the Secret Service did not come up');
}
