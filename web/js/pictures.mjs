// Which address shows a picture, for a tile or for the viewer. Every image
// request of the page is made here, so the choice between the stored file
// and a browser-ready rendition sits in one place: `sharpestSource`.

import { extensionOf } from './paths.mjs';

// Thumbnail sizes the service caches; a request is rounded up to one of them.
const TILE_STEPS = [128, 256, 512];
// Largest rendition the service makes on request.
export const MAX_RENDITION = 2048;
// Above this many pixels the browser's decoded bitmap (4 bytes a pixel)
// would take more memory than the page may: 48 MP is about 190 MB, which
// takes the 45 MP cameras' photos and keeps the page under 500 MB.
export const MAX_BROWSER_PIXELS = 48e6;
// The longest side a browser decodes into one bitmap.
const MAX_BROWSER_SIDE = 32767;

// Raster formats by the image library's name (the details' `format`) that
// the browser decodes itself, with their MIME types.
const BROWSER_FORMATS = new Map([
  ['JPEG', 'image/jpeg'], ['PNG', 'image/png'], ['GIF', 'image/gif'], ['WEBP', 'image/webp'],
  ['AVIF', 'image/avif'], ['BMP', 'image/bmp'], ['ICO', 'image/x-icon'],
]);
// The same by extension, for a file the library could not name.
const BY_EXTENSION = new Map([
  ['jpg', 'JPEG'], ['jpeg', 'JPEG'], ['jpe', 'JPEG'], ['jfif', 'JPEG'], ['png', 'PNG'], ['gif', 'GIF'],
  ['webp', 'WEBP'], ['avif', 'AVIF'], ['bmp', 'BMP'], ['ico', 'ICO'],
]);
// Formats that may hold an animation the browser plays.
const MAY_ANIMATE = new Set(['GIF', 'PNG', 'WEBP']);

// A counter per path, raised after an edit so that the address changes and
// the browser asks again; the service ignores the extra parameter.
const versions = new Map();

export function bumpVersion(path) {
  versions.set(path, (versions.get(path) ?? 0) + 1);
}

export function versionOf(path) {
  return versions.get(path) ?? 0;
}

function address(route, path, size) {
  const q = new URLSearchParams({ path });
  if (size) q.set('size', String(size));
  const v = versions.get(path);
  if (v) q.set('v', String(v));
  return `${route}?${q}`;
}

// The thumbnail step a tile of `cssPixels` asks for on this screen.
export function tileStep(cssPixels, dpr = window.devicePixelRatio || 1) {
  const px = Math.ceil(cssPixels * dpr);
  return TILE_STEPS.find((s) => s >= px) ?? TILE_STEPS[TILE_STEPS.length - 1];
}

// A grid tile's picture, `cssPixels` wide.
export function tileUrl(path, cssPixels) {
  return address('thumbnail', path, tileStep(cssPixels));
}

// A rendition whose longest side is at most `devicePixels` (never enlarged
// by the service); upright, 8-bit sRGB, in a format every browser decodes.
export function renditionUrl(path, devicePixels) {
  return address('thumbnail', path, Math.min(Math.ceil(devicePixels), MAX_RENDITION));
}

// The file as stored.
export function fileUrl(path) {
  return address('image-stream', path);
}

function orientationTag(details) {
  const tag = Number(String(details?.exif?.Orientation ?? '1').trim());
  return Number.isInteger(tag) && tag >= 1 && tag <= 8 ? tag : 1;
}

// The picture's size as it is shown, upright: the details give the stored
// size, and orientation tags 5 to 8 turn it a quarter. Null where the
// image library gave no size.
export function uprightSize(details) {
  const w = Number(details?.width) || 0;
  const h = Number(details?.height) || 0;
  if (!w || !h) return null;
  return orientationTag(details) >= 5 ? { w: h, h: w } : { w, h };
}

// The raster format the browser would decode, by the library's name for
// the content or, where it named none, by the extension; null for others.
function browserFormat(name, details) {
  const named = String(details?.format ?? '').toUpperCase();
  if (BROWSER_FORMATS.has(named)) return named;
  if (details && details.width) return null; // the library knows it, the browser does not
  return BY_EXTENSION.get(extensionOf(name)) ?? null;
}

// The sharpest form of a picture the viewer can show: the file itself,
// where the browser decodes it and draws it as the image library does, or
// else the service's rendition ({ source: 'rendition', reason }). Regions
// of the file from the service are to take the rendition's place for every
// reason but 'unknown': 'not-decodable' (TIFF, HEIF, drawings' previews),
// 'orientation' (the browser applies only a JPEG's orientation tag
// reliably), 'too-large' (a decoded bitmap beyond the page's memory).
export function sharpestSource(name, details) {
  if (extensionOf(name) === 'svg') return { source: 'file' };
  if (!details || !uprightSize(details)) return { source: 'rendition', reason: 'unknown' };
  const format = browserFormat(name, details);
  if (!format) return { source: 'rendition', reason: 'not-decodable' };
  if (format !== 'JPEG' && orientationTag(details) !== 1) return { source: 'rendition', reason: 'orientation' };
  const { w, h } = uprightSize(details);
  if (w * h > MAX_BROWSER_PIXELS || Math.max(w, h) > MAX_BROWSER_SIDE) return { source: 'rendition', reason: 'too-large' };
  return { source: 'file', type: BROWSER_FORMATS.get(format) };
}

// The MIME type under which the file may be an animation the viewer plays,
// or null: a GIF, PNG (APNG) or WebP that is shown as the file itself.
export function animationType(name, details) {
  const best = sharpestSource(name, details);
  if (best.source !== 'file' || !best.type) return null;
  return MAY_ANIMATE.has(browserFormat(name, details)) ? best.type : null;
}
