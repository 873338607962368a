// The folder view: the subfolders, then the images, in one scrolling grid
// that renders only the rows on screen and about one screen around them.
// Cells have fixed sizes, so the geometry is arithmetic; row nodes and
// their tiles are reused as the view scrolls.

import { icon } from './icons.mjs';
import { extensionOf } from './paths.mjs';
import { tileUrl } from './pictures.mjs';
import { bytes, count } from './format.mjs';

const GAP = 2;
const GROUP_GAP = 12;
const PAD = 12;
const HEAD = 34;
const FOLDER_MIN = 190;
const FOLDER_H = 44;
const CAPTION = 42;
const IN_FLIGHT = 4;

// Pictures requested by the grid: a bounded number at a time, the ones
// nearest the middle of the view first, and those that scrolled away
// dropped or cancelled. `wants` holds, for each tile's <img>, the address
// it is to show and the middle of its row.
class PictureQueue {
  constructor(grid) {
    this.grid = grid;
    this.waiting = new Set();
    this.loading = new Set();
    this.wants = new WeakMap();
    this.requests = 0;
  }
  want(img) {
    this.waiting.add(img);
    this.pump();
  }
  drop(img) {
    this.waiting.delete(img);
    if (this.loading.delete(img)) {
      img.removeAttribute('src');
      this.pump();
    }
  }
  done(img) {
    if (this.loading.delete(img)) this.pump();
  }
  pump() {
    if (this.loading.size >= IN_FLIGHT || !this.waiting.size) return;
    const mid = this.grid.scroller.scrollTop + this.grid.scroller.clientHeight / 2;
    const bias = this.grid.direction * this.grid.scroller.clientHeight * 0.25;
    const top = (img) => this.wants.get(img)?.top ?? 0;
    const ranked = [...this.waiting].sort((a, b) => Math.abs(top(a) - mid - bias) - Math.abs(top(b) - mid - bias));
    for (const img of ranked) {
      if (this.loading.size >= IN_FLIGHT) break;
      this.waiting.delete(img);
      this.loading.add(img);
      this.requests++;
      img.src = this.wants.get(img).url;
    }
  }
}

export class Grid {
  #tile = 180; // a tile's width asked for, in CSS pixels: setTileSize

