// Small SVG charts drawn from plain numbers: bars against reference lines, a calendar heatmap,
// stacked rows, paired bars and lines. Each chart is an <svg> with a viewBox, so it scales to
// the width of its card; colours come from CSS classes that read the theme's custom properties.
// Every chart carries a text summary for screen readers, and each mark a <title> for pointers.

const NS = 'http://www.w3.org/2000/svg';

export function svg(tag, attrs = {}, ...children) {
  const node = document.createElementNS(NS, tag);
  for (const [k, v] of Object.entries(attrs)) {
    if (v === null || v === undefined || v === false) continue;
    if (k === 'class') node.setAttribute('class', Array.isArray(v) ? v.flat(Infinity).filter(Boolean).join(' ') : v);
    else if (k === 'text') node.textContent = String(v);
    else node.setAttribute(k, String(v));
  }
  for (const c of children.flat(Infinity)) if (c) node.append(c);
  return node;
}

const tip = (text) => svg('title', { text });

function frame(width, height, label, cls) {
  return svg('svg', { viewBox: `0 0 ${width} ${height}`, class: ['chart', cls], role: 'img', 'aria-label': label, preserveAspectRatio: 'xMidYMid meet' });
}

// A round step for an axis that reaches `max` in about `n` steps.
function nice_step(max, n = 4) {
  const raw = Math.max(1, max) / n;
  const p = 10 ** Math.floor(Math.log10(raw));
  return [1, 2, 2.5, 5, 10].map((m) => m * p).find((s) => s >= raw);
}

// Vertical bars, one per entry of `bars` ({ value, label, title, cls, data }), against
// horizontal reference lines `refs` ({ value, label, cls }). `label` under a bar may be empty.
export function bar_chart({ bars, refs = [], summary, unit = '', width = 760, height = 240 }) {
  const m = { top: 14, right: 96, bottom: 34, left: 44 };
  const top = Math.max(1, ...bars.map((b) => b.value), ...refs.map((r) => r.value));
  const step = nice_step(top * 1.08);
  const y_max = Math.ceil((top * 1.08) / step) * step;
  const plot_w = width - m.left - m.right;
  const plot_h = height - m.top - m.bottom;
  const y = (v) => m.top + plot_h - (v / y_max) * plot_h;
  const band = plot_w / Math.max(1, bars.length);
  const root = frame(width, height, summary, 'bar-chart');
  for (let v = 0; v <= y_max + 1e-9; v += step) {
    root.append(svg('line', { class: 'grid-line', x1: m.left, x2: m.left + plot_w, y1: y(v), y2: y(v) }),
      svg('text', { class: 'axis-text', x: m.left - 6, y: y(v) + 4, 'text-anchor': 'end', text: `${v}${unit}` }));
  }
  bars.forEach((b, i) => {
    const x = m.left + i * band;
    const g = svg('g', { class: ['bar', b.cls], ...(b.data || {}) }, tip(b.title || `${b.value}${unit}`));
    if (b.marker) g.append(svg('rect', { class: ['day-band', b.marker], x: x + 0.5, y: m.top, width: Math.max(1, band - 1), height: plot_h }));
    const h = (b.value / y_max) * plot_h;
    g.append(svg('rect', { class: 'bar-fill', x: x + band * 0.15, y: y(b.value), width: band * 0.7, height: Math.max(0, h) }));
    if (b.label) g.append(svg('text', { class: 'axis-text', x: x + band / 2, y: height - m.bottom + 14, 'text-anchor': 'middle', text: b.label }));
    if (b.sublabel) g.append(svg('text', { class: 'axis-text sub', x: x + band / 2, y: height - m.bottom + 27, 'text-anchor': 'middle', text: b.sublabel }));
    root.append(g);
  });
  const label_y = spread_labels(refs.map((r) => y(r.value) + 4), REF_LABEL_GAP);
  refs.forEach((r, i) => {
    root.append(svg('g', { class: ['ref', r.cls] },
      svg('line', { class: 'ref-line', x1: m.left, x2: m.left + plot_w, y1: y(r.value), y2: y(r.value) }),
      svg('text', { class: 'ref-text', x: m.left + plot_w + 6, y: label_y[i], text: r.label })));
  });
  return root;
}

