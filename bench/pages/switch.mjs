// A view switch timed inside the page, shared by the Chromium benchmarks (handed to
// page.evaluate, so it uses nothing outside its own body) and the real window's probe
// (bench/pages/window_probe.mjs, served beside the pages).
//
// Switches to the view and answers the milliseconds from the address change to the first frame
// after the view has drawn everything it shows (the shell's "quillet:view-drawn" event, then
// one frame).
export async function time_switch(view) {
  const drawn = new Promise((resolve) => {
    const on = (event) => {
      if (event.detail !== view) return;
      window.removeEventListener('quillet:view-drawn', on);
      resolve();
    };
    window.addEventListener('quillet:view-drawn', on);
  });
  const t0 = performance.now();
  location.hash = `#/${view}`;
  await drawn;
  await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  return performance.now() - t0;
}

// The views the benchmarks switch to, with their labels; "calendar:week" is the calendar in its
// week mode.
export const VIEWS = [
  ['today', 'Today'], ['calendar', 'Calendar month'], ['calendar:week', 'Calendar week'], ['topics', 'Topics'],
  ['flashcards', 'Flashcards'], ['exams', 'Exams'], ['days_off', 'Days off'], ['fitness', 'Fitness'],
  ['stats', 'Statistics'], ['data', 'Data'], ['settings', 'Settings'],
];