  constructor(scroller, { onOpenFolder, onOpenImage, onFocus, onRemove }) {
    this.scroller = scroller;
    this.canvas = scroller.querySelector('.grid-canvas');
    this.onOpenFolder = onOpenFolder;
    this.onOpenImage = onOpenImage;
    this.onFocus = onFocus;
    this.onRemove = onRemove;
    this.subdirs = [];
    this.images = [];
    this.paths = new WeakMap(); // tile -> the path it shows
    this.rows = [];
    this.rendered = new Map(); // row index -> element
    this.pool = { head: [], frow: [], irow: [], note: [] };
    this.focus = -1; // index into items (subfolders first)
    this.direction = 1;
    this.lastTop = 0;
    this.queue = new PictureQueue(this);
    this.shown = new Set(); // addresses of pictures that have loaded
    this.frame = 0;

    scroller.addEventListener('scroll', () => {
      const top = scroller.scrollTop;
      this.direction = top >= this.lastTop ? 1 : -1;
      this.lastTop = top;
      this.schedule();
    }, { passive: true });
    new ResizeObserver(() => this.layout()).observe(scroller);
    this.canvas.addEventListener('click', (e) => this.#click(e));
    this.canvas.addEventListener('load', (e) => this.#loaded(e, false), true);
    this.canvas.addEventListener('error', (e) => this.#loaded(e, true), true);
  }

  get count() {
    return this.subdirs.length + this.images.length;
  }

  item(i) {
    if (i < 0) return null;
    if (i < this.subdirs.length) return { kind: 'folder', entry: this.subdirs[i] };
    const entry = this.images[i - this.subdirs.length];
    return entry ? { kind: 'image', entry } : null;
  }

  imageIndexOfItem(i) {
    return i - this.subdirs.length;
  }

  // The grid keeps its own copies of the lists: a change of its own (a
  // removal) is reported through onRemove, never made in the caller's.
  setListing(subdirs, images) {
    this.scroller.classList.remove('engaged');
    this.shown.clear();
    this.subdirs = [...subdirs];
    this.images = [...images];
    this.listed = true;
    this.focus = this.count ? 0 : -1;
    for (const [, el] of this.rendered) this.#release(el);
    this.rendered.clear();
    this.rows = [];
    this.scroller.scrollTop = 0;
    this.lastTop = 0;
    this.layout();
    this.onFocus?.(this.item(this.focus));
  }

  get tileSize() {
    return this.#tile;
  }

  setTileSize(px) {
    if (px === this.#tile) return;
    const anchor = this.#anchor();
    this.#tile = px;
    this.layout(anchor);
  }

  // Rebuilds the row geometry for the current width and redraws, keeping
  // the first visible item where it was on screen.
  layout(anchor = this.#anchor()) {
    const width = this.scroller.clientWidth - PAD * 2;
    if (width <= 0) return;
    const rows = [];
    let top = PAD;
    const fcols = Math.max(1, Math.floor((width + GAP) / (FOLDER_MIN + GAP)));
    const icols = Math.max(1, Math.floor((width + GAP) / (this.#tile + GAP)));
    this.fcols = fcols;
    this.icols = icols;
    this.fw = (width - GAP * (fcols - 1)) / fcols;
    this.cw = (width - GAP * (icols - 1)) / icols;
    const push = (row) => {
      row.index = rows.length;
      row.top = top;
      rows.push(row);
      top += row.height;
    };
    if (this.subdirs.length) {
      push({ kind: 'head', height: HEAD, label: `Klasörler`, n: this.subdirs.length });
      for (let s = 0; s < this.subdirs.length; s += fcols) {
        push({ kind: 'frow', start: s, end: Math.min(s + fcols, this.subdirs.length), height: FOLDER_H + GAP });
      }
      top += GROUP_GAP - GAP;
    }
    if (this.images.length) {
      push({ kind: 'head', height: HEAD, label: 'Görseller', n: this.images.length });
      const base = this.subdirs.length;
      for (let s = 0; s < this.images.length; s += icols) {
        push({ kind: 'irow', start: base + s, end: base + Math.min(s + icols, this.images.length), height: this.cw + CAPTION + GAP });
      }
    } else if (this.subdirs.length || this.listed) {
      push({ kind: 'note', height: 64, label: 'Bu klasörde görsel yok' });
    }
    this.rows = rows;
    this.canvas.style.height = `${top + PAD}px`;
    this.scroller.setAttribute('aria-rowcount', String(rows.length));
    for (const [, el] of this.rendered) this.#release(el);
    this.rendered.clear();
    if (anchor) {
      const r = this.#rowOfItem(Math.min(anchor.item, this.count - 1));
      if (r) this.scroller.scrollTop = r.top - anchor.offset;
    }
    this.render();
  }

  schedule() {
    if (this.frame) return;
    this.frame = requestAnimationFrame(() => {
      this.frame = 0;
      this.render();
    });
  }

  render() {
    const h = this.scroller.clientHeight;
    const top = this.scroller.scrollTop;
    const from = top - h;
    const to = top + h * 2;
    const first = this.#rowAt(from);
    const keep = new Set();
    for (let i = first; i < this.rows.length && this.rows[i].top < to; i++) keep.add(i);
    for (const [i, el] of this.rendered) {
      if (!keep.has(i)) {
        this.#release(el);
        this.rendered.delete(i);
      }
    }
    for (const i of keep) {
      if (!this.rendered.has(i)) this.rendered.set(i, this.#draw(this.rows[i]));
    }
    this.queue.pump();
  }

  // Moves the focus to item `i`, scrolling it into the rendered window.
  focusItem(i, { scroll = true, domFocus = true } = {}) {
    if (!this.count) return;
    if (domFocus) this.scroller.classList.add('engaged');
    i = Math.max(0, Math.min(this.count - 1, i));
    const prev = this.focus;
    this.focus = i;
    const row = this.#rowOfItem(i);
    if (scroll && row) {
      const st = this.scroller.scrollTop;
      const h = this.scroller.clientHeight;
      if (row.top < st + PAD) this.scroller.scrollTop = row.top - PAD - (row.index > 0 && this.rows[row.index - 1].kind === 'head' ? HEAD : 0);
      else if (row.top + row.height > st + h) this.scroller.scrollTop = row.top + row.height - h + PAD;
      this.render();
    }
    this.#mark(this.#tileEl(prev), prev);
    const el = this.#tileEl(i);
    this.#mark(el, i);
    if (domFocus && el) el.focus({ preventScroll: true });
    this.onFocus?.(this.item(i));
  }

  focusDom() {
    const el = this.#tileEl(this.focus);
    if (el) el.focus({ preventScroll: true });
    else if (this.count) this.focusItem(this.focus);
    else this.scroller.focus();
  }

  // The item index reached from the focus by a grid key, or null.
  step(key) {
    const i = this.focus;
    if (i < 0) return null;
    const nf = this.subdirs.length;
    const inFolders = i < nf;
    const cols = inFolders ? this.fcols : this.icols;
    const start = inFolders ? 0 : nf;
    const end = inFolders ? nf : this.count;
    const col = (i - start) % cols;
    const page = Math.max(1, Math.floor(this.scroller.clientHeight / (this.cw + CAPTION + GAP))) * this.icols;
    switch (key) {
      case 'ArrowLeft': return i - 1;
      case 'ArrowRight': return i + 1;
      case 'ArrowUp':
        if (i - cols >= start) return i - cols;
        if (!inFolders && nf) {
          const lastRowStart = Math.floor((nf - 1) / this.fcols) * this.fcols;
          return Math.min(nf - 1, lastRowStart + Math.min(col, this.fcols - 1));
        }
        return i;
      case 'ArrowDown':
        if (i + cols < end) return i + cols;
        if (inFolders && this.images.length) return nf + Math.min(col, this.icols - 1, this.images.length - 1);
        // the last row may be short: stay put unless it exists
        return Math.floor((i - start) / cols) < Math.floor((end - 1 - start) / cols) ? end - 1 : i;
      case 'Home': return 0;
      case 'End': return this.count - 1;
      case 'PageDown': return i + page;
      case 'PageUp': return i - page;
      default: return null;
    }
  }

  // Takes the image at `path` out of the grid and reports it to onRemove
  // with its place among the images; -1 where it is not listed.
  removeImage(path) {
    const k = this.images.findIndex((e) => e.path === path);
    if (k < 0) return -1;
    const anchor = this.#anchor();
    const [entry] = this.images.splice(k, 1);
    if (this.focus >= this.count) this.focus = this.count - 1;
    this.layout(anchor);
    this.onRemove?.(entry, k);
    return k;
  }

  // Reloads the picture and caption of one image after an edit.
  refreshImage(path) {
    for (const [, row] of this.rendered) {
      for (const tile of row.children) {
        if (this.paths.get(tile) === path) this.#fillImage(tile, Number(tile.dataset.index), true);
      }
    }
  }

  get imageRequests() {
    return this.queue.requests;
  }

  #rowAt(y) {
    let lo = 0;
    let hi = this.rows.length - 1;
    let ans = 0;
    while (lo <= hi) {
      const mid = (lo + hi) >> 1;
      if (this.rows[mid].top + this.rows[mid].height <= y) lo = mid + 1;
      else {
        ans = mid;
        hi = mid - 1;
      }
    }
    return ans;
  }

  #rowOfItem(i) {
    return this.rows.find((r) => (r.kind === 'frow' || r.kind === 'irow') && i >= r.start && i < r.end) ?? null;
  }

  // The first item row at least partly on screen, and its offset from the
  // top of the view; none while the view is at its top.
  #anchor() {
    const top = this.scroller.scrollTop;
    if (!this.rows.length || top <= 0) return null;
    for (let r = this.#rowAt(top); r < this.rows.length; r++) {
      const row = this.rows[r];
      if (row.kind === 'frow' || row.kind === 'irow') return { item: row.start, offset: row.top - top };
    }
    return null;
  }

  #tileEl(i) {
    const row = this.#rowOfItem(i);
    const el = row && this.rendered.get(row.index);
    return el ? el.children[i - row.start] ?? null : null;
  }

  // The one place a tile's focus mark is set: the tab stop and the
  // selection follow the grid's focus.
  #mark(tile, index) {
    if (!tile) return;
    const on = index === this.focus;
    tile.tabIndex = on ? 0 : -1;
    tile.classList.toggle('selected', on);
    tile.setAttribute('aria-selected', on ? 'true' : 'false');
  }

  #release(el) {
    for (const img of el.querySelectorAll('img')) this.queue.drop(img);
    el.remove();
    this.pool[el.dataset.kind].push(el);
  }

  #draw(row) {
    let el = this.pool[row.kind].pop();
    if (!el) {
      el = document.createElement('div');
      el.dataset.kind = row.kind;
      el.setAttribute('role', 'row');
      el.className = `grid-row grid-${row.kind}`;
    }
    el.style.transform = `translateY(${row.top}px)`;
    el.style.height = `${row.height - (row.kind === 'head' || row.kind === 'note' ? 0 : GAP)}px`;
    el.setAttribute('aria-rowindex', String(row.index + 1));
    if (row.kind === 'head') {
      el.innerHTML = `<div role="columnheader" class="group-head">${row.label}<span class="group-count">${count(row.n)}</span></div>`;
    } else if (row.kind === 'note') {
      el.innerHTML = `<div role="gridcell" class="group-note">${icon('image', 20)}<span>${row.label}</span></div>`;
    } else {
      const n = row.end - row.start;
      while (el.children.length > n) {
        const t = el.lastElementChild;
        const img = t.querySelector('img');
        if (img) this.queue.drop(img);
        t.remove();
      }
      while (el.children.length < n) el.append(row.kind === 'frow' ? this.#newFolderTile() : this.#newImageTile());
      const w = row.kind === 'frow' ? this.fw : this.cw;
      for (let k = 0; k < n; k++) {
        const tile = el.children[k];
        const index = row.start + k;
        tile.style.width = `${w}px`;
        tile.style.left = `${k * (w + GAP)}px`;
        if (row.kind === 'frow') this.#fillFolder(tile, index);
        else this.#fillImage(tile, index, false, row.top);
      }
    }
    this.canvas.append(el);
    return el;
  }

  #newFolderTile() {
    const t = document.createElement('div');
    t.className = 'tile folder-tile';
    t.setAttribute('role', 'gridcell');
    t.tabIndex = -1;
    t.innerHTML = `<span class="folder-icon">${icon('folder', 22)}</span><span class="folder-name"></span>`;
    return t;
  }

  #newImageTile() {
    const t = document.createElement('div');
    t.className = 'tile image-tile';
    t.setAttribute('role', 'gridcell');
    t.tabIndex = -1;
    t.innerHTML =
      '<div class="thumb"><img alt="" decoding="async" draggable="false" elementtiming="tile">' +
      '<span class="card" hidden><span class="card-icon"></span><span class="badge"></span></span></div>' +
      '<div class="caption"><span class="name"></span><span class="meta"></span></div>';
    t.querySelector('.card-icon').innerHTML = icon('image', 32);
    return t;
  }

