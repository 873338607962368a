// The details of a file: /api/get-details asked once for each version of
// the file (the viewer sizes the picture by them, the panel lists them),
// and the panel itself, most useful first, with every EXIF tag behind
// "Tüm etiketler".

import { api } from './api.mjs';
import { escapeHtml, count } from './format.mjs';
import { factRows } from './facts.mjs';
import { versionOf } from './pictures.mjs';

const KEPT = 200;
const known = new Map(); // path + version -> promise of the reply

// The details reply for `path` as it is now; a failed request is not kept,
// so that the next call asks again.
export function detailsOf(path) {
  const key = `${versionOf(path)}\n${path}`;
  let p = known.get(key);
  if (!p) {
    p = api.details(path);
    known.set(key, p);
    p.catch(() => known.delete(key));
    if (known.size > KEPT) known.delete(known.keys().next().value);
  }
  return p;
}

// Whether the raw table is open; it stays so from one picture to the next.
let allTags = false;

export function renderDetails(d) {
  const list = factRows(d).map(([label, value]) => `<dt>${label}</dt><dd>${escapeHtml(value)}</dd>`).join('');
  const tags = Object.entries(d.exif ?? {});
  const table = tags.length
    ? `<button type="button" class="tags-toggle" aria-expanded="${allTags}" aria-controls="exif-table">` +
      `Tüm etiketler <span class="tags-count">${count(tags.length)}</span></button>` +
      `<table class="exif" id="exif-table"${allTags ? '' : ' hidden'}><caption>EXIF etiketleri (${count(tags.length)})</caption>` +
      '<thead><tr><th scope="col">Etiket</th><th scope="col">Değer</th></tr></thead><tbody>' +
      tags.map(([k, v]) => `<tr><th scope="row">${escapeHtml(k)}</th><td>${escapeHtml(v)}</td></tr>`).join('') +
      '</tbody></table>'
    : '<p class="quiet">Bu dosyada EXIF bilgisi yok.</p>';
  return `<dl class="facts">${list}</dl>${table}`;
}

function wireToggle(el) {
  const b = el.querySelector('.tags-toggle');
  if (!b) return;
  b.addEventListener('click', () => {
    allTags = b.getAttribute('aria-expanded') !== 'true';
    b.setAttribute('aria-expanded', String(allTags));
    el.querySelector('#exif-table').hidden = !allTags;
  });
}

// Fills `el` with the details of `path`; a later call wins over an
// earlier one that is still waiting.
let token = 0;
export async function showDetails(el, path) {
  const mine = ++token;
  el.setAttribute('aria-busy', 'true');
  el.innerHTML = '<p class="quiet">Ayrıntılar yükleniyor…</p>';
  let d;
  try {
    d = await detailsOf(path);
  } catch (e) {
    if (mine !== token) return null;
    el.removeAttribute('aria-busy');
    el.innerHTML = `<p class="error-text">Ayrıntılar alınamadı: ${escapeHtml(e.message)}</p>`;
    return null;
  }
  if (mine !== token) return null;
  el.removeAttribute('aria-busy');
  if (d.error) {
    el.innerHTML = `<p class="error-text">${escapeHtml(d.error)}</p>`;
    return null;
  }
  el.innerHTML = renderDetails(d);
  wireToggle(el);
  return d;
}
