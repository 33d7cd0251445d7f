// How the pages reach the API: the window's bridge when the page runs inside the desktop
// window, otherwise POST /api/<operation> to the page server (browser mode), carrying the
// access token that came in the address fragment.
//
//   import { call } from './transport.js';
//   const version = await call('get_version');
//
// A failure of the operation rejects with an Error whose message is the failure's text; when the
// program behind the pages cannot be reached at all, the Error has `stopped` set; when it refuses
// this page (no access token, or the token of an earlier start), `refused`.

const TOKEN_KEY = 'quillet.token';

// Takes the token from "#token=..." once, keeps it for this tab, and removes it from the
// visible address so it is not copied around.
function takeToken() {
  const fragment = new URLSearchParams(location.hash.replace(/^#/, ''));
  const fresh = fragment.get('token');
  if (fresh) {
    try { sessionStorage.setItem(TOKEN_KEY, fresh); } catch (_) { /* storage off: keep it in memory */ }
    fragment.delete('token');
    const rest = fragment.toString();
    history.replaceState(history.state, '', location.pathname + location.search + (rest ? '#' + rest : ''));
    return fresh;
  }
  try { return sessionStorage.getItem(TOKEN_KEY) || ''; } catch (_) { return ''; }
}

const bridge = window.quillet && typeof window.quillet.call === 'function' ? window.quillet : null;
const token = bridge ? '' : takeToken();

let answeredAt = null;

export const mode = bridge ? 'window' : 'browser';

// When the first call was answered (milliseconds since the epoch), or null.
export function firstAnswerAt() { return answeredAt; }

export async function call(name, ...args) {
  const result = await send(name, args);
  if (answeredAt === null) answeredAt = Date.now();
  return result;
}

async function send(name, args) {
  if (bridge) return bridge.call(name, ...args);
  let response;
  try {
    response = await fetch('/api/' + encodeURIComponent(name), {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Quillet-Token': token },
      body: JSON.stringify(args),
      cache: 'no-store',
    });
  } catch (err) {
    // fetch rejects only when no answer came at all: the server is gone.
    const stopped = /** @type {Error & { stopped?: boolean }} */ (new Error(err && err.message ? err.message : 'No answer'));
    stopped.stopped = true;
    throw stopped;
  }
  let body = null;
  try { body = await response.json(); } catch (_) { /* not JSON: reported below */ }
  if (!response.ok) {
    const reason = body && typeof body.error === 'string' ? body.error : `HTTP ${response.status}`;
    const failure = /** @type {Error & { refused?: boolean }} */ (new Error(reason));
    if (response.status === 403) failure.refused = true;
    throw failure;
  }
  return body;
}
