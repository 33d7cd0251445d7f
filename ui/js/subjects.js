// Subject colours: each topic carries its colour, and the setting subject_colors maps subjects to
// colours. The map may arrive as JSON text.

export const FALLBACK_COLOR = '#787774';

export function color_map(settings) {
  let value = settings ? settings.subject_colors : null;
  if (typeof value === 'string') {
    try {
      value = JSON.parse(value);
    } catch {
      value = null;
    }
  }
  return value && typeof value === 'object' && !Array.isArray(value) ? value : {};
}

export function is_color(text) {
  return typeof text === 'string' && /^#[0-9a-fA-F]{6}$/.test(text);
}

// Colour lookup for sessions: the topic's own colour first, then the subject's, then grey.
export function make_colorer(topics, settings) {
  const by_topic = new Map((topics || []).map((t) => [t.id, t.color]));
  const by_subject = color_map(settings);
  return (session_or_topic) => {
    const own = by_topic.get(session_or_topic.topic_id ?? session_or_topic.id);
    if (is_color(own)) return own;
    const subject_color = by_subject[session_or_topic.subject];
    if (is_color(subject_color)) return subject_color;
    return FALLBACK_COLOR;
  };
}
