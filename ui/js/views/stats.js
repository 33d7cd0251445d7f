// Statistics: the streak and today's progress, the workload of the next 30 days against the
// daily goal, a year of reviews as a calendar heatmap, topics per memory level, whether the
// predicted recall holds up, and each exam's readiness on the way to it; a slider tries another
// recall target on a copy of the plan. Each chart says in a sentence what it shows.

import { el, replace_children } from '../dom.js';
import { api } from '../remote.js';
import { today_str, add_days, start_of_week, pretty_day, long_day, days_between } from '../dates.js';
import { minutes_label } from '../labels.js';
import { view_header, loading_state, failed_state } from './common.js';
import { bar_chart, heatmap, stacked_rows, paired_bars, line_chart } from '../charts.js';
import { fit_card } from './memory_fit.js';
import { retention_card } from './plan_preview.js';

const FORECAST_DAYS = 30;
const HEATMAP_DAYS = 365;

function card(id, title, sentence, ...body) {
  return el('section', { class: 'card chart-card', 'aria-labelledby': `${id}-title`, dataset: { chart: id } },
    el('h2', { class: 'chart-title', id: `${id}-title`, text: title }),
    el('p', { class: 'chart-sentence', text: sentence }),
    body);
}

function figure(chart, caption) {
  return el('figure', { class: 'chart-figure' }, chart, caption ? el('figcaption', { class: 'muted small', text: caption }) : null);
}

function legend(items) {
  return el('ul', { class: 'chart-legend' }, items.map(([cls, text]) => el('li', {}, el('span', { class: ['key', cls], 'aria-hidden': 'true' }), text)));
}

function stat(label, value, note) {
  return el('div', { class: 'progress-stat' },
    el('p', { class: 'progress-value', text: value }),
    el('p', { class: 'progress-label', text: label }),
    note ? el('p', { class: 'progress-note muted small', text: note }) : null);
}

function summary_card(stats) {
  const today_text = stats.today_scheduled === 0 ? 'Nothing planned today'
    : stats.today_all_done ? 'All done today' : `${stats.today_scheduled - Math.min(stats.today_scheduled, stats.today_completed)} still to do today`;
  return card('summary', 'Your progress', 'Your study streak counts the days in a row, up to yesterday, on which you did every planned session.',
    el('div', { class: 'progress-row' },
      stat('day streak', String(stats.streak), stats.streak === 1 ? 'one full day' : null),
      stat('done today', `${stats.today_completed} of ${stats.today_scheduled}`, today_text),
      stat('reviews done', String(stats.total_completed)),
      stat('topics', String(stats.total_topics)),
      stat('well remembered', String(stats.mastered_topics), 'Solid or Mastered')));
}

function forecast_card(workload, today, width) {
  const goal = workload.goal_minutes;
  const full_day = workload.max_sessions_per_day * workload.default_session_duration;
  const bars = workload.days.map((d, i) => {
    const notes = [d.kind === 'off' ? 'day off' : d.kind === 'reduced' ? 'reduced day' : null, d.over_goal ? 'over the goal' : null]
      .filter(Boolean);
    const name = d.special.length ? ` (${d.special.join(', ')})` : '';
    return {
      value: d.minutes,
      label: i % 3 === 0 ? pretty_day(d.date).split(' ').slice(1, 3).join(' ') : '',
      sublabel: d.kind === 'off' ? 'off' : d.kind === 'reduced' ? 'red.' : '',
      marker: d.kind === 'off' ? 'band-off' : d.kind === 'reduced' ? 'band-reduced' : null,
      cls: [d.over_goal ? 'over-goal' : null, d.date === today ? 'is-today' : null],
      title: `${long_day(d.date, false)}: ${minutes_label(d.minutes)} in ${d.sessions} session${d.sessions === 1 ? '' : 's'} (at most ${d.cap})${notes.length ? ` — ${notes.join(', ')}` : ''}${name}`,
      data: { 'data-day': d.date, 'data-minutes': d.minutes },
    };
  });
  const planned = workload.days.reduce((s, d) => s + d.minutes, 0);
  const over = workload.days.filter((d) => d.over_goal).length;
  const summary = `Planned minutes for the next ${FORECAST_DAYS} days: ${minutes_label(planned)} in all, ${over} day${over === 1 ? '' : 's'} over the daily goal of ${minutes_label(goal)}.`;
  return card('forecast', 'Workload, next 30 days',
    `Each bar is the study time planned for a day; the lines are your daily goal of ${minutes_label(goal)} and a full day of ${workload.max_sessions_per_day} sessions. Days off and reduced days are shaded.`,
    figure(bar_chart({
      bars, summary, unit: '', width,
      refs: [{ value: goal, label: 'daily goal', cls: 'ref-goal' }, { value: full_day, label: 'full day', cls: 'ref-cap' }],
    }), summary),
    legend([['key-bar', 'planned minutes'], ['key-over', 'over the goal'], ['key-off', 'day off'], ['key-reduced', 'reduced day']]));
}

