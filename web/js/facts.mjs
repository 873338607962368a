// What the details panel says about a file, from /api/get-details: Turkish
// names and readable values, and nothing the file does not say. A tag that
// is missing, empty or unreadable gives no row at all.

import { bytes, cameraName, count, decimal } from './format.mjs';

// "11/5", "28", "-2/3", "0.5" as a number; null for an empty or unreadable
// value (an empty text is not zero).
export function rational(text) {
  const t = String(text ?? '').trim();
  const frac = /^([+-]?\d+(?:\.\d+)?)\s*\/\s*(\d+(?:\.\d+)?)$/.exec(t);
  if (frac) {
    const d = Number(frac[2]);
    return d ? Number(frac[1]) / d : null;
  }
  if (!/^[+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?$/.test(t)) return null;
  return Number(t);
}

function integer(text) {
  const v = rational(String(text ?? '').trim().split(/\s+/)[0]);
  return v !== null && Number.isInteger(v) ? v : null;
}

function text(value) {
  const t = String(value ?? '').replace(/\s+/g, ' ').trim();
  return t || null;
}

function seconds(v) {
  if (v === null || !(v > 0)) return null;
  if (v >= 0.4) return `${decimal(v, 1)} sn`;
  return `1/${count(Math.round(1 / v))} sn`;
}

// The exposure time: ExposureTime, else the APEX shutter speed Tv
// (t = 2^-Tv), where the file gives either.
function exposure(x) {
  const t = rational(x.ExposureTime);
  if (t !== null) return seconds(t);
  const tv = rational(x.ShutterSpeedValue);
  return tv === null ? null : seconds(2 ** -tv);
}

// The f-number: FNumber, else the APEX aperture Av (N = 2^(Av/2)).
function aperture(x) {
  let n = rational(x.FNumber);
  if (n === null) {
    const av = rational(x.ApertureValue);
    n = av === null ? null : 2 ** (av / 2);
  }
  return n !== null && n > 0 ? `f/${decimal(n, 1)}` : null;
}

function focalLength(x) {
  const f = rational(x.FocalLength);
  if (f === null || !(f > 0)) return null;
  const film = integer(x.FocalLengthIn35mmFilm);
  const own = `${decimal(f, 1)} mm`;
  return film ? `${own} (35 mm karşılığı ${count(film)} mm)` : own;
}

function exposureBias(x) {
  const v = rational(x.ExposureBiasValue);
  if (v === null) return null;
  const sign = v > 0 ? '+' : v < 0 ? '−' : '';
  return `${sign}${decimal(Math.abs(v), 2)} EV`;
}

function flash(x) {
  const v = integer(x.Flash);
  if (v === null) return null;
  if (v & 0x20) return 'Flaş yok';
  const notes = [];
  const mode = (v >> 3) & 3;
  if (mode === 1) notes.push('zorunlu');
  if (mode === 2) notes.push('kapalı');
  if (mode === 3) notes.push('otomatik');
  if (v & 0x40) notes.push('kırmızı göz azaltma');
  const fired = v & 1 ? 'Patladı' : 'Patlamadı';
  return notes.length ? `${fired} (${notes.join(', ')})` : fired;
}

const ORIENTATION = {
  1: 'Normal',
  2: 'Yatay aynalı',
  3: '180° döndürülmüş',
  4: 'Dikey aynalı',
  5: 'Yatay aynalı, 270° saat yönünde döndürülecek',
  6: '90° saat yönünde döndürülecek',
  7: 'Yatay aynalı, 90° saat yönünde döndürülecek',
  8: '270° saat yönünde döndürülecek',
};
const EXPOSURE_PROGRAM = {
  1: 'Elle', 2: 'Program', 3: 'Diyafram öncelikli', 4: 'Enstantane öncelikli',
  5: 'Yaratıcı (alan derinliği)', 6: 'Hareket (hızlı enstantane)', 7: 'Portre', 8: 'Manzara',
};
const METERING = {
  1: 'Ortalama', 2: 'Merkez ağırlıklı', 3: 'Nokta', 4: 'Çok noktalı', 5: 'Desen', 6: 'Kısmi', 255: 'Diğer',
};
const EXPOSURE_MODE = { 0: 'Otomatik', 1: 'Elle', 2: 'Otomatik basamaklama' };
const WHITE_BALANCE = { 0: 'Otomatik', 1: 'Elle' };
const SCENE = { 0: 'Standart', 1: 'Manzara', 2: 'Portre', 3: 'Gece' };
const COLOUR_SPACE = { 1: 'sRGB', 2: 'Adobe RGB', 65535: 'Kalibre edilmemiş' };

function named(table, value) {
  const v = integer(value);
  return v === null ? null : table[v] ?? null;
}

function resolution(x) {
  const unit = { 2: 'dpi', 3: 'piksel/cm' }[integer(x.ResolutionUnit) ?? 2];
  const rx = rational(x.XResolution);
  const ry = rational(x.YResolution);
  if (!unit || rx === null || !(rx > 0)) return null;
  if (ry !== null && ry > 0 && ry !== rx) return `${decimal(rx)} × ${decimal(ry)} ${unit}`;
  return `${decimal(rx)} ${unit}`;
}

// "41/1 0/1 3050/100" with its hemisphere letter as signed degrees.
function coordinate(value, ref, [plus, minus]) {
  const r = text(ref)?.toUpperCase();
  if (!value || (r !== plus && r !== minus)) return null;
  const [d, m, s] = String(value).trim().split(/\s+/).map(rational);
  if (d === null || d === undefined || m === null || s === null) return null;
  const deg = d + (m ?? 0) / 60 + (s ?? 0) / 3600;
  if (!Number.isFinite(deg)) return null;
  return r === minus ? -deg : deg;
}

// The GPS position as signed decimal degrees, { lat, lon }, or null where
// the file gives no full position (both values with their hemispheres).
export function gpsPosition(x) {
  const lat = coordinate(x.GPSLatitude, x.GPSLatitudeRef, ['N', 'S']);
  const lon = coordinate(x.GPSLongitude, x.GPSLongitudeRef, ['E', 'W']);
  return lat === null || lon === null ? null : { lat, lon };
}

function position(x) {
  const p = gpsPosition(x);
  if (!p) return null;
  const part = (v, [plus, minus]) => `${decimal(Math.abs(v), 5)}° ${v < 0 ? minus : plus}`;
  return `${part(p.lat, ['K', 'G'])}, ${part(p.lon, ['D', 'B'])}`;
}

function altitude(x) {
  const a = rational(x.GPSAltitude);
  if (a === null) return null;
  return `${integer(x.GPSAltitudeRef) === 1 ? '−' : ''}${decimal(a, 1)} m`;
}

// "2019:07:14 18:03:22" as "14.07.2019 18:03:22".
function exifDate(value) {
  const t = text(value);
  if (!t) return null;
  const m = /^(\d{4}):(\d{2}):(\d{2})[ T](\d{2}:\d{2}(:\d{2})?)/.exec(t);
  return m ? `${m[3]}.${m[2]}.${m[1]} ${m[4]}` : t;
}

const PIXEL_MODES = {
  1: 'Siyah-beyaz (1 bit)',
  L: 'Gri',
  LA: 'Gri, saydam',
  'I;16': 'Gri (16 bit)',
  I: 'Gri (32 bit)',
  F: 'Gri (kayan noktalı)',
  P: 'Palet',
  RGB: 'RGB',
  RGBA: 'RGB, saydam',
  CMYK: 'CMYK',
  'Scalable Vector Graphics': 'Vektör grafiği (SVG)',
};

// The image library's name of a pixel mode, in Turkish; the drawings'
// fixed texts are Turkish already and pass unchanged.
export function pixelModeName(mode) {
  const m = text(mode);
  return m ? PIXEL_MODES[m] ?? m : null;
}

// The panel's rows, [label, value], most useful first.
export function factRows(d) {
  const x = d.exif ?? {};
  const dims = d.width && d.height ? `${d.width} × ${d.height}` : null;
  const mp = d.width && d.height && typeof d.megapixels === 'number' ? `${decimal(d.megapixels, 2)} MP` : null;
  const size = typeof d.sizeBytes === 'number' ? `${bytes(d.sizeBytes)} (${count(d.sizeBytes)} bayt)` : null;
  const lens = text(x.LensModel) ? cameraName(x.LensMake, x.LensModel) : null;
  const iso = integer(x.ISOSpeedRatings ?? x.PhotographicSensitivity);
  const rows = [
    ['Çekim tarihi', exifDate(x.DateTimeOriginal)],
    ['Ad', text(d.name)],
    ['Megapiksel', mp],
    ['Boyutlar', dims],
    ['Dosya boyutu', size],
    ['Kamera', text(cameraName(x.Make, x.Model))],
    ['Objektif', lens],
    ['Pozlama süresi', exposure(x)],
    ['Diyafram', aperture(x)],
    ['ISO', iso === null ? null : count(iso)],
    ['Odak uzaklığı', focalLength(x)],
    ['Pozlama telafisi', exposureBias(x)],
    ['Pozlama programı', named(EXPOSURE_PROGRAM, x.ExposureProgram)],
    ['Pozlama modu', named(EXPOSURE_MODE, x.ExposureMode)],
    ['Ölçüm modu', named(METERING, x.MeteringMode)],
    ['Flaş', flash(x)],
    ['Beyaz dengesi', named(WHITE_BALANCE, x.WhiteBalance)],
    ['Sahne türü', named(SCENE, x.SceneCaptureType)],
    ['GPS konumu', position(x)],
    ['Yükseklik', position(x) ? altitude(x) : null],
    ['Yön', named(ORIENTATION, x.Orientation)],
    ['Renk uzayı', named(COLOUR_SPACE, x.ColorSpace)],
    ['Çözünürlük', resolution(x)],
    ['Yazılım', text(x.Software)],
    ['Sanatçı', text(x.Artist)],
    ['Telif hakkı', text(x.Copyright)],
    ['Açıklama', text(x.ImageDescription)],
    ['Değiştirilme', text(d.modified)],
    ['Biçim', text(d.format)],
    ['Piksel modu', pixelModeName(d.colorMode)],
    ['Klasör', text(d.directory)],
  ];
  return rows.filter(([, v]) => v !== null && v !== undefined && v !== '');
}
