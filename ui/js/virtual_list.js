// A long list drawn as a window over its rows: only the rows near the visible part of the
// scrolling area are in the page, with a spacer above and below standing in for the rest, so a
// list of thousands of rows costs what a screenful costs.
//
//   const list = virtual_list(tbody, { rows, key: (t) => t.id, draw: (t, i) => tr, estimate: 48,
//                                      semantics: 'table', header_rows: 1 });
//   list.set_rows(other_rows);   // after a filter or a sort
//   list.reveal(key);            // draws that row (scrolling to it) and answers its element
//
// A list too long to read whole comes a page at a time: `rows` holds null where a row is not read
// yet; the list draws a placeholder there and asks `load(from, to)` for the rows it is missing,
// which arrive through list.fill(offset, rows) (and may be let go again by list.forget).
//
// What stays as with a full list:
// - screen readers hear the list's full length and each row's place in it: a table gets
//   aria-rowcount and each row aria-rowindex; a list gets aria-setsize and aria-posinset;
// - the keyboard: rows a little beyond the visible part are drawn too, so Tab and Shift+Tab
//   reach the next row, which the browser scrolls into view, which draws the rows after it;
// - focus: the focused row stays drawn while it is nearby; when scrolled far away the list
//   keeps its key and focus returns to it when it is drawn again (reveal brings it back at once).
// Row heights are learned as rows are laid out (a ResizeObserver, so nothing forces a layout);
// rows not yet seen count as `estimate`. Drawing never reads layout: the first window is the top
// of the list (or the rows around the scroll position the list had last).

// Rows drawn beyond the visible part, either side (a paged list's first read covers them too).
export const OVERSCAN_PX = 600;
// A focused row this many rows outside the window is let go (focus moves to the list itself).
const FOCUS_KEEP_ROWS = 150;

/** @type {Set<any>} */
const live = new Set();
// Where each named list's window began when it was last drawn, so a list drawn again (the view
// reloaded after a change) starts where it was.
const last_first = new Map();

// Where the named list's window began when it was last drawn (0 when never): a paged list reads
// the rows there before it is drawn again.
/** @param {string} name */
export function last_window_start(name) {
  return last_first.get(name) ?? 0;
}

// The key of a row not read yet: no real key looks like it.
const pending_key = (i) => `\u0000${i}`;

/**
 * @template T
 * @param {HTMLElement} container the element whose children are the rows (a tbody, ul or ol)
 * @param {{rows: (T | null)[], key: (row: T) => string, draw: (row: T, index: number) => HTMLElement, estimate?: number,
 *          semantics?: 'table' | 'list', header_rows?: number, columns?: number, scroller?: HTMLElement | null,
 *          label_node?: HTMLElement | null, name?: string, load?: (from: number, to: number) => void, above_px?: number,
 *          overscan_later?: boolean,
 *          placeholder?: (index: number) => HTMLElement}} options
 */
