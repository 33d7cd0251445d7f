// Help: the version, how to reach support, a short guide to every view and the keyboard shortcuts.

import { el, replace_children } from '../dom.js';
import { api } from '../remote.js';
import { view_header, loading_state, failed_state } from './common.js';
import { shortcut_list } from '../shortcuts.js';

// One line per view, in the order of the navigation.
const GUIDE = {
  today: 'The reviews due today, in the order the planner suggests. Rate each from 0 to 10 when you finish it; the rating shapes when the topic comes back.',
  calendar: 'The planned reviews by day, as a month or a week. Select a day to see why each review is there; drag a review to another day to pin it there, and the rest of the plan moves around it.',
  topics: 'What you study: each topic has a subject, a priority from 1 (critical) to 5 (minimal) and a session length. Sort, filter, change several at once, and see each topic’s history.',
  exams: 'Exams and the topics they cover. Reviews of those topics get closer together as the exam nears, and each exam shows how ready you are.',
  days_off: 'Days off, lighter days, timed blocks and pauses of a subject or topic. No reviews are planned where you are away.',
  flashcards: 'Question-and-answer cards, reviewed with the keyboard. A right answer sends a card further out; a wrong one brings it back tomorrow.',
  fitness: 'Your sports and workouts. Say how hard a workout was and the next one is spaced by it; workouts keep off your days off and can show in the calendar.',
  stats: 'The workload of the next 30 days, the reviews you did, how your recall compares with the target, and how ready you are for each exam.',
  data: 'Backups of each day, one made on request, and the export and import of all your data as a file.',
  settings: 'Your daily study goal, the most sessions on one day, the recall target, the theme, start at login and updates.',
  help: 'This page: the views, the keyboard shortcuts and how to reach support.',
};

export const help_view = {
  id: 'help',
  title: 'Help',
  icon: 'info',

  async show(root, ctx) {
    if (!root.querySelector('.help-layout')) replace_children(root, loading_state('Loading…'));
    let info;
    try {
      info = await api('get_support_info');
    } catch {
      replace_children(root, failed_state('the help page', () => ctx.reload()));
      return;
    }
    const mail = el('a', { href: `mailto:${info.email}`, class: 'support-mail', text: info.email });
    mail.addEventListener('click', (event) => {
      event.preventDefault();
      api('open_external', `mailto:${info.email}?subject=${encodeURIComponent(`Quillet ${info.version}`)}`).catch(() => {});
    });
    replace_children(root,
      view_header('Help', 'How Quillet plans your reviews, and where to get help.'),
      el('div', { class: 'help-layout' },
        el('section', { class: 'settings-section', 'aria-labelledby': 'help-guide' },
          el('h2', { id: 'help-guide', text: 'The views' }),
          el('dl', { class: 'help-guide' }, ctx.views().filter((v) => GUIDE[v.id]).flatMap((v) => [el('dt', { text: v.title }), el('dd', { text: GUIDE[v.id] })]))),
        el('section', { class: 'settings-section', 'aria-labelledby': 'help-keys' },
          el('h2', { id: 'help-keys', text: 'Keyboard shortcuts' }),
          shortcut_list(ctx.views())),
        el('section', { class: 'settings-section', 'aria-labelledby': 'help-support' },
          el('h2', { id: 'help-support', text: 'Support' }),
          el('p', {}, 'You are using Quillet ', el('strong', { class: 'help-version', text: info.version }), '.'),
          el('p', {}, 'Questions, problems or ideas: write to ', mail, '. Please say which version you use.'))));
  },
};
