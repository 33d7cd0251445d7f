// Additions to the calendar: the planned minutes of each day in the month grid (marked when the
// day is over the daily goal) and saving the coming weeks as an iCalendar file.

import { el } from './dom.js';
import { api } from './remote.js';
import { today_str, add_days } from './dates.js';
import { minutes_label } from './labels.js';
import { with_busy } from './busy.js';
import { notify } from './notice.js';
import { button } from './views/common.js';
import { save_text_file } from './download.js';
import { compact_minutes } from './views/calendar_grid.js';

const EXPORT_WEEKS = 8;

// Writes each day's planned minutes (the answer of get_workload) into its month cell; the grid
// works without them.
export function mark_day_minutes(root, workload) {
  if (!workload) return;
  for (const d of workload.days) {
    const head = root.querySelector(`.day-cell[data-day="${d.date}"] .day-cell-head`);
    if (!head || d.minutes === 0) continue;
    const over = d.over_goal;
    head.append(el('span', {
      class: ['day-minutes', over ? 'over-goal' : null], dataset: { minutes: d.minutes },
      title: `${minutes_label(d.minutes)} planned${over ? `, over the daily goal of ${minutes_label(workload.goal_minutes)}` : ''}`,
    }, compact_minutes(d.minutes), over ? el('span', { class: 'visually-hidden', text: ' over the goal' }) : null, over ? '!' : null));
  }
}

// The button that saves today and the next eight weeks as a calendar file.
export function export_calendar_button() {
  return button('Save to calendar file', {
    icon_name: 'calendar',
    title: `Save the plan of the next ${EXPORT_WEEKS} weeks as an .ics file for your calendar program`,
    on_click: (event) => with_busy(event.currentTarget, async () => {
      const today = today_str();
      let result;
      try {
        result = await api('export_calendar', today, add_days(today, EXPORT_WEEKS * 7 - 1));
      } catch {
        return;
      }
      save_text_file(`quillet-plan-${today}.ics`, result.ics, 'text/calendar');
      notify(`Saved ${result.events} event${result.events === 1 ? '' : 's'} of the next ${EXPORT_WEEKS} weeks. Import the file into your calendar; a later file updates the same events.`, { kind: 'info', timeout: 8000 });
    }),
  });
}
