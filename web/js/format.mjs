// Turkish number and text helpers: every number the page shows is written
// here, with the decimal comma and the full stop between thousands.

const plain = new Intl.NumberFormat('tr-TR');
const fixed = new Map();
const upTo = new Map();

function formatter(cache, digits, options) {
  let f = cache.get(digits);
  if (!f) {
    f = new Intl.NumberFormat('tr-TR', options(digits));
    cache.set(digits, f);
  }
  return f;
}

export function count(n) {
  return plain.format(n);
}

// `n` with exactly `digits` decimals ("1,50").
export function fixedDecimal(n, digits) {
  return formatter(fixed, digits, (d) => ({ minimumFractionDigits: d, maximumFractionDigits: d })).format(n);
}

// `n` with at most `digits` decimals, trailing zeros dropped ("2,2", "57").
export function decimal(n, digits = 2) {
  return formatter(upTo, digits, (d) => ({ maximumFractionDigits: d })).format(n);
}

// A byte count in the service's units (B, then KB with one decimal, then MB
// with two), chosen before rounding, and GB with two decimals from 1 GiB on.
export function bytes(n) {
  if (!Number.isFinite(n) || n < 0) return '';
  if (n < 1024) return `${count(n)} B`;
  if (n < 1048576) return `${fixedDecimal(n / 1024, 1)} KB`;
  if (n < 1073741824) return `${fixedDecimal(n / 1048576, 2)} MB`;
  return `${fixedDecimal(n / 1073741824, 2)} GB`;
}

export function escapeHtml(text) {
  return String(text).replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c]);
}

// The camera as "Make Model", without the make twice where the model
// already begins with it, or with the make's first word ("Canon" + "Canon
// PowerShot SX60 HS", "NIKON CORPORATION" + "NIKON D70").
export function cameraName(make, model) {
  const m = String(make ?? '').replace(/\s+/g, ' ').trim();
  const d = String(model ?? '').replace(/\s+/g, ' ').trim();
  const lower = (t) => t.toLocaleLowerCase('en');
  const brand = m.split(' ')[0];
  if (brand && (lower(d) === lower(brand) || lower(d).startsWith(`${lower(brand)} `))) return d;
  return [m, d].filter(Boolean).join(' ');
}
