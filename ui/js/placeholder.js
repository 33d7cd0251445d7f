// The first page: shows the version the backend reports.
import { call } from './transport.js';

const versionEl = document.getElementById('version');
const statusEl = document.getElementById('status');

async function showVersion() {
  try {
    versionEl.textContent = await call('get_version');
    statusEl.textContent = 'The planner is ready.';
    document.body.dataset.state = 'ready';
  } catch (failure) {
    statusEl.textContent = 'The planner did not answer: ' + failure.message;
    document.body.dataset.state = 'error';
  }
}

await showVersion();

const params = new URLSearchParams(location.search);
if (params.get('selftest') === '1') {
  const { runSelfCheck } = await import('./selftest.js');
  await runSelfCheck();
}
