// Angles of a turn as the user gives them (clockwise, in degrees, with the
// decimal comma or the full stop), as the rotate route wants them, and as
// the notice says them back.

import { decimal } from './format.mjs';

// A clockwise angle chosen in the page, as the rotate route wants it. The
// route turns 90, 180 and 270 clockwise without resampling, and every other
// angle counter-clockwise. The angle is first brought into [0, 360), so
// that -90 (a quarter turn to the left) goes as 270 and -270 as 90; any
// other angle goes as the shorter turn, so 315 clockwise is 45 the other way.
export function degreesForService(clockwise) {
  const a = ((clockwise % 360) + 360) % 360;
  if (a === 0) return 0;
  if (a === 90 || a === 180 || a === 270) return a;
  return a > 180 ? 360 - a : -a;
}

// The angle typed in the dialog: "12,5", "12.5", "-45", "−45" (the
// typographic minus) and "30°" are all read; anything else is null.
export function parseAngle(text) {
  const t = String(text ?? '')
    .trim()
    .replace(/\s*°$/, '')
    .replace(/^[\u2212\u2013]/, '-');
  if (!/^[+-]?(\d+([.,]\d*)?|[.,]\d+)$/.test(t)) return null;
  const v = Number(t.replace(',', '.'));
  return Number.isFinite(v) ? v : null;
}

// The notice for a turn by `clockwise` degrees, in the user's own terms.
export function turnNotice(clockwise) {
  const amount = `${decimal(Math.abs(clockwise), 2)}°`;
  return clockwise < 0 ? `${amount} saat yönünün tersine döndürüldü` : `${amount} saat yönünde döndürüldü`;
}
