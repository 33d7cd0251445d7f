// The progress bar of a long call: while the call runs, a second call (`operation`, answering
// `running`, `done` and `total`) is asked every quarter second how far it has come.

import { call } from './transport.js';

const POLL_MS = 250;

/**
 * Fills `bar` and `note` from `operation` until the returned function is called.
 * @param {string} operation
 * @param {HTMLProgressElement} bar
 * @param {HTMLElement} note
 * @param {(done: string, total: string) => string} describe
 * @returns {() => void} stops the watch
 */
export function watch_progress(operation, bar, note, describe) {
  let watching = true;
  (async () => {
    while (watching) {
      try {
        const now = await call(operation);
        if (watching && now.running && now.total > 0) {
          bar.max = now.total;
          bar.value = now.done;
          note.textContent = describe(now.done.toLocaleString(), now.total.toLocaleString());
        }
      } catch { /* the bar stays as it was */ }
      await new Promise((resolve) => setTimeout(resolve, POLL_MS));
    }
  })();
  return () => { watching = false; };
}
