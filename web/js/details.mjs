// The details panel: /api/get-details as a readable list, most useful
// first, then every EXIF tag in a table.

import { api } from './api.mjs';
import { cameraName, escapeHtml } from './format.mjs';

const num = new Intl.NumberFormat('tr-TR', { maximumFractionDigits: 2 });

function rational(text) {
  const m = /^(-?\d+)\/(\d+)$/.exec(String(text).trim());
  if (!m) {
    const f = Number(text);
    return Number.isFinite(f) ? f : null;
  }
  const d = Number(m[2]);
  return d ? Number(m[1]) / d : null;
}

function exposure(text) {
  const v = rational(text);
  if (v === null || v <= 0) return text;
  if (v >= 1) return `${num.format(v)} sn`;
  return `1/${Math.round(1 / v)} sn`;
}

function fNumber(text) {
  const v = rational(text);
  return v === null ? text : `f/${num.format(v)}`;
}

function focal(text) {
  const v = rational(text);
  return v === null ? text : `${num.format(v)} mm`;
}

// "41/1 0/1 3050/100" with its reference letter, as decimal degrees.
function gps(exif) {
  const part = (value, ref) => {
    if (!value) return null;
    const [d, m, s] = String(value).trim().split(/\s+/).map(rational);
    if (d === null || d === undefined) return null;
    let deg = d + (m ?? 0) / 60 + (s ?? 0) / 3600;
    if (ref === 'S' || ref === 'W') deg = -deg;
    return deg;
  };
  const lat = part(exif.GPSLatitude, exif.GPSLatitudeRef);
  const lon = part(exif.GPSLongitude, exif.GPSLongitudeRef);
  if (lat === null || lon === null || !Number.isFinite(lat) || !Number.isFinite(lon)) return null;
  return `${lat.toFixed(5)}, ${lon.toFixed(5)}`;
}

// "2019:07:14 18:03:22" as "14.07.2019 18:03:22".
function exifDate(text) {
  const m = /^(\d{4}):(\d{2}):(\d{2})[ T](\d{2}:\d{2}(:\d{2})?)/.exec(String(text ?? ''));
  return m ? `${m[3]}.${m[2]}.${m[1]} ${m[4]}` : text;
}

function row(label, value) {
  if (value === undefined || value === null || value === '') return '';
  return `<dt>${label}</dt><dd>${escapeHtml(value)}</dd>`;
}

export function renderDetails(d) {
  const x = d.exif ?? {};
  const camera = cameraName(x.Make, x.Model);
  const dims = d.width && d.height ? `${d.width} × ${d.height}` : '';
  const mp = d.megapixels ? `${num.format(d.megapixels)} MP` : '';
  const iso = x.ISOSpeedRatings ?? x.PhotographicSensitivity ?? x.ISOSpeed;
  const taken = x.DateTimeOriginal ?? x.DateTimeDigitized ?? x.DateTime;
  // Without ExposureTime, the APEX shutter speed gives it: t = 2^-Tv.
  const tv = x.ExposureTime ? null : rational(x.ShutterSpeedValue ?? '');
  const shutter = x.ExposureTime ? exposure(x.ExposureTime) : tv !== null ? exposure(String(2 ** -tv)) : '';
  const list =
    row('Çekim tarihi', taken ? exifDate(taken) : '') +
    row('Ad', d.name) +
    row('Megapiksel', mp) +
    row('Boyutlar', dims) +
    row('Dosya boyutu', d.sizeFormatted ? `${d.sizeFormatted} (${d.sizeBytes?.toLocaleString('tr-TR')} bayt)` : '') +
    row('Kamera', camera) +
    row('Pozlama', shutter) +
    row('ISO', iso) +
    row('Objektif', x.LensModel ?? x.LensMake) +
    row('Diyafram', x.FNumber ? fNumber(x.FNumber) : '') +
    row('Odak uzaklığı', x.FocalLength ? focal(x.FocalLength) : '') +
    row('GPS', gps(x)) +
    row('Değiştirilme', d.modified) +
    row('Biçim', d.format) +
    row('Piksel modu', d.colorMode) +
    row('Konum', d.directory);
  const tags = Object.entries(x);
  const table = tags.length
    ? `<table class="exif"><caption>EXIF etiketleri (${tags.length})</caption><thead><tr><th scope="col">Etiket</th><th scope="col">Değer</th></tr></thead><tbody>` +
      tags.map(([k, v]) => `<tr><th scope="row">${escapeHtml(k)}</th><td>${escapeHtml(v)}</td></tr>`).join('') +
      '</tbody></table>'
    : '<p class="quiet">Bu dosyada EXIF bilgisi yok.</p>';
  return `<dl class="facts">${list}</dl>${table}`;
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
    d = await api.details(path);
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
  return d;
}
