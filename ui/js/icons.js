// Small line icons drawn as inline SVG (no font or network needed). Decorative by default;
// pass a label to make the icon speak for itself.

const SVG_NS = 'http://www.w3.org/2000/svg';

const PATHS = {
  today: ['M12 3v2', 'M12 19v2', 'M3 12h2', 'M19 12h2', 'M5.6 5.6l1.4 1.4', 'M17 17l1.4 1.4',
    'M5.6 18.4L7 17', 'M17 7l1.4-1.4', 'M16 12a4 4 0 1 1-8 0a4 4 0 1 1 8 0'],
  calendar: ['M4 6h16v14H4z', 'M4 10h16', 'M8 3v4', 'M16 3v4'],
  topics: ['M5 4h11a3 3 0 0 1 3 3v13H8a3 3 0 0 1-3-3z', 'M5 17a3 3 0 0 1 3-3h11'],
  settings: ['M4 7h10', 'M18 7h2', 'M4 17h4', 'M12 17h8', 'M16 5v4', 'M10 15v4'],
  exams: ['M9 4h6v3H9z', 'M7 5.5H5v15h14v-15h-2', 'M9 12l2 2 4-4'],
  days_off: ['M3 20h18', 'M6 20c0-5 3-9 6-9s6 4 6 9', 'M12 11V4', 'M12 4l5 2-5 2'],
  flashcards: ['M7 4h12v14H7z', 'M4 7v13h12'],
  fitness: ['M6 9v6', 'M18 9v6', 'M3 11v2', 'M21 11v2', 'M6 12h12'],
  stats: ['M5 20V11', 'M12 20V5', 'M19 20v-7'],
  data: ['M5 6c0-1.7 3.1-3 7-3s7 1.3 7 3-3.1 3-7 3-7-1.3-7-3', 'M5 6v12c0 1.7 3.1 3 7 3s7-1.3 7-3V6',
    'M5 12c0 1.7 3.1 3 7 3s7-1.3 7-3'],
  check: ['M5 12.5l4.5 4.5L19 7.5'],
  skip: ['M4 12h12', 'M12 7l5 5-5 5', 'M20 6v12'],
  missed: ['M12 8v5', 'M12 16.5v.5', 'M10.3 4.1L2.6 18a2 2 0 0 0 1.7 3h15.4a2 2 0 0 0 1.7-3L13.7 4.1a2 2 0 0 0-3.4 0z'],
  pin: ['M9 4h6', 'M10 4v6l-3 4h10l-3-4V4', 'M12 14v7'],
  plus: ['M12 5v14', 'M5 12h14'],
  clock: ['M21 12a9 9 0 1 1-18 0a9 9 0 1 1 18 0', 'M12 7v5l3 2'],
  chevron_left: ['M15 5l-7 7 7 7'],
  chevron_right: ['M9 5l7 7-7 7'],
  trash: ['M4 7h16', 'M10 11v6', 'M14 11v6', 'M6 7l1 13h10l1-13', 'M9 7V4h6v3'],
  edit: ['M4 20h4L19 9l-4-4L4 16z', 'M13.5 6.5l4 4'],
  history: ['M3 12a9 9 0 1 0 3-6.7', 'M3 4v4h4', 'M12 8v4l3 2'],
  flame: ['M12 21c-4 0-7-2.7-7-6.5 0-3.5 2.5-5.5 4-8 .7 2 2 3 3 3 0-2.5 1-5 3-6.5.3 3 4 5.5 4 10 0 4.5-3 8-7 8z'],
  close: ['M6 6l12 12', 'M18 6L6 18'],
  refresh: ['M20 11a8 8 0 0 0-14.3-4.3L4 8.5', 'M4 4v4.5h4.5', 'M4 13a8 8 0 0 0 14.3 4.3L20 15.5', 'M20 20v-4.5h-4.5'],
  moved: ['M4 18c1.5-6 6-10 14-10', 'M14 4l4 4-4 4'],
  extra: ['M12 3v4', 'M12 17v4', 'M3 12h4', 'M17 12h4', 'M12 9a3 3 0 1 1 0 6a3 3 0 1 1 0-6'],
  catch_up: ['M3 12a9 9 0 1 0 9-9', 'M3 4v5h5'],
  info: ['M21 12a9 9 0 1 1-18 0a9 9 0 1 1 18 0', 'M12 11v6', 'M12 7.5v.5'],
  alert: ['M21 12a9 9 0 1 1-18 0a9 9 0 1 1 18 0', 'M12 7v6', 'M12 16.5v.5'],
  exam_soon: ['M12 3l9 16H3z', 'M12 10v4', 'M12 16.5v.5'],
  pause: ['M9 5v14', 'M15 5v14'],
  play: ['M7 5l12 7-12 7z'],
  stop: ['M6 6h12v12H6z'],
};

// icon('check') -> <svg>; icon('check', 'Done') gives it role img and that label.
export function icon(name, label = null, extra_class = null) {
  const svg = document.createElementNS(SVG_NS, 'svg');
  svg.setAttribute('viewBox', '0 0 24 24');
  svg.setAttribute('class', extra_class ? `icon ${extra_class}` : 'icon');
  svg.setAttribute('fill', 'none');
  svg.setAttribute('stroke', 'currentColor');
  svg.setAttribute('stroke-width', '1.8');
  svg.setAttribute('stroke-linecap', 'round');
  svg.setAttribute('stroke-linejoin', 'round');
  if (label) {
    svg.setAttribute('role', 'img');
    svg.setAttribute('aria-label', label);
    const title = document.createElementNS(SVG_NS, 'title');
    title.textContent = label;
    svg.append(title);
  } else {
    svg.setAttribute('aria-hidden', 'true');
    svg.setAttribute('focusable', 'false');
  }
  for (const d of PATHS[name] || PATHS.info) {
    const path = document.createElementNS(SVG_NS, 'path');
    path.setAttribute('d', d);
    svg.append(path);
  }
  return svg;
}
