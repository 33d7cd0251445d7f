// Settings: the study budget, the review target, the user's name and start at login. Values are
// checked in the form and only changed keys are saved, so the plan is rebuilt only when needed.

import { el, replace_children } from '../dom.js';
import { api } from '../remote.js';
import { with_busy } from '../busy.js';
import { notify } from '../notice.js';
import { field, report_errors, whole_in_range } from '../forms.js';
import { view_header, loading_state, failed_state, button } from './common.js';
import { show_intro } from '../intro.js';
import { update_section } from '../updates.js';
import { confirm_dialog } from '../dialog.js';
import { appearance_section } from './appearance.js';
import { memory_model_section } from './memory_fit.js';
import { calendars_section } from './calendars.js';
import { preview_panel } from './plan_preview.js';

const RETENTION_MIN = 0.7;
const RETENTION_MAX = 0.97;
const REPLANNING_KEYS = ['daily_goal_minutes', 'max_sessions_per_day', 'desired_retention'];
// The settings whose change the plan preview shows before it is saved.
const PREVIEW_KEYS = ['daily_goal_minutes', 'max_sessions_per_day', 'default_session_duration', 'desired_retention'];

// Review interval at target r relative to the interval at 90 %: (1/r² − 1) / (1/0.9² − 1).
export function interval_ratio(r) {
  return ((1 / (r * r)) - 1) / ((1 / 0.81) - 1);
}

function retention_text(value) {
  const r = Number(value);
  if (!Number.isFinite(r) || r < RETENTION_MIN || r > RETENTION_MAX) return '';
  const ratio = interval_ratio(r);
  const percent = `${Math.round(r * 100)} %`;
  if (Math.abs(ratio - 1) < 0.02) return `At ${percent} the gap between reviews equals a topic's stability.`;
  return ratio < 1
    ? `At ${percent} reviews come about ${ratio.toFixed(2)}× as far apart as at 90 % — more reviews, shorter intervals, less forgetting.`
    : `At ${percent} reviews come about ${ratio.toFixed(1)}× as far apart as at 90 % — fewer reviews, but more is forgotten in between.`;
}

function parse_retention(text) {
  const t = String(text ?? '').trim().replace(',', '.');
  if (t === '') return { error: 'Enter the recall target, for example 0.9.' };
  let r = Number(t);
  if (!Number.isFinite(r)) return { error: 'The recall target must be a number such as 0.9.' };
  if (r > 1 && r <= 100) r /= 100; // "90" means 90 %
  r = Math.round(r * 1000) / 1000;
  if (r < RETENTION_MIN || r > RETENTION_MAX) return { error: `The recall target must be between ${RETENTION_MIN} and ${RETENTION_MAX} (70 % to 97 %).` };
  return { value: r };
}

// Edits not saved yet: leaving the view asks first, and so does closing the window or the tab.
let dirty = false;
window.addEventListener('beforeunload', (event) => {
  if (!dirty || !document.querySelector('.settings-form')) return;
  event.preventDefault();
  event.returnValue = '';
});

