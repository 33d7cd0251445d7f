// Today: the day's reviews in the planner's order, progress and streak, and the actions on each
// review (complete with a rating, skip and undo, set a time, add an extra session).

import { el, replace_children } from '../dom.js';
import { api } from '../remote.js';
import { with_busy } from '../busy.js';
import { icon } from '../icons.js';
import { make_colorer } from '../subjects.js';
import { today_str, long_day, pretty_day, relative_day, add_days } from '../dates.js';
import { minutes_label, rating_band, PRIORITY_WORDS } from '../labels.js';
import { view_header, loading_state, failed_state, empty_state, status_badge, reason_badge, button } from './common.js';
import { complete_dialog, skip_with_undo, unskip, time_dialog, extra_dialog, remove_extra, release_pin } from '../session_actions.js';
import { has_more, more_sections, streak_banner } from './today_more.js';
import { timer_controls } from '../session_timer.js';
import { day_entries } from '../special_days.js';

function greeting(name) {
  const hour = new Date().getHours();
  const part = hour < 12 ? 'Good morning' : hour < 18 ? 'Good afternoon' : 'Good evening';
  return name ? `${part}, ${name}` : part;
}

function stat_card(icon_name, title, value, detail, extra = null) {
  return el('div', { class: 'stat-card' },
    el('div', { class: 'stat-head' }, icon(icon_name), el('span', { text: title })),
    el('p', { class: 'stat-value', text: value }),
    extra,
    detail ? el('p', { class: 'stat-detail', text: detail }) : null);
}

function progress_bar(done, total, label) {
  const max = Math.max(total, done, 1);
  return el('div', {
    class: 'progress-track', role: 'progressbar', 'aria-label': label,
    'aria-valuemin': '0', 'aria-valuemax': String(max), 'aria-valuenow': String(Math.min(done, max)),
  }, el('div', { class: 'progress-fill', style: { width: `${Math.round((Math.min(done, max) / max) * 100)}%` } }));
}

// How today stands, counted from today's list so that every part of the page tells one story.
export function today_counts(sessions) {
  const count = (status) => sessions.filter((s) => s.status === status).length;
  return { done: count('completed'), skipped: count('skipped'), open: count('scheduled') };
}

function plural(n, word) {
  return `${n} ${word}${n === 1 ? '' : 's'}`;
}

// A day joins the streak when every review planned on it that was not skipped is done.
function streak_detail({ done, skipped, open }) {
  const skip_note = skipped ? ' Skipped reviews do not count against it.' : '';
  if (open > 0) return `Finish the ${plural(open, 'open review')} to keep it going.${skip_note}`;
  if (done > 0) return `Today is done — it joins your streak tomorrow.${skip_note}`;
  if (skipped > 0) return 'Every review of today was skipped, so today does not count and the streak starts again.';
  return 'Counts fully completed days up to yesterday.';
}

function stats_row(stats, counts, minutes_left, goal) {
  const streak = Number(stats.streak) || 0;
  const { done, skipped, open } = counts;
  const today_value = skipped ? [`${done} done`, `${skipped} skipped`, open ? `${open} open` : null].filter(Boolean).join(' · ')
    : `${done} of ${done + open} done`;
  return el('section', { class: 'stats-row', 'aria-label': 'Progress' },
    stat_card('flame', 'Streak', streak === 1 ? '1 day' : `${streak} days`, streak_detail(counts)),
    stat_card('check', 'Today', today_value,
      minutes_left > 0 ? `${minutes_label(minutes_left)} still planned · goal ${minutes_label(goal)}` : `Daily goal ${minutes_label(goal)}`,
      progress_bar(done, done + open, 'Today’s reviews done')),
    stat_card('topics', 'Topics', `${stats.mastered_topics} of ${stats.total_topics} solid`,
      'Topics at the levels Solid or Mastered.'),
    stat_card('history', 'Reviews', String(stats.total_completed), 'Completed reviews, all time.'));
}

function day_banners(entries) {
  const banners = [];
  for (const r of entries.reduced) {
    const p = Number(r.max_priority);
    banners.push(el('div', { class: 'banner banner-reduced' }, icon('info'),
      el('p', {}, el('strong', { text: `Reduced day — ${r.name}. ` }),
        `Only topics of priority ${p} (${PRIORITY_WORDS[p] ?? p}) or more important are planned, and fewer of them.`)));
  }
  for (const t of entries.timed) {
    banners.push(el('div', { class: 'banner banner-timed' }, icon('clock'),
      el('p', {}, el('strong', { text: `${t.start_time}–${t.end_time}: ${t.name}. ` }), 'Keep this time free.')));
  }
  return banners;
}

