// The shell: navigation between the views, the checks made on opening (missed sessions, first
// run), the Refresh action, and the last line of defence that reports any unexpected failure.

import { el, replace_children } from './dom.js';
import { api, try_api, ShownError } from './remote.js';
import { with_busy } from './busy.js';
import { icon } from './icons.js';
import { notify, notify_error } from './notice.js';
import { open_dialog } from './dialog.js';
import { today_str, pretty_day } from './dates.js';
import { show_intro } from './intro.js';
import { today_view } from './views/today.js';
import { calendar_view } from './views/calendar.js';
import { topics_view } from './views/topics.js';
import { settings_view } from './views/settings.js';
import { exams_view } from './views/exams.js';
import { days_off_view } from './views/days_off.js';
import { flashcards_view } from './views/flashcards.js';
import { fitness_view } from './views/fitness.js';
import { data_view } from './views/data.js';
import { stats_view } from './views/stats.js';
import { SOON_VIEWS } from './views/soon.js';
import { help_view } from './views/help.js';
import { check_at_start } from './updates.js';
import { track_focus, restore_lost_focus } from './focus.js';
import { install_shortcuts } from './shortcuts.js';

const VIEWS = [today_view, calendar_view, topics_view, exams_view, days_off_view, flashcards_view, fitness_view, stats_view];
const BOTTOM_VIEWS = [data_view, settings_view, help_view];
const ALL_VIEWS = [...VIEWS, ...BOTTOM_VIEWS];
const DEFAULT_VIEW = 'today';

let current = null;
let rendering = null;
let render_again = false;
let shown_day = today_str();
let intent = null;

