// The colour theme, loaded as a classic script in the head so that the page is drawn in the right
// colours from the start. The choice ("system", "light" or "dark") belongs to the pages and is
// kept in the browser's local storage; "system" follows the system's light or dark preference,
// also when it changes while the page is open. The theme shows as html[data-theme].
(function () {
  'use strict';
  var KEY = 'quillet.theme';
  var CHOICES = ['system', 'light', 'dark'];
  var query = window.matchMedia ? window.matchMedia('(prefers-color-scheme: dark)') : null;

  var kept = null; // the choice of this page when local storage is switched off

  function choice() {
    var stored = kept;
    try { stored = localStorage.getItem(KEY) || kept; } catch (_) { /* storage off */ }
    return CHOICES.indexOf(stored) >= 0 ? stored : 'system';
  }

  function apply() {
    var c = choice();
    var dark = c === 'dark' || (c === 'system' && query !== null && query.matches);
    document.documentElement.dataset.theme = dark ? 'dark' : 'light';
    document.documentElement.dataset.themeChoice = c;
  }

  function set(c) {
    if (CHOICES.indexOf(c) < 0) throw new Error('unknown theme: ' + c);
    kept = c;
    try { localStorage.setItem(KEY, c); } catch (_) { /* kept for this page only */ }
    apply();
  }

  if (query) {
    if (query.addEventListener) query.addEventListener('change', apply);
    else if (query.addListener) query.addListener(apply);
  }
  // Another window of the pages changed the choice.
  window.addEventListener('storage', function (event) { if (event.key === KEY) apply(); });
  apply();
  window.quilletTheme = { choice: choice, set: set, CHOICES: CHOICES.slice() };
})();
