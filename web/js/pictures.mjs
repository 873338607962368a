// Which address shows a picture, for a tile or for the viewer. Every image
// request of the page is made here, so the choice between the stored file
// and a browser-ready rendition sits in one place.

import { extensionOf } from './paths.mjs';

// Thumbnail sizes the service caches; a request is rounded up to one of them.
const TILE_STEPS = [128, 256, 512];
// Largest rendition the service makes on request.
const MAX_RENDITION = 2048;

// Files the browser shows as stored, honouring a JPEG's orientation tag.
const SHOWN_AS_STORED = new Set(['jpg', 'jpeg', 'jpe', 'jfif', 'gif', 'svg']);

// A counter per path, raised after an edit so that the address changes and
// the browser asks again; the service ignores the extra parameter.
const versions = new Map();

export function bumpVersion(path) {
  versions.set(path, (versions.get(path) ?? 0) + 1);
}

function address(route, path, size) {
  const q = new URLSearchParams({ path });
  if (size) q.set('size', String(size));
  const v = versions.get(path);
  if (v) q.set('v', String(v));
  return `${route}?${q}`;
}

function stepUp(px) {
  return TILE_STEPS.find((s) => s >= px) ?? TILE_STEPS[TILE_STEPS.length - 1];
}

// The address of a picture of `path`: `tile` for a grid cell `cssPixels`
// wide, `screen` for the viewer's first, screen-sized form, `full` for the
// sharpest form once the viewer is zoomed past that. Sizes are CSS pixels,
// scaled here by the screen's pixel ratio.
export function pictureUrl(path, cssPixels, kind = 'tile') {
  const px = Math.ceil(cssPixels * (window.devicePixelRatio || 1));
  if (kind === 'tile') return address('thumbnail', path, stepUp(px));
  if (kind === 'screen') return address('thumbnail', path, Math.min(px, MAX_RENDITION));
  if (SHOWN_AS_STORED.has(extensionOf(path))) return address('image-stream', path);
  return address('thumbnail', path, MAX_RENDITION);
}
