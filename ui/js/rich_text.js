// Card text as the student typed it, shown with a small Markdown subset and TeX math:
// **bold**, *italics* (or _italics_), `code`, lists (lines starting with "- ", "* " or "1. "),
// $inline$ and $$display$$ formulas (\$ is a dollar sign). The stored text never changes; this
// only draws it. Everything goes in as text nodes or as the DOM KaTeX builds (no innerHTML, so
// the pages' content policy holds). KaTeX is loaded from the program's own files on first use; a
// formula it cannot read stays as typed, marked as an error.

import { el } from './dom.js';

const KATEX_MODULE = '../vendor/katex/katex.mjs';
const KATEX_STYLE = 'vendor/katex/katex.min.css';

/** @type {Promise<any> | null} */
let katex_loading = null;

function load_katex() {
  if (!katex_loading) {
    if (!document.querySelector('link[data-katex]')) {
      document.head.append(el('link', { rel: 'stylesheet', href: KATEX_STYLE, 'data-katex': 'true' }));
    }
    katex_loading = import(/* @vite-ignore */ new URL(KATEX_MODULE, import.meta.url).href).then((m) => m.default);
  }
  return katex_loading;
}

// --- inline ---------------------------------------------------------------------------------

// The formula's source as it stays shown until KaTeX has drawn it, or when KaTeX cannot.
function math_node(tex, display) {
  const delim = display ? '$$' : '$';
  return el(display ? 'div' : 'span', {
    class: ['math', display ? 'math-display' : 'math-inline'],
    dataset: { tex },
    text: `${delim}${tex}${delim}`,
  });
}

const INLINE = [
  { open: '`', close: '`', make: (inner) => el('code', { text: inner }), raw: true },
  { open: '**', close: '**', make: (inner) => el('strong', {}, inline(inner)) },
  { open: '__', close: '__', make: (inner) => el('strong', {}, inline(inner)) },
  { open: '*', close: '*', make: (inner) => el('em', {}, inline(inner)) },
  { open: '_', close: '_', make: (inner) => el('em', {}, inline(inner)) },
];

/**
 * The nodes of one line of text: emphasis, code and $math$.
 * @param {string} text
 * @returns {Node[]}
 */
function inline(text) {
  const out = [];
  let plain = '';
  const flush = () => { if (plain) { out.push(document.createTextNode(plain)); plain = ''; } };
  for (let i = 0; i < text.length;) {
    if (text[i] === '\\' && (text[i + 1] === '$' || text[i + 1] === '*' || text[i + 1] === '_' || text[i + 1] === '`')) {
      plain += text[i + 1];
      i += 2;
      continue;
    }
    if (text[i] === '$' && text[i + 1] !== '$') {
      const end = find_close(text, '$', i + 1);
      if (end > i + 1) {
        flush();
        out.push(math_node(text.slice(i + 1, end), false));
        i = end + 1;
        continue;
      }
    }
    const mark = INLINE.find((m) => text.startsWith(m.open, i));
    if (mark) {
      const start = i + mark.open.length;
      const end = find_close(text, mark.close, start);
      // Emphasis needs text right inside its marks: "2 * 3 * 4" stays as typed.
      const inner = end > start ? text.slice(start, end) : '';
      if (inner && (mark.raw || (inner.trim() === inner))) {
        flush();
        out.push(mark.make(inner));
        i = end + mark.close.length;
        continue;
      }
    }
    plain += text[i];
    i += 1;
  }
  flush();
  return out;
}

// Where `close` next stands in `text` from `from` on, not escaped by a backslash; -1 when nowhere.
function find_close(text, close, from) {
  for (let i = from; i <= text.length - close.length; i += 1) {
    if (text[i] === '\\') { i += 1; continue; }
    if (text.startsWith(close, i)) return i;
  }
  return -1;
}

// --- blocks ---------------------------------------------------------------------------------

const BULLET = /^\s*[-*]\s+(.*)$/;
const NUMBERED = /^\s*\d+[.)]\s+(.*)$/;

// The paragraphs and lists of a stretch of text without display math.
function blocks(text) {
  const out = [];
  let list = null;
  let kind = null;
  let para = [];
  const end_para = () => {
    if (!para.length) return;
    const p = el('p');
    para.forEach((line, k) => {
      if (k) p.append(el('br'));
      p.append(...inline(line));
    });
    out.push(p);
    para = [];
  };
  for (const line of text.split('\n')) {
    const bullet = BULLET.exec(line);
    const numbered = bullet ? null : NUMBERED.exec(line);
    const item = bullet || numbered;
    if (item) {
      end_para();
      const want = bullet ? 'ul' : 'ol';
      if (!list || kind !== want) {
        list = el(want);
        kind = want;
        out.push(list);
      }
      list.append(el('li', {}, inline(item[1])));
    } else if (!line.trim()) {
      end_para();
      list = null;
    } else {
      list = null;
      para.push(line);
    }
  }
  end_para();
  return out;
}

/**
 * The card text drawn into a new element of the given tag and class; formulas follow as soon
 * as KaTeX is loaded.
 * @param {string} text
 * @param {{ tag?: string, class_name?: string }} [options]
 * @returns {HTMLElement}
 */
export function rich_text(text, { tag = 'div', class_name = '' } = {}) {
  const root = el(tag, { class: ['rich-text', class_name || null] });
  const source = String(text ?? '');
  let rest = source;
  while (rest) {
    const open = find_close(rest, '$$', 0);
    const close = open >= 0 ? find_close(rest, '$$', open + 2) : -1;
    if (open < 0 || close < 0) {
      root.append(...blocks(rest));
      break;
    }
    if (open > 0) root.append(...blocks(rest.slice(0, open)));
    root.append(math_node(rest.slice(open + 2, close).trim(), true));
    rest = rest.slice(close + 2);
  }
  if (root.querySelector('.math')) typeset(root);
  return root;
}

/**
 * Draws every formula under `root` with KaTeX; resolves when all are drawn or marked as errors.
 * @param {HTMLElement} root
 */
export async function typeset(root) {
  const nodes = /** @type {HTMLElement[]} */ ([...root.querySelectorAll('.math:not(.math-done)')]);
  if (!nodes.length) return;
  let katex;
  try {
    katex = await load_katex();
  } catch {
    nodes.forEach((node) => node.classList.add('math-error'));
    return;
  }
  for (const node of nodes) {
    const tex = node.dataset.tex ?? '';
    const display = node.classList.contains('math-display');
    try {
      katex.render(tex, node, { displayMode: display, throwOnError: true, trust: false, output: 'htmlAndMathml' });
      node.classList.add('math-done');
    } catch (error) {
      node.textContent = display ? `$$${tex}$$` : `$${tex}$`;
      node.classList.add('math-error', 'math-done');
      node.title = `This formula could not be read: ${error instanceof Error ? error.message : String(error)}`;
    }
  }
  root.dispatchEvent(new CustomEvent('typeset', { bubbles: true }));
}