function session_card(session, color, on_change) {
  const done = session.status === 'completed';
  const actions = [];
  if (session.status === 'scheduled') {
    const extra = session.reschedule_reason === 'extra';
    actions.push(
      button('Complete', { icon_name: 'check', kind: 'primary', on_click: () => complete_dialog(session, on_change) }),
      button('Skip', {
        icon_name: 'skip',
        title: 'Skip for today; a replacement is planned on a later day',
        on_click: (event) => with_busy(event.currentTarget, () => skip_with_undo(session, on_change)),
      }),
      // An extra session is the user's own: it can simply go again, with nothing planned in its place.
      extra ? button('Remove', {
        icon_name: 'trash', title: 'Remove this extra session; nothing is planned in its place',
        on_click: (event) => with_busy(event.currentTarget, () => remove_extra(session, on_change)),
      }) : null,
      button(session.scheduled_time ? 'Change time' : 'Set time', { icon_name: 'clock', on_click: () => time_dialog(session, on_change) }),
      session.reschedule_reason === 'manual' ? button('Hand back to the planner', {
        icon_name: 'catch_up', title: 'Unpin it: the planner places this review again',
        on_click: (event) => with_busy(event.currentTarget, () => release_pin(session, on_change)),
      }) : null);
  } else if (session.status === 'skipped') {
    actions.push(button('Undo skip', {
      icon_name: 'catch_up',
      on_click: (event) => with_busy(event.currentTarget, () => unskip(session, on_change)),
    }));
  }
  const meta = [
    el('span', { text: minutes_label(session.scheduled_duration) }),
    el('span', { class: session.scheduled_time ? null : 'muted', text: session.scheduled_time ? `at ${session.scheduled_time}` : 'no set time' }),
  ];
  const band = done && session.rating !== null && session.rating !== undefined ? rating_band(session.rating) : null;
  return el('li', {
    class: ['session-card', `status-${session.status}`],
    style: { '--subject': color },
    dataset: { sessionId: session.id },
  },
  el('div', { class: 'session-stripe', 'aria-hidden': 'true' }),
  el('div', { class: 'session-main' },
    el('div', { class: 'session-title-row' },
      el('h3', { class: 'session-title', text: session.topic_name }),
      el('span', { class: 'subject-tag' }, el('span', { class: 'swatch', 'aria-hidden': 'true' }), session.subject || 'No subject'),
      session.status !== 'scheduled' ? status_badge(session.status) : null,
      reason_badge(session.reschedule_reason)),
    el('p', { class: 'session-meta' }, meta),
    session.why ? el('p', { class: 'session-why' }, icon('info'), el('span', { text: session.why })) : null,
    band ? el('p', { class: 'session-outcome' }, `Rated ${session.rating} · ${band.word}`,
      session.notes ? el('span', { class: 'session-notes', text: ` — ${session.notes}` }) : null) : null,
    session.status === 'skipped' ? el('p', { class: 'session-outcome muted', text: 'Skipped: a replacement was planned on a later day.' }) : null,
    session.status === 'scheduled'
      ? timer_controls(session, {
        on_change,
        on_stop: (stopped) => {
          on_change();
          complete_dialog(stopped, on_change);
        },
      }) : null),
  el('div', { class: 'session-actions' }, actions));
}

function order_sessions(sessions, mode) {
  if (mode !== 'time') return sessions;
  const rank = (s) => (s.status === 'completed' ? 1 : 0);
  return [...sessions].sort((a, b) => rank(a) - rank(b)
    || (a.scheduled_time || '99:99').localeCompare(b.scheduled_time || '99:99'));
}

async function next_planned(today) {
  const later = await api('get_sessions_in_range', add_days(today, 1), add_days(today, 60));
  return later.find((s) => s.status === 'scheduled') || null;
}

