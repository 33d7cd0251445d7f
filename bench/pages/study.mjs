// A made-up study as an export document, for the page benchmark: topics in subjects with a
// review history (completed sessions over the past months, the planned ones ahead), exams, a day
// off, vocabulary cards and a gym plan. The same figures always give the same study.

const SUBJECTS = ['Biology', 'Chemistry', 'History', 'Mathematics', 'Physics', 'Literature', 'Economics', 'Spanish',
  'Statistics', 'Philosophy', 'Geography', 'Computer science'];
const WORDS = ['Nonparametric', 'tests', 'Cell', 'membranes', 'Organic', 'reactions', 'The', 'Reformation', 'Linear',
  'algebra', 'Quantum', 'states', 'Romantic', 'poetry', 'Market', 'equilibrium', 'Irregular', 'verbs', 'Bayesian',
  'inference', 'Ethics', 'of', 'duty', 'Plate', 'tectonics', 'Graph', 'algorithms', 'Thermodynamics', 'Enzymes'];

// A small deterministic generator, so both runs of a comparison see the same data.
function random(seed) {
  let x = seed >>> 0 || 1;
  return () => {
    x ^= x << 13; x >>>= 0;
    x ^= x >> 17;
    x ^= x << 5; x >>>= 0;
    return x / 4294967296;
  };
}

function uuid(rand) {
  const hex = () => Math.floor(rand() * 16).toString(16);
  const part = (n) => Array.from({ length: n }, hex).join('');
  return `${part(8)}-${part(4)}-4${part(3)}-${'89ab'[Math.floor(rand() * 4)]}${part(3)}-${part(12)}`;
}

function day(offset) {
  const d = new Date();
  d.setDate(d.getDate() + offset);
  const pad = (n) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

// { topics, sessions, cards } as counts; answers the document's text for import_data.
export function study_document({ topics: topic_count, sessions: session_count, cards: card_count, exams: exam_count = 3 }) {
  const rand = random(topic_count * 7919 + session_count);
  const created = `${day(-400)}T08:00:00`;
  const subjects = SUBJECTS.slice(0, Math.max(4, Math.min(SUBJECTS.length, Math.ceil(topic_count / 160))));
  const palette = ['#337EA9', '#D9730D', '#448361', '#9065B0', '#C14C8A', '#CB912F', '#D44C47', '#2E7D7A', '#787774', '#5B6CC4', '#A5642C', '#3F8F3F'];
  const colors = Object.fromEntries(subjects.map((s, i) => [s, palette[i % palette.length]]));
  const topics = [];
  for (let i = 0; i < topic_count; i += 1) {
    const subject = subjects[i % subjects.length];
    const words = Array.from({ length: 2 + Math.floor(rand() * 3) }, () => WORDS[Math.floor(rand() * WORDS.length)]);
    const last = -1 - Math.floor(rand() * 20);
    topics.push({
      id: uuid(rand), name: `${words.join(' ')} ${i + 1}`, subject, priority: 1 + Math.floor(rand() * 5),
      description: i % 5 === 0 ? 'Chapter notes and the exercises at the end of the chapter.' : '', color: colors[subject],
      ease_factor: 2.5, interval: 1 + Math.floor(rand() * 20), repetitions: 1 + Math.floor(rand() * 6),
      next_review_date: day(1 + Math.floor(rand() * 30)), last_review_date: day(last), last_rating: 5 + Math.floor(rand() * 6),
      created_at: created, session_duration: null, stability: Math.round((2 + rand() * 40) * 10) / 10, difficulty: Math.round((3 + rand() * 5) * 100) / 100,
    });
  }
  // Per topic an equal share of sessions: most done in the past year, two planned ahead.
  const sessions = [];
  const per_topic = Math.max(1, Math.floor(session_count / Math.max(1, topic_count)));
  for (const t of topics) {
    for (let k = 0; k < per_topic && sessions.length < session_count; k += 1) {
      const planned = k >= per_topic - 2;
      const offset = planned ? 1 + Math.floor(rand() * 45) : -1 - Math.floor(rand() * 330);
      const date = day(offset);
      sessions.push({
        id: uuid(rand), topic_id: t.id, topic_name: t.name, subject: t.subject, scheduled_date: date,
        scheduled_time: rand() < 0.1 ? `${String(8 + Math.floor(rand() * 10)).padStart(2, '0')}:${rand() < 0.5 ? '00' : '30'}` : null,
        scheduled_duration: 25, completed_date: planned ? null : `${date}T18:00:00`, actual_duration: planned ? null : 25,
        rating: planned ? null : Math.floor(rand() * 11), notes: '', status: planned ? 'scheduled' : 'completed',
        is_rescheduled: 0, original_date: date, reschedule_reason: 'auto', created_at: created,
      });
    }
  }
  const exams = Array.from({ length: exam_count }, (_, i) => ({
    id: uuid(rand), name: `${subjects[i % subjects.length]} final`, subject: subjects[i % subjects.length], exam_date: day(10 + i * 9),
    importance: 2, topic_ids: '[]', notes: '', created_at: created,
  }));
  const flashcards = Array.from({ length: card_count }, (_, i) => ({
    id: uuid(rand), question: `What does “${WORDS[i % WORDS.length]}” mean (${i + 1})?`, answer: `The meaning of card ${i + 1}, in a sentence or two.`,
    subject: i % 3 === 0 ? 'Spanish' : subjects[i % subjects.length], topic_id: '', ease_factor: 2.5, interval: 1 + (i % 30),
    repetitions: i % 5, next_review_date: day((i % 40) - 10), last_review_date: day(-1 - (i % 20)), last_correct: i % 2,
    times_correct: i % 7, times_shown: (i % 7) + (i % 3), created_at: created,
  }));
  const special_dates = [
    { id: uuid(rand), name: 'Family visit', start_date: day(12), end_date: day(13), date_type: 'off', max_priority: 2, start_time: null, end_time: null, created_at: created },
    { id: uuid(rand), name: 'Part-time job', start_date: day(3), end_date: day(3), date_type: 'reduced', max_priority: 2, start_time: null, end_time: null, created_at: created },
  ];
  const sport = { id: uuid(rand), name: 'Gym', color: '#7C3AED', icon: '🏋️', show_in_calendar: 1, use_scheduling: 1, ease_factor: 2.5, interval: 2, repetitions: 3, notes: '', created_at: created };
  const fitness_workouts = Array.from({ length: 40 }, (_, i) => ({
    id: uuid(rand), sport_id: sport.id, name: i % 2 ? 'Legs' : 'Upper body', scheduled_date: day(i * 3 - 90),
    scheduled_time: i % 3 === 0 ? '07:00' : null, duration: 60, status: i * 3 - 90 < 0 ? 'completed' : 'planned',
    difficulty: i * 3 - 90 < 0 ? 5 : null, notes: '', created_at: created,
  }));
  return JSON.stringify({
    quillet_version: '1.3.0', exported_at: `${day(0)}T07:00:00`, topics, sessions, exams, flashcards, special_dates,
    study_restrictions: [], fitness_sports: [sport], fitness_workouts, fitness_exercises: [],
    settings: { max_sessions_per_day: 60, default_session_duration: 25, daily_goal_minutes: 240, desired_retention: 0.9, subject_colors: colors, user_name: 'Sam' },
  });
}