function view_from_hash() {
  const id = (location.hash.match(/^#\/([a-z_]+)/) || [])[1];
  return ALL_VIEWS.find((v) => v.id === id) || ALL_VIEWS.find((v) => v.id === DEFAULT_VIEW);
}

function nav_link(view) {
  return el('a', { href: `#/${view.id}`, class: 'nav-item', dataset: { view: view.id } },
    icon(view.icon), el('span', { text: view.title }));
}

function build_nav() {
  const nav = document.getElementById('nav');
  replace_children(nav,
    el('ul', { class: 'nav-list' }, VIEWS.map((v) => el('li', {}, nav_link(v)))),
    SOON_VIEWS.length ? el('p', { class: 'nav-section', id: 'nav-soon-label', text: 'Coming soon' }) : null,
    SOON_VIEWS.length ? el('ul', { class: 'nav-list nav-soon', 'aria-labelledby': 'nav-soon-label' }, SOON_VIEWS.map((v) => el('li', {},
      el('span', { class: 'nav-item disabled', 'aria-disabled': 'true', title: `${v.title} is not available yet` },
        icon(v.icon), el('span', { text: v.title }), el('span', { class: 'soon-tag', text: 'soon' }))))) : null,
    el('ul', { class: 'nav-list nav-bottom' }, BOTTOM_VIEWS.map((v) => el('li', {}, nav_link(v)))));
}

function mark_nav(view) {
  for (const link of /** @type {NodeListOf<HTMLElement>} */ (document.querySelectorAll('.nav-item[data-view]'))) {
    if (link.dataset.view === view.id) link.setAttribute('aria-current', 'page');
    else link.removeAttribute('aria-current');
  }
  document.title = `${view.title} — Quillet`;
}

const ctx = {
  // Shows the view; `wanted` is a one-time request the view takes up once drawn (ctx.take).
  go(id, wanted = null) {
    intent = wanted;
    if (location.hash === `#/${id}`) ctx.reload();
    else location.hash = `#/${id}`;
  },
  take(name) {
    if (intent !== name) return false;
    intent = null;
    return true;
  },
  views: () => ALL_VIEWS,
  // Renders the current view again; overlapping requests are merged into one more render.
  reload() {
    if (rendering) {
      render_again = true;
      return rendering;
    }
    rendering = (async () => {
      do {
        render_again = false;
        shown_day = today_str();
        const root = document.getElementById('view');
        try {
          await current.show(root, ctx);
        } catch (err) {
          if (!(err instanceof ShownError)) notify_error(`The ${current.title} page failed to draw.`, [err?.message || String(err)]);
        }
      } while (render_again);
      restore_lost_focus();
      rendering = null;
    })();
    return rendering;
  },
};

let leaving = false;

async function navigate() {
  const view = view_from_hash();
  // A view with unfinished work (unsaved settings) may keep the user; the address goes back.
  if (current && view !== current && current.can_leave && !leaving) {
    const from = current;
    history.replaceState(null, '', `#/${from.id}`);
    leaving = true;
    let ok = false;
    try {
      ok = await from.can_leave();
    } finally {
      leaving = false;
    }
    if (!ok || current !== from) return;
    history.replaceState(null, '', `#/${view.id}`);
  }
  const changed = current !== view;
  current = view;
  mark_nav(view);
  if (changed) replace_children(document.getElementById('view'));
  await ctx.reload();
  // A new view takes focus on its title, unless the view itself put it somewhere (a shortcut's search field).
  const active = document.activeElement;
  const placed = active && active !== document.body && document.getElementById('view').contains(active);
  if (changed && !placed) /** @type {HTMLElement | null} */ (document.querySelector('#view .view-title'))?.focus({ preventScroll: true });
  // For measuring: the view has drawn what it shows.
  window.dispatchEvent(new CustomEvent('quillet:view-drawn', { detail: view.id }));
}

// The window's close button asks the page first (src/app/gui/close_request.cpp): true means the
// shown view has unsaved changes and asks the user, closing the window itself once they agree.
let asking_to_close = false;
function install_close_request() {
  /** @type {any} */ (window).quillet_close_request = () => {
    if (asking_to_close) return true;
    const view = /** @type {any} */ (current);
    if (!view?.has_unsaved?.()) return false;
    asking_to_close = true;
    Promise.resolve(view.can_leave())
      .then((leave) => (leave ? api('close_window') : null))
      .catch(() => {})
      .finally(() => { asking_to_close = false; });
    return true;
  };
}

async function check_missed() {
  let result;
  try {
    result = await api('check_missed_sessions');
  } catch {
    return;
  }
  const count = Number(result.count) || 0;
  const rescued = Number(result.rescued) || 0;
  if (rescued > 0) {
    const parts = [];
    if (result.rescued_today) parts.push(`${result.rescued_today} today`);
    if (result.rescued_later) parts.push(`${result.rescued_later} on later days`);
    // Each caught-up review with its new day: "Enzymes → Thu 24 Dec".
    const moved = Array.isArray(result.moved) ? result.moved : (result.names || []).map((n) => ({ topic_name: n, to: null }));
    const named = moved.slice(0, 6).map((m) => (m.to ? `${m.topic_name} → ${pretty_day(m.to)}` : m.topic_name));
    const more = moved.length - named.length;
    try_api('notify', 'Quillet caught up', `${rescued} missed session${rescued === 1 ? ' was' : 's were'} moved to new days while you were away.`);
    notify(`${rescued} missed session${rescued === 1 ? ' was' : 's were'} caught up: ${parts.join(', ')}.`, {
      kind: 'info', timeout: 15000,
      details: [...named, more > 0 ? `and ${more} more` : null],
    });
  } else if (count > 0) {
    notify(`${count} session${count === 1 ? ' was' : 's were'} missed. The plan was updated around ${count === 1 ? 'it' : 'them'}.`, { timeout: 10000 });
  }
}

function problem_item(p) {
  return el('li', { class: 'problem' },
    el('p', { class: 'problem-what' }, el('strong', { text: p.what || p.text || '' }), p.when ? el('span', { class: 'muted', text: ` · ${pretty_day(p.when)}` }) : null),
    p.why ? el('p', { class: 'problem-why', text: p.why }) : null,
    p.free_from ? el('p', { class: 'muted small', text: `Free again from ${pretty_day(p.free_from)}.` }) : null);
}

async function refresh_plan(button) {
  await with_busy(button, async () => {
    let result;
    try {
      result = await api('deep_refresh');
    } catch {
      return;
    }
    const report = result.report || [];
    const problems = result.problems || [];
    open_dialog({
      title: result.ok ? 'The plan is in order' : 'Plan refreshed',
      intro: result.ok ? 'Nothing was overdue and the check found nothing to repair.' : 'What the refresh did:',
      wide: problems.length > 0,
      body: [
        report.length ? el('ul', { class: 'report-lines' }, report.map((line) => el('li', {}, icon('check'), el('span', { text: line })))) : null,
        problems.length ? el('h3', { class: 'section-label', text: report.some((l) => l.includes('need your attention')) ? 'Needs your attention' : 'Found and fixed' }) : null,
        problems.length ? el('ul', { class: 'problems' }, problems.map(problem_item)) : null,
      ],
    });
    await ctx.reload();
  });
}

function install_failure_reporting() {
  window.addEventListener('unhandledrejection', (event) => {
    const err = event.reason;
    event.preventDefault();
    if (err instanceof ShownError || err?.shown) return;
    notify_error('Something went wrong.', [err?.message || String(err)]);
  });
  window.addEventListener('error', (event) => {
    if (event.error?.shown) return;
    notify_error('Something went wrong.', [event.message || 'Unknown error']);
  });
}

// A window left open over midnight shows the new day when it comes back into view.
function watch_day_change() {
  const check = () => {
    if (document.visibilityState === 'visible' && today_str() !== shown_day && current) ctx.reload();
  };
  document.addEventListener('visibilitychange', check);
  window.addEventListener('focus', check);
  setInterval(check, 60000);
}

// The first call: when the planner cannot be reached nothing else can work, so say so plainly.
async function connect() {
  try {
    const version = await api('get_version');
    document.getElementById('version').textContent = `Version ${version}`;
    return true;
  } catch (err) {
    document.body.dataset.state = 'error';
    replace_children(document.getElementById('view'), el('div', { class: 'empty-state failed-state', role: 'alert' },
      icon('alert', null, 'empty-icon'),
      el('h2', { text: 'Quillet cannot reach its planner' }),
      el('p', { id: 'status', text: err?.message || 'No reason was given.' }),
      el('button', { type: 'button', class: 'btn btn-primary', text: 'Try again', on: { click: () => location.reload() } })));
    return false;
  }
}

async function start() {
  install_failure_reporting();
  track_focus();
  build_nav();
  if (!(await connect())) return;
  document.getElementById('refresh-plan').addEventListener('click', (event) => refresh_plan(event.currentTarget));
  window.addEventListener('hashchange', navigate);
  window.addEventListener('quillet:reconnected', () => ctx.reload());
  install_shortcuts(ctx);
  install_close_request();
  if (!location.hash) history.replaceState(null, '', `#/${DEFAULT_VIEW}`);
  current = view_from_hash();
  mark_nav(current);
  replace_children(document.getElementById('view'), el('div', { class: 'loading-state', role: 'status' },
    el('span', { class: 'spinner', 'aria-hidden': 'true' }), 'Checking your plan…'));
  await check_missed();
  await navigate();
  try {
    const settings = await api('get_settings');
    if (settings.first_run === true) show_intro(settings, { go: ctx.go });
  } catch { /* shown */ }
  document.body.dataset.state = 'ready';
  performance.mark('quillet:ready');
  check_at_start(ctx.go);
}

// index.html?selftest=1: the scripted check of the bridge used by the window tests (=export: the
// check of the window's save dialog; =close: of its close button); it must not touch the plan,
// so the application itself does not start. The check is not one of the program's pages: only
// the tests' copy of this folder (tests/pages added to ui) serves it.
const SELFTEST_MODULE = './selftest.js';
async function start_selftest(kind) {
  replace_children(document.getElementById('view'), el('p', { class: 'loading-state', role: 'status', text: 'Checking the connection to the planner…' }));
  // The check reports when the first answer came, so one call is answered before it starts.
  await connect();
  const { runSelfCheck, runExportCheck, runCloseCheck } = await import(SELFTEST_MODULE);
  await (kind === 'export' ? runExportCheck() : kind === 'close' ? runCloseCheck() : runSelfCheck());
}

const selftest = new URLSearchParams(location.search).get('selftest');
if (selftest === '1' || selftest === 'export' || selftest === 'close') start_selftest(selftest);
else start();
