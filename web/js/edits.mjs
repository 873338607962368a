// Which files the turn and mirror commands can change, and what the page
// says about an edit, in the user's terms.

import { extensionOf } from './paths.mjs';

const DRAWINGS = new Set(['dwg', 'dxf', 'cdr', 'cdt', 'eps', 'ai']);

// Why a file cannot be turned or mirrored, or null where it can. A drawing
// is shown by the preview inside it, which an edit would not change, and
// the image library writes no vector format.
export function editRefusal(name) {
  const ext = extensionOf(name);
  if (DRAWINGS.has(ext)) return 'Çizimler döndürülemez ve aynalanamaz: yalnızca içlerindeki önizleme gösteriliyor.';
  if (ext === 'svg') return 'SVG çizimleri döndürülemez ve aynalanamaz.';
  return null;
}

export function mirrorNotice(direction) {
  return direction === 'horizontal' ? 'Yatay aynalandı' : 'Dikey aynalandı';
}

// The failure of an edit: our sentence naming the file, then the
// platform's or the image library's own text.
export function editFailure(name, what, reason) {
  const verb = what === 'flip' ? 'aynalanamadı' : 'döndürülemedi';
  return reason ? `${name} ${verb}: ${reason}` : `${name} ${verb}.`;
}
