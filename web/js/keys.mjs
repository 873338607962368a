// Keys by what their cap says, for the page's key tables.
//
// A letter is named in lower case whatever Shift and Caps Lock make of it,
// so a table never sees "R" for "r": where Shift changes a command (Shift+R
// turns left), the table asks `shiftKey`, which Caps Lock does not set. On
// the Turkish layout the I key types "ı" (Shift: "I") and the key beside it
// "i" (Shift: "İ"); all four are the page's "i". A letter of another script
// (a Cyrillic or Greek layout) is named by the Latin letter of its key's
// place. Every other key keeps its own name ("ArrowLeft", "+", " ").

const I_KEYS = new Set(['i', 'I', 'ı', 'İ']);

export function keyOf(e) {
  const k = e.key ?? '';
  if ([...k].length !== 1) return k;
  if (I_KEYS.has(k)) return 'i';
  const lower = k.toLocaleLowerCase('en');
  if (/^[a-z]$/.test(lower)) return lower;
  const place = /^Key([A-Z])$/.exec(e.code ?? '');
  if (place && /\p{L}/u.test(k) && !/\p{Script=Latin}/u.test(k)) return place[1].toLowerCase();
  return k;
}

// Whether Ctrl, Alt or the system key is held: such a combination belongs
// to the browser unless a table names it.
export function withCommandKey(e) {
  return e.ctrlKey || e.altKey || e.metaKey;
}
