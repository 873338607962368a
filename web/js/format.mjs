// Turkish number and text helpers for the page.

const plain = new Intl.NumberFormat('tr-TR');

export function count(n) {
  return plain.format(n);
}

// "1.04 MB" style, as the service formats sizes, for sizes the page adds up.
export function bytes(n) {
  if (n < 1024) return `${n} B`;
  if (n < 1048576) return `${(n / 1024).toFixed(1)} KB`;
  return `${(n / 1048576).toFixed(2)} MB`;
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