function heatmap_card(review_days, streak, today) {
  const first = start_of_week(add_days(today, -HEATMAP_DAYS + 1));
  const days = [];
  for (let d = first; d <= today; d = add_days(d, 1)) days.push(d);
  const counts = new Map(review_days.days.map((d) => [d.date, d.reviews]));
  const streak_from = add_days(today, -streak);
  const marked = (day) => streak > 0 && day >= streak_from && day < today;
  const summary = `${review_days.total} review${review_days.total === 1 ? '' : 's'} done in the past 12 months; the busiest day had ${review_days.busiest}. Current streak: ${streak} day${streak === 1 ? '' : 's'}.`;
  return card('heatmap', 'Reviews, past 12 months',
    'Each square is a day, a column a week; the darker the square, the more reviews you did that day. The squares of your current streak are outlined.',
    el('div', { class: 'heatmap-scroll' }, figure(heatmap({
      days, busiest: review_days.busiest, summary,
      count: (day) => counts.get(day) || 0,
      marked,
      title_of: (day, n) => `${long_day(day)}: ${n === 0 ? 'no reviews' : n === 1 ? '1 review' : `${n} reviews`}${marked(day) ? ' (streak)' : ''}`,
    }), summary)),
    legend([['heat-0', 'none'], ['heat-2', 'some'], ['heat-4', 'most'], ['key-streak', `streak: ${streak} day${streak === 1 ? '' : 's'}`]]));
}

function levels_card(levels, width) {
  const rows = levels.subjects.map((s) => ({ label: s.subject || 'No subject', counts: s.counts }));
  const total = rows.reduce((a, r) => a + r.counts.reduce((x, y) => x + y, 0), 0);
  const summary = `${total} topics in ${rows.length} subject${rows.length === 1 ? '' : 's'} by memory level: ` +
    levels.levels.map((name, i) => `${rows.reduce((a, r) => a + r.counts[i], 0)} ${name}`).join(', ') + '.';
  return card('levels', 'Memory levels by subject',
    'Each row is a subject, split by how firmly its topics sit in memory, from New to Mastered.',
    rows.length ? figure(stacked_rows({ rows, names: levels.levels, summary, width }), summary) : el('p', { class: 'muted', text: 'No topics yet.' }),
    legend(levels.levels.map((name, i) => [`series-${i}`, name])));
}