export const settings_view = {
  id: 'settings',
  title: 'Settings',
  icon: 'settings',

  has_unsaved() {
    return dirty && Boolean(document.querySelector('.settings-form'));
  },

  async can_leave() {
    if (!this.has_unsaved()) return true;
    const leave = await confirm_dialog({
      title: 'Leave without saving?',
      text: 'You changed settings that are not saved yet. Leave this page and lose those changes, or stay and save them.',
      confirm_label: 'Discard changes',
      cancel_label: 'Stay here',
      danger: true,
    });
    if (leave) dirty = false;
    return leave;
  },

  async show(root, ctx) {
    if (!root.querySelector('.settings-form')) replace_children(root, loading_state('Loading the settings…'));
    let settings;
    try {
      settings = await api('get_settings');
    } catch {
      replace_children(root, failed_state('the settings', () => ctx.reload()));
      return;
    }

    const input = (props) => el('input', { autocomplete: 'off', ...props });
    const c = {
      user_name: input({ type: 'text', value: settings.user_name ?? '', maxlength: 60 }),
      daily_goal_minutes: input({ type: 'number', min: 10, max: 720, step: 5, inputmode: 'numeric', value: String(settings.daily_goal_minutes ?? 120) }),
      max_sessions_per_day: input({ type: 'number', min: 1, max: 30, step: 1, inputmode: 'numeric', value: String(settings.max_sessions_per_day ?? 6) }),
      default_session_duration: input({ type: 'number', min: 5, max: 240, step: 5, inputmode: 'numeric', value: String(settings.default_session_duration ?? 25) }),
      desired_retention: input({ type: 'number', min: RETENTION_MIN, max: RETENTION_MAX, step: 0.01, inputmode: 'decimal', value: String(settings.desired_retention ?? 0.9) }),
      today_view_mode: el('select', {},
        el('option', { value: 'importance', text: 'Planner’s order (closest to forgetting first)', selected: settings.today_view_mode !== 'time' }),
        el('option', { value: 'time', text: 'By time of day', selected: settings.today_view_mode === 'time' })),
      auto_start: input({ type: 'checkbox', checked: Boolean(settings.auto_start) }),
    };
    const f = {
      user_name: field({ label: 'Your name', control: c.user_name, hint: 'Used to greet you on the Today page.' }),
      daily_goal_minutes: field({ label: 'Daily study goal (minutes)', control: c.daily_goal_minutes, hint: 'The planner spreads reviews so a day stays near this budget. 10 to 720.' }),
      max_sessions_per_day: field({ label: 'Most sessions on one day', control: c.max_sessions_per_day, hint: 'A hard limit for planned reviews per day (halved on reduced days). 1 to 30.' }),
      default_session_duration: field({ label: 'Default session length (minutes)', control: c.default_session_duration, hint: 'For topics without their own length. Applies to sessions planned from now on. 5 to 240.' }),
      desired_retention: field({ label: 'Recall target', control: c.desired_retention, hint: 'The predicted recall at which a review is due: 0.70 to 0.97 (90 % is the usual choice).' }),
      today_view_mode: field({ label: 'Order of the Today list', control: c.today_view_mode }),
    };
    const retention_live = el('p', { class: 'retention-effect', 'aria-live': 'polite', text: retention_text(c.desired_retention.value) });
    c.desired_retention.addEventListener('input', () => { retention_live.textContent = retention_text(parse_retention(c.desired_retention.value).value); });

    const actual = settings.auto_start_actual;
    const auto_state = el('p', { class: 'auto-state' },
      'Right now: ', el('strong', { text: actual === undefined ? 'unknown' : actual ? 'on' : 'off' }),
      actual !== undefined && Boolean(actual) !== Boolean(settings.auto_start)
        ? el('span', { class: 'warn-text', text: ` — this differs from your choice; saving applies your choice again.` }) : null);
    const auto_field = el('div', { class: 'field field-check' },
      el('label', { class: 'check-label' }, c.auto_start, el('span', { text: 'Start Quillet when I log in' })),
      auto_state);

    const preview_slot = el('div', { class: 'preview-slot' });
    const save = el('button', { type: 'submit', class: 'btn btn-primary', text: 'Save settings' });
    const dirty_note = el('p', { class: 'dirty-note', 'aria-live': 'polite' });
    const form = el('form', { class: 'settings-form', novalidate: true },
      el('section', { class: 'settings-section' },
        el('h2', { text: 'You' }), f.user_name.node, auto_field),
      el('section', { class: 'settings-section' },
        el('h2', { text: 'Daily plan' }),
        el('p', { class: 'muted small', text: 'Changing the goal or the limit rebuilds the plan of the coming days.' }),
        el('div', { class: 'field-row' }, f.daily_goal_minutes.node, f.max_sessions_per_day.node),
        f.default_session_duration.node, f.today_view_mode.node),
      el('section', { class: 'settings-section' },
        el('h2', { text: 'Memory' }),
        f.desired_retention.node, retention_live,
        el('p', { class: 'muted small', text: 'Raising the target costs more reviews: intervals get shorter, so you review more often and forget less. '
          + 'Lowering it saves time but lets more slip between reviews. Changing it rebuilds the plan.' })),
      preview_slot,
      el('div', { class: 'form-actions' }, dirty_note, save));
    dirty = false;
    const mark_dirty = () => { dirty = true; dirty_note.textContent = 'You have unsaved changes.'; };
    form.addEventListener('input', mark_dirty);
    form.addEventListener('change', mark_dirty);

    // The planner settings as typed, where they read as valid values: what the preview shows.
    const typed_planner_values = () => ({
      daily_goal_minutes: whole_in_range(c.daily_goal_minutes.value, 10, 720, 'the daily goal').value,
      max_sessions_per_day: whole_in_range(c.max_sessions_per_day.value, 1, 30, 'the number of sessions').value,
      default_session_duration: whole_in_range(c.default_session_duration.value, 5, 240, 'the session length').value,
      desired_retention: parse_retention(c.desired_retention.value).value,
    });
    const preview = preview_panel();
    const refresh_preview = () => {
      /** @type {Record<string, unknown>} */
      const changes = {};
      for (const [key, value] of Object.entries(typed_planner_values()))
        if (value !== undefined && settings[key] !== value) changes[key] = value;
      // Saving the session length alone rebuilds nothing: the plan takes it at its next rebuild.
      const later = Object.keys(changes).every((k) => !REPLANNING_KEYS.includes(k));
      if (Object.keys(changes).length) preview.show(changes, later ? 'Sessions already planned keep their length until the plan is next rebuilt (a new topic, an exam, a day off…); this is the plan from then on.' : '');
      else preview.hide();
    };
    for (const key of PREVIEW_KEYS) c[key].addEventListener('input', refresh_preview);
    preview_slot.append(preview.node);

    form.addEventListener('submit', (event) => {
      event.preventDefault();
      with_busy(save, async () => {
        const goal = whole_in_range(c.daily_goal_minutes.value, 10, 720, 'the daily goal');
        const cap = whole_in_range(c.max_sessions_per_day.value, 1, 30, 'the number of sessions');
        const length = whole_in_range(c.default_session_duration.value, 5, 240, 'the session length');
        const retention = parse_retention(c.desired_retention.value);
        const name = c.user_name.value.trim();
        const ok = report_errors([
          [f.user_name, name.length > 60 ? 'Keep the name to 60 characters.' : null],
          [f.daily_goal_minutes, goal.error || null],
          [f.max_sessions_per_day, cap.error || null],
          [f.default_session_duration, length.error || null],
          [f.desired_retention, retention.error || null],
        ]);
        if (!ok) return;
        const wanted = {
          user_name: name,
          daily_goal_minutes: goal.value,
          max_sessions_per_day: cap.value,
          default_session_duration: length.value,
          desired_retention: retention.value,
          today_view_mode: c.today_view_mode.value,
          auto_start: c.auto_start.checked,
        };
        /** @type {Record<string, unknown>} */
        const changes = {};
        for (const [key, value] of Object.entries(wanted)) if (settings[key] !== value) changes[key] = value;
        if (!('auto_start' in changes) && actual !== undefined && Boolean(actual) !== wanted.auto_start) changes.auto_start = wanted.auto_start;
        if (!Object.keys(changes).length) {
          dirty = false;
          dirty_note.textContent = '';
          notify('Nothing changed, so nothing was saved.');
          return;
        }
        try {
          await api('update_settings', changes);
        } catch {
          return;
        }
        dirty = false;
        const replanned = REPLANNING_KEYS.some((k) => k in changes);
        notify(replanned ? 'Settings saved. The plan was rebuilt with the new values.' : 'Settings saved.', { kind: 'success' });
        await ctx.reload();
      });
    });

    const aside = el('aside', { class: 'settings-aside' },
      appearance_section(),
      memory_model_section(settings, ctx),
      el('section', { class: 'settings-section' },
        el('h2', { text: 'How the plan uses these' }),
        el('ul', { class: 'plan-facts' },
          el('li', { text: 'Each topic is reviewed on the day its predicted recall falls to your target, adjusted for priority and coming exams.' }),
          el('li', { text: 'The next 14 days are planned together so that each day stays near your daily goal and under the session limit.' }),
          el('li', { text: 'Your ratings tune a personal calibration, so predictions follow how you actually remember.' }))),
      el('section', { class: 'settings-section' },
        el('h2', { text: 'Introduction' }),
        el('p', { class: 'muted small', text: 'A short tour of how Quillet plans your reviews.' }),
        button('Show the introduction', { on_click: () => show_intro(settings, { replay: true, go: ctx.go }) })),
      update_section(settings));

    replace_children(root,
      view_header('Settings', 'How much to study each day and how well to remember it.'),
      el('div', { class: 'settings-layout' }, form, aside),
      calendars_section(settings));
  },
};