const REF_LABEL_GAP = 13;

// Baselines for labels wanted at `ys`, moved apart where they would print over each other (the
// lower one of two close labels goes down), in the order given.
export function spread_labels(ys, gap) {
  const order = ys.map((v, i) => i).sort((a, b) => ys[a] - ys[b]);
  const out = [...ys];
  for (let k = 1; k < order.length; k += 1) {
    const prev = out[order[k - 1]];
    if (out[order[k]] - prev < gap) out[order[k]] = prev + gap;
  }
  return out;
}

const WEEKDAY_ROWS = ['Mon', '', 'Wed', '', 'Fri', '', ''];
const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];

// A calendar grid of days (`days`: date strings in order, starting on a Monday), one column per
// week, shaded by `count(day)` against `busiest`; `marked(day)` outlines a day.
export function heatmap({ days, count, busiest, marked, title_of, summary }) {
  const cell = 13; const gap = 3; const left = 30; const top = 18;
  const weeks = Math.ceil(days.length / 7);
  const width = left + weeks * (cell + gap) + 4;
  const height = top + 7 * (cell + gap) + 4;
  const root = frame(width, height, summary, 'heatmap');
  root.setAttribute('width', width);
  WEEKDAY_ROWS.forEach((w, i) => w && root.append(svg('text', { class: 'axis-text', x: 0, y: top + i * (cell + gap) + cell - 2, text: w })));
  // A month is labelled above the first week it begins; none in the last two weeks. A label
  // needs three weeks of room, so when the grid opens with the tail of a month, that tail goes
  // unlabelled rather than the first whole month after it.
  const labels = [];
  for (let i = 0; i < days.length; i += 7) {
    const month = Number(days[i].slice(5, 7)) - 1;
    if (!labels.length || labels[labels.length - 1].month !== month) labels.push({ week: i / 7, month });
  }
  if (labels.length > 1 && labels[1].week - labels[0].week < 3) labels.shift();
  for (const { week, month } of labels)
    if (week < weeks - 2) root.append(svg('text', { class: 'axis-text month-label', x: left + week * (cell + gap), y: 11, text: MONTHS[month] }));
  days.forEach((day, i) => {
    const week = Math.floor(i / 7); const row = i % 7;
    const n = count(day);
    const level = n === 0 ? 0 : Math.min(4, Math.ceil((n / Math.max(1, busiest)) * 4));
    root.append(svg('rect', {
      class: ['heat', `heat-${level}`, marked(day) ? 'streak' : null], 'data-day': day, 'data-count': n,
      x: left + week * (cell + gap), y: top + row * (cell + gap), width: cell, height: cell, rx: 2,
    }, tip(title_of(day, n))));
  });
  return root;
}

// Horizontal rows split into segments: `rows` [{ label, counts }], `names` of the segments.
export function stacked_rows({ rows, names, summary, width = 760 }) {
  const row_h = 22; const gap = 8; const left = 130; const right = 40;
  const height = rows.length * (row_h + gap) + 4;
  const top = Math.max(1, ...rows.map((r) => r.counts.reduce((a, b) => a + b, 0)));
  const scale = (width - left - right) / top;
  const root = frame(width, height, summary, 'stacked-chart');
  rows.forEach((r, i) => {
    const y = i * (row_h + gap);
    root.append(svg('text', { class: 'axis-text row-label', x: left - 8, y: y + row_h / 2 + 4, 'text-anchor': 'end', text: r.label.length > 18 ? `${r.label.slice(0, 17)}…` : r.label }, tip(r.label)));
    let x = left;
    r.counts.forEach((n, s) => {
      if (!n) return;
      root.append(svg('rect', { class: ['segment-fill', `series-${s}`], x, y, width: n * scale, height: row_h }, tip(`${r.label}: ${n} ${names[s]}`)));
      x += n * scale;
    });
    const total = r.counts.reduce((a, b) => a + b, 0);
    root.append(svg('text', { class: 'axis-text', x: x + 6, y: y + row_h / 2 + 4, text: total }));
  });
  return root;
}

