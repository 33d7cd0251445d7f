// The memory model fitted to the student's own reviews: the Statistics card that fits it and
// compares it with the standard model on the newest reviews, and the Settings section that says
// which model plans and returns to the standard one.

import { el, replace_children } from '../dom.js';
import { api, try_api } from '../remote.js';
import { with_busy } from '../busy.js';
import { notify } from '../notice.js';
import { paired_bars } from '../charts.js';
import { button } from './common.js';

const pct = (v) => `${Math.round(v * 100)}%`;

function band_chart(title, bands, width) {
  const used = bands.filter((b) => b.reviews > 0);
  const groups = bands.map((b) => ({
    label: `${pct(b.low)}–${pct(b.high)}`,
    a: b.predicted, b: b.actual,
    title: b.reviews ? `${title}, predicted ${pct(b.low)}–${pct(b.high)}: ${b.reviews} reviews, expected ${pct(b.predicted)} recalled, actually ${pct(b.actual)}`
      : `Predicted ${pct(b.low)}–${pct(b.high)}: no reviews`,
  }));
  const summary = `${title}: ` + used.map((b) => `predicted ${pct(b.predicted)}, recalled ${pct(b.actual)} (${b.reviews})`).join('; ') + '.';
  return el('figure', { class: 'chart-figure fit-figure', dataset: { model: title } },
    el('h3', { class: 'fit-figure-title', text: title }),
    paired_bars({ groups, names: ['predicted', 'recalled'], line: null, line_label: '', summary, width }),
    el('figcaption', { class: 'muted small', text: summary }));
}

// What a fit found, in plain words.
function fit_outcome(fit, width, on_use) {
  if (!fit.success) {
    const m = /needs at least (\d+) reviews \((\d+) so far\)/.exec(fit.error || '');
    const text = m ? `Fitting needs at least ${m[1]} reviews that follow an earlier one; you have ${m[2]} so far. Keep reviewing and try again later.`
      : fit.error;
    return [el('p', { class: 'fit-verdict', text })];
  }
  const saved = fit.log_loss_default > 0 ? (fit.log_loss_default - fit.log_loss_fitted) / fit.log_loss_default : 0;
  const closer = saved >= 0 ? `${(saved * 100).toFixed(1)}% better` : `${(-saved * 100).toFixed(1)}% worse`;
  const verdict = fit.recommended
    ? 'The fitted model describes you clearly better. Using it is recommended: the plan will place reviews by how you actually remember.'
    : 'The standard model already describes your reviews about as well, so switching gains little.';
  return [
    el('p', { class: 'fit-verdict' },
      `Fitted to ${fit.reviews} reviews and checked on your newest ${fit.held_out}, which the fit did not see: its predictions were `,
      el('strong', { text: closer }), ' than the standard model\u2019s ',
      `(log loss ${fit.log_loss_fitted.toFixed(3)} against ${fit.log_loss_default.toFixed(3)}; off by ${pct(fit.rmse_bins_fitted)} instead of ${pct(fit.rmse_bins_default)} per band). `,
      verdict),
    el('div', { class: 'fit-charts' },
      band_chart('Standard model', fit.bands_default, width),
      band_chart('Fitted model', fit.bands_fitted, width)),
    fit.recommended ? button('Use the fitted model', { kind: 'primary', on_click: (event) => on_use(event.currentTarget) }) : null,
  ];
}

export function fit_card(width, ctx) {
  const result = el('div', { class: 'fit-result', 'aria-live': 'polite' });
  const chart_width = Math.max(320, Math.floor(width / 2) - 12);
  const use = (target) => with_busy(target, async () => {
    try {
      await api('use_fitted_memory_model', true);
    } catch {
      return;
    }
    notify('The plan now uses the memory model fitted to your reviews. Settings can return to the standard model.', { kind: 'success' });
    await ctx.reload();
  });
  const run = button('Fit to my reviews', {
    on_click: (event) => with_busy(/** @type {HTMLButtonElement} */ (event.currentTarget), async () => {
      // A history too short to fit is an answer to show here, not a failure.
      const fit = await try_api('fit_memory_model');
      if (!fit) {
        replace_children(result, el('p', { class: 'fit-verdict', text: 'The fit could not be run. Try again in a moment.' }));
        return;
      }
      replace_children(result, ...fit_outcome(fit, chart_width, use));
    }),
  });
  return el('section', { class: 'card chart-card', 'aria-labelledby': 'fit-title', dataset: { chart: 'fit' } },
    el('h2', { class: 'chart-title', id: 'fit-title', text: 'A memory model fitted to you' }),
    el('p', { class: 'chart-sentence', text: 'Quillet predicts recall with a standard memory model. It can fit the model to how you actually remember, '
      + 'learning from your older reviews and checking the result on your newest fifth, which the fit does not see.' }),
    run, result);
}

export function memory_model_section(settings, ctx) {
  const fitted = Array.isArray(settings.memory_weights);
  const back = button('Return to the standard model', {
    on_click: (event) => with_busy(/** @type {HTMLButtonElement} */ (event.currentTarget), async () => {
      try {
        await api('use_fitted_memory_model', false);
      } catch {
        return;
      }
      notify('The plan uses the standard memory model again.', { kind: 'success' });
      await ctx.reload();
    }),
  });
  return el('section', { class: 'settings-section memory-model' },
    el('h2', { text: 'Memory model' }),
    el('p', { class: 'model-in-use' }, 'In use: ', el('strong', { text: fitted ? 'fitted to your reviews' : 'the standard model' })),
    el('p', { class: 'muted small', text: fitted ? 'Reviews are planned with the weights fitted to your own history.'
      : 'Statistics can fit the model to your own reviews once you have done a few hundred.' }),
    fitted ? back : null);
}
