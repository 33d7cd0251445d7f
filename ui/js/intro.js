// The first-run introduction: how the planner works, with the user's name and daily goal.
// Finishing or skipping it ends the first run.

import { el } from './dom.js';
import { api } from './remote.js';
import { open_dialog } from './dialog.js';
import { field, report_errors, whole_in_range } from './forms.js';
import { notify } from './notice.js';
import { icon } from './icons.js';

const STEPS = [
  ['topics', 'Add your topics', 'Each topic belongs to a subject and has a priority from 1 (critical) to 5 (minimal).'],
  ['calendar', 'Quillet plans the reviews', 'Each topic is reviewed on the day your recall of it is predicted to fall to your target; the next two weeks are levelled to your daily goal.'],
  ['check', 'Rate each review', 'After a review, rate it from 0 (forgot) to 10 (easy). The rating updates the topic’s memory and its next review.'],
  ['days_off', 'Tell it about your life', 'Days off, reduced days, exams and study pauses reshape the plan. Each session says why it is where it is.'],
];

// replay: shown from the settings, leaves first_run as it is and asks for nothing.
export function show_intro(settings, { replay = false, go = null } = {}) {
  const name = el('input', { type: 'text', value: settings.user_name ?? '', maxlength: 60, autocomplete: 'off' });
  const goal = el('input', { type: 'number', min: 10, max: 720, step: 5, value: String(settings.daily_goal_minutes ?? 120) });
  const name_field = field({ label: 'What should we call you? (optional)', control: name });
  const goal_field = field({ label: 'Minutes of study per day', control: goal, hint: 'You can change this later in the settings.' });
  const steps = el('ol', { class: 'intro-steps' }, STEPS.map(([icon_name, title, text]) => el('li', {},
    icon(icon_name, null, 'intro-icon'), el('div', {}, el('h3', { text: title }), el('p', { text })))));
  let finished = false;

  const finish = async () => {
    if (!replay) await api('mark_tutorial_done');
    finished = true;
  };

  const handle = open_dialog({
    title: 'Welcome to Quillet',
    intro: 'Your study planner, in four ideas:',
    wide: true,
    body: replay ? steps : [steps, el('div', { class: 'field-row intro-fields' }, name_field.node, goal_field.node)],
    cancel_label: replay ? 'Close' : 'Skip',
    submit: replay ? null : {
      label: 'Start planning',
      run: async () => {
        const g = whole_in_range(goal.value, 10, 720, 'the daily goal');
        if (!report_errors([[goal_field, g.error || null]])) return false;
        const changes = {};
        if (name.value.trim() !== (settings.user_name ?? '')) changes.user_name = name.value.trim();
        if (g.value !== settings.daily_goal_minutes) changes.daily_goal_minutes = g.value;
        if (Object.keys(changes).length) await api('update_settings', changes);
        await finish();
        if (go) go('topics');
        return true;
      },
    },
    on_close: (value) => {
      // Skipping also ends the first run; the introduction stays available in the settings.
      if (!replay && !finished && value !== true) {
        finish().then(() => notify('You can see the introduction again in the settings.')).catch(() => {});
      }
    },
  });
  return handle;
}
