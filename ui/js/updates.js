// New releases: the Updates section of Settings (check, download with progress, skip, release
// page) and the quiet banner shown when the check at start-up finds a newer version.

import { el, replace_children, unique_id } from './dom.js';
import { api, try_api } from './remote.js';
import { with_busy } from './busy.js';
import { notify } from './notice.js';

const PROGRESS_EVERY_MS = 300;

function megabytes(bytes) {
  return `${(bytes / 1048576).toFixed(1)} MB`;
}

function link_button(text, on_click) {
  return el('button', { type: 'button', class: 'btn btn-link', text, on: { click: on_click } });
}

// Downloads the offered file, showing how far it got, and tells where the verified file is.
async function download(result, area) {
  const label_id = unique_id('update-progress');
  const bar = el('progress', { class: 'update-progress', max: 1, 'aria-labelledby': label_id });
  const label = el('p', { id: label_id, class: 'muted small', text: `Downloading ${result.asset}…` });
  replace_children(area, label, bar);
  let polling = true;
  const poll = async () => {
    while (polling) {
      const p = await try_api('get_update_progress');
      if (!polling) break;
      if (p && p.active && p.total > 0) {
        bar.max = p.total;
        bar.value = p.received;
        label.textContent = `Downloading ${result.asset}: ${megabytes(p.received)} of ${megabytes(p.total)}`;
      } else if (p && p.active) {
        label.textContent = `Downloading ${result.asset}: ${megabytes(p.received)}`;
      }
      await new Promise((resolve) => setTimeout(resolve, PROGRESS_EVERY_MS));
    }
  };
  const polled = poll();
  let outcome;
  try {
    outcome = await api('download_update', result.url, result.sha256);
  } catch {
    outcome = null;
  } finally {
    polling = false;
    await polled;
  }
  if (outcome && outcome.ok) {
    replace_children(area, el('div', { class: 'update-state update-ok', role: 'status' },
      el('p', {}, el('strong', { text: 'Downloaded and verified. ' }), 'Its SHA-256 matches the one the release publishes.'),
      el('p', { class: 'muted small' }, 'Saved as ', el('code', { class: 'update-path', text: outcome.path }),
        '. It is shown in your file manager; install it from there when you are ready.')));
  } else {
    replace_children(area, el('div', { class: 'update-state update-failed', role: 'alert' },
      el('p', { text: outcome?.error ? `The download did not complete: ${outcome.error}.` : 'The download did not complete.' })));
  }
}

function show_result(result, box, state) {
  if (result.reason === 'offline') {
    replace_children(box, el('div', { class: 'update-state update-offline', role: 'status' },
      el('p', { text: 'Quillet could not reach the update server. Check your connection and try again.' }),
      el('p', { class: 'muted small', text: `Reason: ${result.error}. You have version ${result.current}.` })));
    return;
  }
  if (!result.available) {
    replace_children(box, el('div', { class: 'update-state update-current', role: 'status' },
      el('p', { text: `You have the newest version (${result.current}).` })));
    return;
  }
  const actions = el('div', { class: 'update-actions' });
  const after = el('div', { class: 'update-after', 'aria-live': 'polite' });
  const can_download = Boolean(result.url && result.sha256);
  if (can_download) {
    const get = el('button', { type: 'button', class: 'btn btn-primary', text: 'Download' });
    get.addEventListener('click', () => with_busy(get, () => download(result, after)));
    actions.append(get);
  }
  const skip = el('button', { type: 'button', class: 'btn', text: 'Skip this version' });
  skip.addEventListener('click', () => with_busy(skip, async () => {
    try {
      await api('skip_update', result.version);
    } catch {
      return;
    }
    notify(`Version ${result.version} will not be announced at start-up. You can still check for it here.`, { kind: 'success' });
    state.skipped = result.version;
    skip.disabled = true;
  }));
  actions.append(skip, link_button('Open the release page', () => api('open_external', result.page).catch(() => {})));
  replace_children(box, el('div', { class: 'update-state update-available', role: 'status' },
    el('p', {}, el('strong', { text: `Version ${result.version} is available.` }), ` You have ${result.current}.`),
    state.skipped === result.version ? el('p', { class: 'muted small', text: 'You chose to skip this version; it is not announced at start-up.' }) : null,
    result.notes ? el('div', { class: 'update-notes' }, el('h3', { class: 'section-label', text: 'What is new' }),
      el('p', { class: 'update-notes-text', text: result.notes })) : null,
    can_download ? null : el('p', { class: 'warn-text', text: 'This release publishes no SHA-256 checksum for the file, so Quillet cannot verify a download. Get it from the release page instead.' }),
    actions, after));
}

// The Updates section of Settings.
export function update_section(settings) {
  const state = { skipped: settings.update_skipped };  // the version the user chose to skip
  const box = el('div', { class: 'update-result' });
  const check = el('button', { type: 'button', class: 'btn', text: 'Check for updates' });
  check.addEventListener('click', () => with_busy(check, async () => {
    replace_children(box, el('p', { class: 'muted small', role: 'status', text: 'Checking…' }));
    let result;
    try {
      result = await api('check_update', true);
    } catch {
      replace_children(box);
      return;
    }
    show_result(result, box, state);
  }));
  return el('section', { class: 'settings-section update-section', 'aria-labelledby': 'updates-heading' },
    el('h2', { id: 'updates-heading', text: 'Updates' }),
    el('p', { class: 'muted small', text: 'Quillet looks for a new release once in six hours when it starts. It only downloads when you ask, checks the file against its published SHA-256, and never installs anything itself.' }),
    el('div', { class: 'update-buttons' }, check, link_button('Release page', () => api('open_release_page').catch(() => {}))),
    box);
}

// The automatic check at start-up: silent unless a newer version exists and was not skipped.
export async function check_at_start(go) {
  const result = await try_api('check_update', false);
  if (!result || !result.available) return;
  const view = document.getElementById('view');
  if (!view) return;
  const banner = el('div', { id: 'update-banner', class: 'update-banner', role: 'status' });
  view.before(banner);
  const dismiss = el('button', { type: 'button', class: 'btn btn-small btn-link', text: 'Dismiss', 'aria-label': 'Dismiss the update notice' });
  dismiss.addEventListener('click', () => { banner.hidden = true; });
  replace_children(banner,
    el('span', { text: `Quillet ${result.version} is available.` }),
    el('a', { href: '#/settings', class: 'update-banner-link', text: 'See the update in Settings', on: { click: () => go('settings') } }),
    dismiss);
}
