// DOM building without innerHTML: every text from the user or the backend goes in as a text node.

const PROPERTY_KEYS = new Set(['value', 'checked', 'disabled', 'hidden', 'selected', 'open',
  'htmlFor', 'tabIndex', 'draggable', 'indeterminate', 'multiple', 'required', 'readOnly']);

// el('button', {class: 'btn', on: {click}}, 'Save') builds one element.
// props: class (text or list), text, on (map of event handlers), dataset, style (map),
// any key of PROPERTY_KEYS as a property, everything else as an attribute (null/false skip it).
export function el(tag, props = {}, ...children) {
  const node = document.createElement(tag);
  apply_props(node, props);
  append(node, children);
  return node;
}

export function apply_props(node, props) {
  for (const [key, value] of Object.entries(props || {})) {
    if (value === undefined || value === null || value === false && !PROPERTY_KEYS.has(key)) continue;
    if (key === 'class') {
      const names = Array.isArray(value) ? value.filter(Boolean) : String(value).split(/\s+/).filter(Boolean);
      node.classList.add(...names);
    } else if (key === 'text') {
      node.textContent = String(value);
    } else if (key === 'on') {
      for (const [type, handler] of Object.entries(value)) node.addEventListener(type, handler);
    } else if (key === 'dataset') {
      for (const [name, v] of Object.entries(value)) node.dataset[name] = String(v);
    } else if (key === 'style') {
      for (const [name, v] of Object.entries(value)) {
        if (name.startsWith('--')) node.style.setProperty(name, String(v));
        else node.style[name] = v;
      }
    } else if (PROPERTY_KEYS.has(key)) {
      node[key] = value;
    } else {
      node.setAttribute(key, value === true ? '' : String(value));
    }
  }
}

// Appends children: nodes, texts and numbers (as text nodes), nested lists; null and false skipped.
export function append(node, children) {
  for (const child of children.flat(Infinity)) {
    if (child === null || child === undefined || child === false) continue;
    node.append(child instanceof Node ? child : document.createTextNode(String(child)));
  }
  return node;
}

export function clear(node) {
  while (node.firstChild) node.removeChild(node.firstChild);
  return node;
}

export function replace_children(node, ...children) {
  clear(node);
  return append(node, children);
}

let id_counter = 0;
// A unique element id for label/aria links.
export function unique_id(prefix = 'q') {
  id_counter += 1;
  return `${prefix}-${id_counter}`;
}
