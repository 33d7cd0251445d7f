// Help: the version, how to reach support, and a short guide to the views.

import { el, replace_children } from '../dom.js';
import { api } from '../remote.js';
import { view_header, loading_state, failed_state } from './common.js';

const GUIDE = [
  ['Today', 'The reviews due today, in the order the planner suggests. Rate each from 0 to 10 when you finish it; the rating shapes when the topic comes back.'],
  ['Calendar', 'The planned reviews by day. Drag a review to another day to pin it there; the rest of the plan moves around it.'],
  ['Topics', 'What you study: each topic has a subject, a priority from 1 (critical) to 5 (minimal) and a session length.'],
  ['Exams', 'Exams and the topics they cover. Reviews of those topics get closer together as the exam nears, and each exam shows how ready you are.'],
  ['Days off', 'Days off, lighter days and pauses of a subject or topic. No reviews are planned where you are away.'],
  ['Settings', 'Your daily study goal, the most sessions on one day, the recall target, start at login and updates.'],
];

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
          el('dl', { class: 'help-guide' }, GUIDE.flatMap(([name, text]) => [el('dt', { text: name }), el('dd', { text })]))),
        el('section', { class: 'settings-section', 'aria-labelledby': 'help-support' },
          el('h2', { id: 'help-support', text: 'Support' }),
          el('p', {}, 'You are using Quillet ', el('strong', { class: 'help-version', text: info.version }), '.'),
          el('p', {}, 'Questions, problems or ideas: write to ', mail, '. Please say which version you use.'))));
  },
};