function recall_card(recall, width) {
  const used = recall.bands.filter((b) => b.reviews > 0);
  const pct = (v) => `${Math.round(v * 100)}%`;
  const groups = recall.bands.map((b) => ({
    label: `${pct(b.low)}–${pct(b.high)}`,
    a: b.predicted, b: b.actual,
    title: b.reviews ? `Predicted ${pct(b.low)}–${pct(b.high)}: ${b.reviews} review${b.reviews === 1 ? '' : 's'}, expected ${pct(b.predicted)} recalled, actually ${pct(b.actual)}` : `Predicted ${pct(b.low)}–${pct(b.high)}: no reviews`,
  }));
  const summary = used.length ? `${recall.reviews} review${recall.reviews === 1 ? '' : 's'} compared: ` + used.map((b) => `predicted ${pct(b.predicted)}, recalled ${pct(b.actual)} (${b.reviews})`).join('; ') + '.'
    : 'No reviews to compare yet.';
  return card('recall', 'Predicted and actual recall',
    `For each review, the recall predicted when you did it, grouped into bands, against how often you actually recalled the topic (rated 3 or more). Your retention target is ${pct(recall.target)}; the first review of a topic has no prediction.`,
    used.length ? figure(paired_bars({ groups, names: ['predicted', 'recalled'], line: recall.target, line_label: 'target', summary, width }), summary)
      : el('p', { class: 'muted empty-chart', text: 'Once you have reviewed a topic twice, this shows whether the predictions hold.' }),
    used.length ? legend([['pair-a', 'predicted recall'], ['pair-b', 'actually recalled']]) : null);
}

function readiness_card(exams, today, width) {
  const series = exams.map((e) => ({
    name: `${e.name} (${pretty_day(e.exam_date)})`,
    points: e.days.map((d) => ({ label: pretty_day(d.date).split(' ').slice(1, 3).join(' '), value: d.readiness })),
  }));
  const summary = exams.length ? exams.map((e) => `${e.name} in ${days_between(today, e.exam_date)} days: ${e.days[0].readiness}% today, ${e.days.at(-1).readiness}% on the day`).join('; ') + '.'
    : 'No upcoming exams.';
  return card('readiness', 'Exam readiness',
    'How much of each exam\u2019s material you would recall if the exam were held on that day, assuming you do the planned reviews before it.',
    exams.length ? figure(line_chart({ series, summary, width }), summary) : el('p', { class: 'muted empty-chart', text: 'No upcoming exams.' }),
    exams.length ? legend(series.map((s, i) => [`series-line-${i % 4}`, s.name])) : null);
}

export const stats_view = {
  id: 'stats',
  title: 'Statistics',
  icon: 'stats',

  async show(root, ctx) {
    const today = today_str();
    if (!root.querySelector('.stats-grid')) replace_children(root, loading_state('Loading your statistics…'));
    let stats; let workload; let review_days; let levels; let recall; let readiness; let settings;
    try {
      [stats, workload, review_days, levels, recall, readiness, settings] = await Promise.all([
        api('get_stats'),
        api('get_workload', today, add_days(today, FORECAST_DAYS - 1)),
        api('get_review_days', add_days(today, -HEATMAP_DAYS - 7), today),
        api('get_memory_levels'),
        api('get_recall_bands'),
        api('get_exam_readiness_days'),
        api('get_settings'),
      ]);
    } catch {
      replace_children(root, failed_state('your statistics', () => ctx.reload()));
      return;
    }
    // Charts are drawn at the width of their card, so their text keeps its size.
    const CARD_INSET = 34; const GAP = 14;
    const full = Math.max(560, root.clientWidth - CARD_INSET);
    const half = window.matchMedia('(max-width: 1180px)').matches ? full : Math.max(420, Math.floor((root.clientWidth - GAP) / 2) - CARD_INSET);
    replace_children(root,
      view_header('Statistics', 'How your plan looks ahead and how your reviews have gone.'),
      el('div', { class: 'stats-grid' },
        summary_card(stats),
        forecast_card(workload, today, full),
        retention_card(settings, ctx),
        heatmap_card(review_days, stats.streak, today),
        levels_card(levels, half),
        recall_card(recall, half),
        readiness_card(readiness, today, half),
        fit_card(full, ctx)));
  },
};
