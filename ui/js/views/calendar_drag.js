// Dragging a planned session to another day of the calendar pins it there.

import { notify } from '../notice.js';
import { pin_session } from '../session_actions.js';

const DRAG_TYPE = 'application/x-quillet-session';

export function can_move(session, today) {
  return session.status === 'scheduled' && session.scheduled_date >= today;
}

// The handlers of a day cell or column that takes dropped sessions.
export function drop_handlers(day, cal) {
  return {
    dragover: (event) => {
      if (!event.dataTransfer.types.includes(DRAG_TYPE)) return;
      if (day < cal.today) return;
      event.preventDefault();
      event.dataTransfer.dropEffect = 'move';
      event.currentTarget.classList.add('drop-target');
    },
    dragleave: (event) => event.currentTarget.classList.remove('drop-target'),
    drop: async (event) => {
      event.currentTarget.classList.remove('drop-target');
      const id = event.dataTransfer.getData(DRAG_TYPE);
      const session = cal.by_id.get(id);
      if (!session) return;
      event.preventDefault();
      if (day < cal.today) {
        notify('Sessions can only be moved to today or a later day.', { kind: 'warning' });
        return;
      }
      if (day === session.scheduled_date) return;
      cal.state.selected = day;
      cal.state.focus_session = id;
      try {
        await pin_session(session, day, session.scheduled_time, cal.reload);
      } catch { /* already shown */ }
    },
  };
}

// The properties that make a session's chip or card draggable (when it may move).
export function drag_props(session, today) {
  if (!can_move(session, today)) return { draggable: false, on: {} };
  return {
    draggable: true,
    on: {
      dragstart: (event) => {
        event.dataTransfer.setData(DRAG_TYPE, session.id);
        event.dataTransfer.setData('text/plain', session.topic_name);
        event.dataTransfer.effectAllowed = 'move';
        event.currentTarget.classList.add('dragging');
      },
      dragend: (event) => event.currentTarget.classList.remove('dragging'),
    },
  };
}