export const today_view = {
  id: 'today',
  title: 'Today',
  icon: 'today',

  async show(root, ctx) {
    // Drawn again over the old content, so focus and scroll stay where they are meanwhile.
    if (!root.querySelector('.stats-row, .empty-state')) replace_children(root, loading_state('Loading today…'));
    const today = today_str();
    let data;
    try {
      const [day, stats, topics, settings, special_dates, sports] = await Promise.all([
        api('get_today'), api('get_stats'), api('get_topic_names'), api('get_settings'), api('get_special_dates'),
        api('get_fitness_sports'),
      ]);
      data = { day, sessions: day.sessions, stats, topics, settings, special_dates, sports };
    } catch {
      replace_children(root, failed_state('today', () => ctx.reload()));
      return;
    }
    const { day, sessions, stats, topics, settings, special_dates, sports } = data;
    const more = more_sections(day, sports, ctx);
    const color_of = make_colorer(topics, settings);
    const entries = day_entries(special_dates, today);
    const mode = settings.today_view_mode === 'time' ? 'time' : 'importance';
    const goal = Number(settings.daily_goal_minutes) || 0;
    const counts = today_counts(sessions);
    const minutes_left = sessions.filter((s) => s.status === 'scheduled')
      .reduce((sum, s) => sum + (Number(s.scheduled_duration) || 0), 0);

    const header = view_header('Today', `${long_day(today, false)} · ${greeting(settings.user_name)}`,
      entries.off.length ? null : button('Extra session', {
        icon_name: 'plus',
        title: 'Add practice of a topic today, on top of the plan',
        on_click: () => extra_dialog({ topics, date: today, on_change: () => ctx.reload() }),
      }));

    let content;
    if (entries.off.length) {
      const names = entries.off.map((o) => o.name).join(', ');
      const last = entries.off.map((o) => o.end_date).sort().at(-1);
      const until = last && last > today ? `; the day off runs until ${pretty_day(last)}` : '';
      // Cards and workouts of a day off still show; only the reviews rest.
      content = has_more(day)
        ? el('div', { class: 'banner banner-off' }, icon('days_off'),
          el('p', {}, el('strong', { text: `Day off — ${names}. ` }), `No reviews are planned today${until}.`))
        : empty_state('days_off', `Day off — ${names}`, `Nothing is planned today${until}. Enjoy the rest.`);
    } else if (!sessions.length && topics.length && has_more(day)) {
      content = el('p', { class: 'muted today-no-reviews', text: 'No review is due today.' });
    } else if (!sessions.length) {
      content = topics.length
        ? empty_state('check', 'Nothing planned for today', 'The planner found no review due today. You can add an extra session if you want to practise.')
        : empty_state('topics', 'No topics yet', 'Add the topics you study; Quillet plans their reviews for you.',
          button('Add your first topic', { kind: 'primary', icon_name: 'plus', on_click: () => ctx.go('topics') }));
      if (topics.length) {
        next_planned(today).then((next) => {
          if (!next || !content.isConnected) return;
          content.append(el('p', { class: 'muted' }, 'Next planned review: ',
            el('strong', { text: `${next.topic_name}` }), ` on ${pretty_day(next.scheduled_date)} (${relative_day(next.scheduled_date, today)}).`));
        }).catch(() => {});
      }
    } else {
      const ordered = order_sessions(sessions, mode);
      const open_count = counts.open;
      const order_toggle = el('div', { class: 'segmented', role: 'group', 'aria-label': 'Order of the list' },
        [['importance', 'Planner’s order'], ['time', 'By time']].map(([value, label]) => el('button', {
          type: 'button', class: 'segment', 'aria-pressed': String(mode === value), text: label,
          on: {
            click: async (event) => {
              if (mode === value) return;
              await with_busy(event.currentTarget, () => api('update_settings', { today_view_mode: value }));
              ctx.reload();
            },
          },
        })));
      content = el('section', { class: 'today-list', 'aria-label': 'Today’s reviews' },
        el('div', { class: 'list-head' },
          el('h2', { text: open_count ? `${plural(open_count, 'review')} to do` : counts.skipped ? 'Nothing planned is left open' : 'All of today’s reviews are done' }),
          order_toggle),
        open_count === 0 && counts.done > 0 ? el('p', { class: 'all-done' }, icon('check'), counts.skipped
          ? `Well done — ${counts.done} done; the ${plural(counts.skipped, 'skipped review')} ${counts.skipped === 1 ? 'has' : 'have'} a replacement on a later day.`
          : 'Well done — everything planned for today is complete.') : null,
        open_count === 0 && counts.done === 0 && counts.skipped > 0
          ? el('p', { class: 'muted', text: 'Everything of today was skipped; each skipped review has a replacement on a later day.' }) : null,
        mode === 'importance' && open_count > 1 ? el('p', { class: 'muted small', text: 'Topics you are closest to forgetting come first.' }) : null,
        el('ol', { class: 'session-list' }, ordered.map((s) => session_card(s, color_of(s), () => ctx.reload()))));
    }

    replace_children(root, header, stats_row(stats, counts, minutes_left, goal), streak_banner(day), day_banners(entries),
      content, more);
  },
};