// Pairs of bars per group: `groups` [{ label, a, b, title }] as fractions 0..1 (null: no bar),
// with a horizontal line at `line` (a fraction) labelled `line_label`.
export function paired_bars({ groups, names, line, line_label, summary, width = 760, height = 230 }) {
  const m = { top: 12, right: 96, bottom: 30, left: 44 };
  const plot_w = width - m.left - m.right; const plot_h = height - m.top - m.bottom;
  const y = (v) => m.top + plot_h - v * plot_h;
  const band = plot_w / Math.max(1, groups.length);
  const root = frame(width, height, summary, 'paired-chart');
  for (let v = 0; v <= 1.0001; v += 0.25) {
    root.append(svg('line', { class: 'grid-line', x1: m.left, x2: m.left + plot_w, y1: y(v), y2: y(v) }),
      svg('text', { class: 'axis-text', x: m.left - 6, y: y(v) + 4, 'text-anchor': 'end', text: `${Math.round(v * 100)}%` }));
  }
  groups.forEach((g, i) => {
    const x = m.left + i * band;
    const node = svg('g', { class: 'pair' }, tip(g.title));
    [['a', g.a], ['b', g.b]].forEach(([k, v], j) => {
      if (v === null || v === undefined) return;
      node.append(svg('rect', { class: ['bar-fill', `pair-${k}`], x: x + band * (0.14 + j * 0.37), y: y(v), width: band * 0.33, height: v * plot_h }));
    });
    node.append(svg('text', { class: 'axis-text', x: x + band / 2, y: height - m.bottom + 16, 'text-anchor': 'middle', text: g.label }));
    root.append(node);
  });
  if (line !== null && line !== undefined) {
    root.append(svg('g', { class: 'ref ref-goal' },
      svg('line', { class: 'ref-line', x1: m.left, x2: m.left + plot_w, y1: y(line), y2: y(line) }),
      svg('text', { class: 'ref-text', x: m.left + plot_w + 6, y: y(line) + 4, text: line_label })));
  }
  root.dataset.names = names.join('|');
  return root;
}

// Lines over days: `series` [{ name, points: [{ label, value }] }] with values 0..100, x by index.
export function line_chart({ series, summary, width = 760, height = 220 }) {
  const m = { top: 12, right: 24, bottom: 30, left: 44 };
  const plot_w = width - m.left - m.right; const plot_h = height - m.top - m.bottom;
  const longest = Math.max(2, ...series.map((s) => s.points.length));
  const x = (i) => m.left + (i / (longest - 1)) * plot_w;
  const y = (v) => m.top + plot_h - (v / 100) * plot_h;
  const root = frame(width, height, summary, 'line-chart');
  for (let v = 0; v <= 100; v += 25) {
    root.append(svg('line', { class: 'grid-line', x1: m.left, x2: m.left + plot_w, y1: y(v), y2: y(v) }),
      svg('text', { class: 'axis-text', x: m.left - 6, y: y(v) + 4, 'text-anchor': 'end', text: `${v}%` }));
  }
  // At most six day labels, evenly spaced; the last day is labelled too when it has room.
  const step = Math.max(1, Math.ceil((longest - 1) / 5));
  const labelled = [];
  for (let i = 0; i < longest; i += step) labelled.push(i);
  if (longest - 1 - labelled[labelled.length - 1] >= step * 0.6) labelled.push(longest - 1);
  for (const i of labelled) {
    const label = series.find((s) => s.points[i])?.points[i].label;
    if (label) root.append(svg('text', { class: 'axis-text', x: x(i), y: height - m.bottom + 16, 'text-anchor': 'middle', text: label }));
  }
  series.forEach((s, k) => {
    const d = s.points.map((p, i) => `${i ? 'L' : 'M'}${x(i).toFixed(1)},${y(p.value).toFixed(1)}`).join(' ');
    const last = s.points.at(-1);
    root.append(svg('g', { class: ['series', `series-line-${k % 4}`] }, tip(s.name),
      svg('path', { class: 'line-path', d }),
      last ? svg('circle', { class: 'line-dot', cx: x(s.points.length - 1), cy: y(last.value), r: 4 }, tip(`${s.name}: ${last.value}% on ${last.label}`)) : null));
  });
  return root;
}
