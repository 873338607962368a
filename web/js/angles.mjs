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