  #fillFolder(tile, index) {
    const entry = this.subdirs[index];
    tile.dataset.index = String(index);
    this.paths.set(tile, entry.path);
    tile.querySelector('.folder-name').textContent = entry.name;
    tile.title = entry.path;
    tile.setAttribute('aria-label', `Klasör: ${entry.name}`);
    this.#mark(tile, index);
  }

  #fillImage(tile, index, force, rowTop) {
    const entry = this.images[index - this.subdirs.length];
    const img = tile.querySelector('img');
    const want = this.queue.wants.get(img);
    const top = rowTop !== undefined ? rowTop + this.cw / 2 : want?.top ?? 0;
    tile.dataset.index = String(index);
    const size = bytes(entry.size);
    tile.querySelector('.name').textContent = entry.name;
    // Small tiles have room for the size alone.
    tile.querySelector('.meta').textContent = this.cw < 150 ? size : `${size} · ${entry.modifiedFormatted}`;
    tile.title = entry.name;
    tile.setAttribute('aria-label', `${entry.name}, ${size}`);
    this.#mark(tile, index);
    const url = tileUrl(entry.path, this.cw);
    this.queue.wants.set(img, { url, top });
    if (!force && this.paths.get(tile) === entry.path && want?.url === url) return;
    this.paths.set(tile, entry.path);
    this.queue.drop(img);
    tile.classList.remove('failed');
    tile.querySelector('.card').hidden = true;
    tile.querySelector('.badge').textContent = (extensionOf(entry.name) || '?').toUpperCase();
    img.fetchPriority = 'low';
    if (this.shown.has(url)) {
      // Already shown once: the browser has it, so it goes straight in,
      // without a fade, when rows are laid out anew.
      img.src = url;
      img.classList.add('loaded');
      return;
    }
    img.removeAttribute('src');
    img.classList.remove('loaded');
    this.queue.want(img);
  }

  #loaded(e, failed) {
    const img = e.target;
    if (!(img instanceof HTMLImageElement) || !img.getAttribute('src')) return;
    this.queue.done(img);
    const tile = img.closest('.tile');
    if (!tile) return;
    if (failed) {
      tile.classList.add('failed');
      tile.querySelector('.card').hidden = false;
    } else {
      img.classList.add('loaded');
      this.shown.add(img.getAttribute('src'));
    }
  }

  #click(e) {
    const tile = e.target.closest('.tile');
    if (!tile) return;
    const index = Number(tile.dataset.index);
    this.focusItem(index, { scroll: false });
    const it = this.item(index);
    if (it.kind === 'folder') this.onOpenFolder(it.entry.path);
    else this.onOpenImage(this.imageIndexOfItem(index));
  }
}