export function virtual_list(container, options) {
  const estimate = options.estimate || 48;
  const semantics = options.semantics || 'list';
  const header_rows = options.header_rows || 0;
  const is_table = container.tagName === 'TBODY';
  const heights = new Map();
  /** @type {Map<string, HTMLElement>} */
  let drawn = new Map();
  let rows = options.rows;
  const keys_of = (list) => {
    const out = new Array(list.length);
    for (let i = 0; i < list.length; i += 1) out[i] = list[i] == null ? pending_key(i) : options.key(list[i]);
    return out;
  };
  let keys = keys_of(rows);
  let index_of = new Map(keys.map((k, i) => [k, i]));
  let first = 0;
  let last = -1;
  let gap = null;
  let parked_focus = null;
  let scheduled = false;

  const spacer = (edge) => {
    const node = is_table
      ? Object.assign(document.createElement('tr'), { className: `vl-spacer vl-${edge}` })
      : Object.assign(document.createElement('li'), { className: `vl-spacer vl-${edge}` });
    node.setAttribute('aria-hidden', 'true');
    if (!is_table) node.setAttribute('role', 'presentation');
    if (is_table) {
      const cell = document.createElement('td');
      cell.colSpan = options.columns || 1;
      node.append(cell);
    }
    return node;
  };
  const top = spacer('top');
  const bottom = spacer('bottom');
  const set_height = (node, px) => {
    const target = is_table ? /** @type {HTMLElement} */ (node.firstChild) : node;
    target.style.height = `${Math.max(0, px)}px`;
  };

  const row_gap = () => {
    if (gap === null) gap = is_table ? 0 : parseFloat(getComputedStyle(container).rowGap) || 0;
    return gap;
  };
  const height_of = (i) => (heights.get(keys[i]) ?? estimate) + row_gap();
  // Offset of row i from the list's top; a sum over the rows before it (cheap up to 10^5 rows).
  const offset_of = (i) => {
    let sum = 0;
    for (let j = 0; j < i; j += 1) sum += height_of(j);
    return sum;
  };

  const sizes = new ResizeObserver((entries) => {
    let changed = false;
    for (const entry of entries) {
      const node = /** @type {HTMLElement} */ (entry.target);
      const key = node.dataset.vlKey;
      if (key === undefined || !node.isConnected) continue;
      const h = entry.borderBoxSize?.[0]?.blockSize ?? node.getBoundingClientRect().height;
      if (h > 0 && heights.get(key) !== h) {
        heights.set(key, h);
        changed = true;
      }
    }
    if (changed) schedule();
  });

  const scroller = () => options.scroller || /** @type {HTMLElement | null} */ (container.closest('.main')) || document.scrollingElement;

  function apply_semantics(node, i) {
    if (semantics === 'table') node.setAttribute('aria-rowindex', String(i + 1 + header_rows));
    else {
      node.setAttribute('aria-setsize', String(rows.length));
      node.setAttribute('aria-posinset', String(i + 1));
    }
  }

  function mark_count() {
    const owner = options.label_node || (is_table ? container.closest('table') : container);
    if (semantics === 'table' && owner) owner.setAttribute('aria-rowcount', String(rows.length + header_rows));
  }

  // Draws rows [from, to] (inclusive), reusing the elements of rows already drawn.
  function draw_range(from, to, fresh = false) {
    const focused = /** @type {HTMLElement | null} */ (document.activeElement);
    const focused_row = focused && container.contains(focused) ? /** @type {HTMLElement | null} */ (focused.closest('[data-vl-key]')) : null;
    const focused_index = focused_row ? index_of.get(focused_row.dataset.vlKey) : undefined;
    if (focused_index !== undefined) {
      if (focused_index < from && from - focused_index <= FOCUS_KEEP_ROWS) from = focused_index;
      if (focused_index > to && focused_index - to <= FOCUS_KEEP_ROWS) to = focused_index;
    }
    const next = new Map();
    const nodes = [];
    let missing_from = -1;
    let missing_to = -1;
    for (let i = from; i <= to && i < rows.length; i += 1) {
      const key = keys[i];
      let node = fresh ? undefined : drawn.get(key);
      if (!node && rows[i] == null) {
        if (missing_from < 0) missing_from = i;
        missing_to = i;
        node = options.placeholder ? options.placeholder(i) : placeholder_row();
        node.dataset.vlKey = key;
      } else if (!node) {
        node = options.draw(rows[i], i);
        node.dataset.vlKey = key;
        sizes.observe(node);
      }
      apply_semantics(node, i);
      next.set(key, node);
      nodes.push(node);
    }
    if (focused_row) {
      parked_focus = { key: focused_row.dataset.vlKey, control: controls_in(focused_row).indexOf(focused) };
      if (!next.has(parked_focus.key) || next.get(parked_focus.key) !== focused_row) container_focus_target().focus({ preventScroll: true });
    }
    for (const [key, node] of drawn) {
      if (next.get(key) !== node) {
        sizes.unobserve(node);
        node.remove();
      }
    }
    drawn = next;
    first = from;
    if (options.name) last_first.set(options.name, from);
    last = Math.min(to, rows.length - 1);
    set_height(top, offset_of(first));
    let total_after = 0;
    for (let j = last + 1; j < rows.length; j += 1) total_after += height_of(j);
    set_height(bottom, total_after);
    // Put the rows in order between the spacers without moving those already in place.
    /** @type {Element} */
    let cursor = top;
    if (top.parentNode !== container) container.prepend(top);
    for (const node of nodes) {
      if (cursor.nextSibling !== node) cursor.after(node);
      cursor = node;
    }
    if (bottom.parentNode !== container || cursor.nextSibling !== bottom) cursor.after(bottom);
    // A focused row moved in the page loses focus in some browsers: it gets it back.
    if (focused_row && focused.isConnected && document.activeElement !== focused && next.get(focused_row.dataset.vlKey) === focused_row
        && (document.activeElement === document.body || document.activeElement === container_focus_target())) {
      focused.focus({ preventScroll: true });
      parked_focus = null;
    }
    if (parked_focus && next.has(parked_focus.key)) {
      const node = next.get(parked_focus.key);
      const target = controls_in(node)[parked_focus.control] || controls_in(node)[0];
      const waiting = document.activeElement === container_focus_target();
      parked_focus = null;
      if (target && waiting) target.focus({ preventScroll: true });
    }
    if (missing_from >= 0) options.load?.(missing_from, missing_to);
  }

  function placeholder_row() {
    const node = document.createElement(is_table ? 'tr' : 'li');
    node.className = 'vl-pending';
    node.setAttribute('aria-busy', 'true');
    node.style.height = `${estimate}px`;
    return node;
  }

  function container_focus_target() {
    const target = is_table ? container.closest('table') || container : container;
    if (!target.hasAttribute('tabindex')) target.setAttribute('tabindex', '-1');
    return /** @type {HTMLElement} */ (target);
  }

  // The rows that the visible part of the scroller shows, with a margin either side.
  function wanted_range(margin = OVERSCAN_PX) {
    const area = scroller();
    if (!area || !container.isConnected) return null;
    const area_rect = area === document.scrollingElement ? { top: 0, height: window.innerHeight } : area.getBoundingClientRect();
    const list_top = top.getBoundingClientRect().top - area_rect.top;
    const view_from = -list_top - margin;
    const view_to = -list_top + (area === document.scrollingElement ? window.innerHeight : area.clientHeight) + margin;
    let i = 0;
    let y = 0;
    while (i < rows.length && y + height_of(i) <= view_from) { y += height_of(i); i += 1; }
    const from = i;
    while (i < rows.length && y < view_to) { y += height_of(i); i += 1; }
    return { from: Math.min(from, Math.max(0, rows.length - 1)), to: Math.max(from, i - 1) };
  }

  function update(margin = OVERSCAN_PX) {
    scheduled = false;
    if (!container.isConnected) {
      stop();
      return;
    }
    // The table and the scrolling area may have come around the rows after the first drawing.
    mark_count();
    listen();
    const range = wanted_range(margin);
    if (!range) return;
    draw_range(range.from, range.to);
  }

  function schedule() {
    if (scheduled) return;
    scheduled = true;
    requestAnimationFrame(() => update());
  }

  let listening = null;
  function listen() {
    const area = scroller();
    const target = area === document.scrollingElement ? window : area;
    if (listening === target) return;
    if (listening) listening.removeEventListener('scroll', schedule);
    target?.addEventListener('scroll', schedule, { passive: true });
    listening = target;
  }

  function stop() {
    if (listening) listening.removeEventListener('scroll', schedule);
    listening = null;
    window.removeEventListener('resize', schedule);
    sizes.disconnect();
    live.delete(api);
  }

  // Tab or Shift+Tab from the edge row of the window: the next rows are drawn before the
  // browser moves focus, so focus goes on to them rather than out of the list.
  container.addEventListener('keydown', (event) => {
    if (event.key !== 'Tab') return;
    const row = /** @type {HTMLElement | null} */ (/** @type {Element} */ (event.target).closest?.('[data-vl-key]'));
    const i = row ? index_of.get(row.dataset.vlKey) : undefined;
    if (i === undefined) return;
    if (!event.shiftKey && i >= last - 1 && last < rows.length - 1) draw_range(first, Math.min(rows.length - 1, last + 10));
    if (event.shiftKey && i <= first + 1 && first > 0) draw_range(Math.max(0, first - 10), last);
  });

  // The first window: as many rows as fill a tall screen, read from no layout; fewer for a list
  // the caller knows to start below the screen (`above_px`, the height of what comes before it),
  // which the first update (before the frame is painted) draws as far as it shows. With
  // `overscan_later`, a list drawn from its top draws only the rows that fill the screen first and
  // the rows beyond them (for Tab and a short scroll) with the next frame, so that its first frame
  // waits for no row it does not show.
  function first_draw() {
    const start = last_first.get(options.name) ?? 0;
    const later = Boolean(options.overscan_later) && !start;
    // From its top a list has no rows above the screen to draw.
    const room = window.innerHeight + (start ? 2 : later ? 0 : 1) * OVERSCAN_PX - (start ? 0 : options.above_px || 0);
    const count = Math.max(1, Math.ceil(room / estimate));
    const from = Math.max(0, Math.min(start, rows.length - count));
    draw_range(from, Math.min(rows.length, from + count) - 1);
    mark_count();
    listen();
    window.addEventListener('resize', schedule);
    if (!later) {
      schedule();
      return;
    }
    scheduled = true;
    requestAnimationFrame(() => {
      update(0);
      setTimeout(schedule, 0);  // a task after this frame's painting
    });
  }

  const api = {
    container,
    // New rows (a filter, a sort, a changed selection): every drawn row is drawn again.
    set_rows(next_rows) {
      rows = next_rows;
      keys = keys_of(rows);
      index_of = new Map(keys.map((k, i) => [k, i]));
      mark_count();
      const from = Math.max(0, Math.min(first, rows.length - 1));
      const span = Math.max(last - first, Math.ceil(window.innerHeight / estimate));
      draw_range(from, rows.length ? Math.min(rows.length - 1, from + span) : -1, true);
      schedule();
    },
    // Draws the row of `key` (and the rows around it) and scrolls it into view; null when absent.
    reveal(key) {
      const i = index_of.get(key);
      if (i === undefined) return null;
      if (i < first || i > last) {
        const span = Math.max(last - first, Math.ceil(window.innerHeight / estimate));
        const from = Math.max(0, i - Math.floor(span / 2));
        draw_range(from, Math.min(rows.length - 1, from + span));
      }
      const node = drawn.get(key) || null;
      node?.scrollIntoView({ block: 'nearest' });
      schedule();
      return node;
    },
    has(key) {
      return index_of.has(key);
    },
    // Rows read for a paged list, from `offset` on: those drawn as placeholders are drawn now.
    fill(offset, page) {
      let shown = false;
      for (let j = 0; j < page.length && offset + j < rows.length; j += 1) {
        const i = offset + j;
        index_of.delete(keys[i]);
        rows[i] = page[j];
        keys[i] = options.key(page[j]);
        index_of.set(keys[i], i);
        if (i >= first && i <= last) shown = true;
      }
      if (shown && container.isConnected) draw_range(first, last);
    },
    // Lets rows of a paged list go (they are read again when wanted).
    forget(offset, count) {
      for (let i = offset; i < offset + count && i < rows.length; i += 1) {
        if (rows[i] == null || (i >= first && i <= last)) continue;
        index_of.delete(keys[i]);
        rows[i] = null;
        keys[i] = pending_key(i);
        index_of.set(keys[i], i);
      }
    },
    drawn_range: () => ({ first, last }),
    drawn_count: () => drawn.size,
    stop,
  };
  live.add(api);
  first_draw();
  return api;
}

function controls_in(node) {
  return [.../** @type {NodeListOf<HTMLElement>} */ (node.querySelectorAll('button, a[href], input, select, textarea, [tabindex]'))];
}

// Finds the row of `key` in the windowed lists inside `root`, drawing it when it is out of view.
/** @param {Element} root @param {string} attribute a data attribute such as 'data-topic-id' @param {string} id */
export function reveal_row(root, attribute, id) {
  for (const list of live) {
    if (!list.container.isConnected || !root.contains(list.container) || !list.has(id)) continue;
    const node = list.reveal(id);
    if (node && node.getAttribute(attribute) === id) return node;
    const inner = node?.querySelector(`[${attribute}="${CSS.escape(id)}"]`);
    if (inner) return inner;
  }
  return null;
}
