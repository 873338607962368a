// The viewer: one image at a time over the grid, fitted on opening, zoomed
// by wheel, keys and buttons, panned by dragging, with full screen, a
// slideshow and the details panel.

import { pictureUrl } from './pictures.mjs';
import { extensionOf } from './paths.mjs';
import { showDetails } from './details.mjs';
import { count } from './format.mjs';
import { icon } from './icons.mjs';

const LEVELS = [0.05, 0.1, 0.15, 0.25, 0.33, 0.5, 0.66, 1, 1.5, 2, 3, 4, 6, 8, 12, 16];
const MAX_SCALE = 16;
const SLIDE_MS = 5000;

export class Viewer {
  constructor(root, { images, tileUrl, onClose, onShow, act }) {
    this.root = root;
    this.images = images; // () => the listing's image array
    this.tileUrl = tileUrl; // path => the grid's address for it, or null
    this.onClose = onClose;
    this.onShow = onShow;
    this.act = act;
    this.index = -1;
    this.stage = root.querySelector('.stage');
    this.img = root.querySelector('.view-img');
    this.fallback = root.querySelector('.view-fallback');
    this.badge = root.querySelector('.zoom-badge');
    this.counter = root.querySelector('.view-counter');
    this.title = root.querySelector('.view-title');
    this.zoomLabel = root.querySelector('.zoom-value');
    this.info = root.querySelector('.info-panel');
    this.infoBody = root.querySelector('.info-body');
    this.progress = root.querySelector('.slide-progress');
    this.s = 1;
    this.x = 0;
    this.y = 0;
    this.natW = 0;
    this.natH = 0;
    this.mode = 'fit';
    this.loadToken = 0;
    this.preloads = [];
    this.slideTimer = 0;
    this.returnFocus = null;

    root.addEventListener('click', (e) => {
      const b = e.target.closest('[data-act]');
      if (b && !b.disabled) this.command(b.dataset.act);
    });
    this.stage.addEventListener('wheel', (e) => this.#wheel(e), { passive: false });
    this.stage.addEventListener('pointerdown', (e) => this.#down(e));
    this.stage.addEventListener('dblclick', (e) => {
      if (e.target.closest('button')) return;
      const p = this.#local(e);
      if (Math.abs(this.s - 1) < 0.001 && this.fitScale() !== 1) this.fit();
      else this.zoomTo(1, p.x, p.y);
    });
    new ResizeObserver(() => {
      if (!this.isOpen || !this.natW) return;
      if (this.mode === 'fit') this.fit(false);
      else if (this.mode === 'width') this.fitWidth(false);
      else this.#clampAndApply();
    }).observe(this.stage);
    document.addEventListener('fullscreenchange', () => this.#syncFullscreen());
  }

  get isOpen() {
    return !this.root.hidden;
  }

  get entry() {
    return this.images()[this.index] ?? null;
  }

  open(index, returnFocus) {
    this.returnFocus = returnFocus ?? document.activeElement;
    this.root.hidden = false;
    document.body.classList.add('viewing');
    this.show(index);
    this.root.querySelector('[data-act="close"]').focus({ preventScroll: true });
  }

  close() {
    if (!this.isOpen) return;
    this.stopSlideshow();
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    this.root.hidden = true;
    // Shown again, the layer would replay the last zoom badge.
    this.badge.classList.remove('show');
    document.body.classList.remove('viewing');
    this.img.removeAttribute('src');
    this.preloads = [];
    const index = this.index;
    this.index = -1;
    this.onClose?.(index, this.returnFocus);
  }

  show(index) {
    const list = this.images();
    if (!list.length) {
      this.close();
      return;
    }
    index = Math.max(0, Math.min(list.length - 1, index));
    const changed = index !== this.index;
    this.index = index;
    const entry = list[index];
    this.title.textContent = entry.name;
    this.title.title = entry.path;
    this.counter.textContent = `${count(index + 1)} / ${count(list.length)}`;
    this.root.querySelector('[data-act="prev"]').disabled = index === 0;
    this.root.querySelector('[data-act="first"]').disabled = index === 0;
    this.root.querySelector('[data-act="next"]').disabled = index === list.length - 1 && !this.slideTimer;
    this.root.querySelector('[data-act="last"]').disabled = index === list.length - 1;
    this.#load(entry, changed);
    this.#preloadAround(index);
    if (!this.info.hidden) this.#details();
    if (this.slideTimer) this.#restartProgress();
    this.onShow?.(index);
  }

  // Loads the picture of `entry` again, after an edit changed its address.
  reload() {
    const e = this.entry;
    if (!e) return;
    this.#load(e, true);
    if (!this.info.hidden) this.#details();
  }

  #screenSize() {
    return Math.max(this.stage.clientWidth, this.stage.clientHeight, 256);
  }

  #load(entry, reset) {
    const mine = ++this.loadToken;
    this.fullShown = false;
    this.fallback.hidden = true;
    this.stage.classList.add('loading');
    const url = pictureUrl(entry.path, this.#screenSize(), 'screen');
    // The grid's picture, already in the browser, stands in at once.
    const stand = this.tileUrl(entry.path);
    if (reset && stand && stand !== url && this.img.getAttribute('src') !== stand) {
      this.#swap(stand, mine, true, entry);
    }
    this.#swap(url, mine, reset, entry);
  }

  #swap(url, mine, reset, entry) {
    const probe = new Image();
    probe.decoding = 'async';
    probe.fetchPriority = 'high';
    probe.src = url;
    const done = () => {
      if (mine !== this.loadToken) return;
      const w = probe.naturalWidth || 0;
      const h = probe.naturalHeight || 0;
      this.stage.classList.remove('loading');
      this.img.hidden = false;
      const shownW = this.natW * this.s;
      const keep = !reset && this.natW && w;
      this.img.src = url;
      this.img.alt = entry.name;
      // Vector pictures without intrinsic size get the stage's; drawings
      // are laid out at the size that fills the stage, so that they are
      // drawn sharp rather than scaled up as pixels.
      this.natW = w || this.stage.clientWidth;
      this.natH = h || this.stage.clientHeight;
      if (extensionOf(entry.name) === 'svg') {
        const k = Math.min(this.stage.clientWidth / this.natW, this.stage.clientHeight / this.natH);
        this.natW *= k;
        this.natH *= k;
      }
      this.img.style.width = `${this.natW}px`;
      this.img.style.height = `${this.natH}px`;
      if (keep) {
        // Same picture, sharper form: keep its size on screen.
        const k = shownW / this.natW;
        this.s = k;
        this.#clampAndApply();
      } else {
        this.mode = 'fit';
        this.fit(false);
      }
      reset = false;
    };
    probe.decode().then(done, () => {
      if (mine !== this.loadToken) return;
      if (probe.complete && probe.naturalWidth) return done();
      this.stage.classList.remove('loading');
      // A stand-in that failed leaves the real request to decide.
      if (url !== pictureUrl(entry.path, this.#screenSize(), 'screen')) return;
      this.img.hidden = true;
      this.img.removeAttribute('src');
      this.natW = 0;
      this.fallback.hidden = false;
      this.fallback.querySelector('.badge').textContent = (extensionOf(entry.name) || '?').toUpperCase();
      this.fallback.querySelector('.fallback-name').textContent = entry.name;
      this.#updateZoomLabel();
    });
  }

  #preloadAround(i) {
    const list = this.images();
    this.preloads = [];
    for (const j of [i + 1, i - 1]) {
      if (j < 0 || j >= list.length) continue;
      const p = new Image();
      p.decoding = 'async';
      p.fetchPriority = 'low';
      p.src = pictureUrl(list[j].path, this.#screenSize(), 'screen');
      this.preloads.push(p);
    }
  }

  // --- zoom and pan -------------------------------------------------------

  fitScale() {
    if (!this.natW || !this.natH) return 1;
    return Math.min(1, this.stage.clientWidth / this.natW, this.stage.clientHeight / this.natH);
  }

  minScale() {
    return Math.min(this.fitScale(), 1);
  }

  fit(badge = true) {
    this.mode = 'fit';
    this.s = this.fitScale();
    this.#center();
    if (badge) this.#badge();
  }

  fitWidth(badge = true) {
    if (!this.natW) return;
    this.mode = 'width';
    this.s = Math.min(MAX_SCALE, this.stage.clientWidth / this.natW);
    this.x = 0;
    this.y = 0;
    this.#clampAndApply();
    if (badge) this.#badge();
  }

  zoomTo(ns, cx, cy) {
    if (!this.natW) return;
    ns = Math.max(this.minScale(), Math.min(MAX_SCALE, ns));
    if (cx === undefined) {
      cx = this.stage.clientWidth / 2;
      cy = this.stage.clientHeight / 2;
    }
    this.x = cx - ((cx - this.x) * ns) / this.s;
    this.y = cy - ((cy - this.y) * ns) / this.s;
    this.s = ns;
    this.mode = 'free';
    this.#clampAndApply();
    this.#badge();
    this.#sharpen();
  }

  zoomStep(dir) {
    const cur = this.s;
    const target = dir > 0 ? LEVELS.find((l) => l > cur * 1.01) ?? MAX_SCALE : [...LEVELS].reverse().find((l) => l < cur / 1.01) ?? this.minScale();
    this.zoomTo(target);
  }

  get zoomed() {
    return this.natW * this.s > this.stage.clientWidth + 1 || this.natH * this.s > this.stage.clientHeight + 1;
  }

  pan(dx, dy) {
    this.x += dx;
    this.y += dy;
    this.#clampAndApply();
  }

  #center() {
    this.x = (this.stage.clientWidth - this.natW * this.s) / 2;
    this.y = (this.stage.clientHeight - this.natH * this.s) / 2;
    this.#apply();
  }

  #clampAndApply() {
    const W = this.stage.clientWidth;
    const H = this.stage.clientHeight;
    const w = this.natW * this.s;
    const h = this.natH * this.s;
    this.x = w <= W ? (W - w) / 2 : Math.min(0, Math.max(W - w, this.x));
    this.y = h <= H ? (H - h) / 2 : Math.min(0, Math.max(H - h, this.y));
    this.#apply();
  }

  #apply() {
    this.img.classList.add('moving');
    clearTimeout(this.stillTimer);
    this.stillTimer = setTimeout(() => this.img.classList.remove('moving'), 250);
    this.img.style.transform = `translate(${this.x}px, ${this.y}px) scale(${this.s})`;
    this.img.classList.toggle('pixelated', this.s > 1.001);
    this.stage.classList.toggle('pannable', this.zoomed);
    this.#updateZoomLabel();
  }

  #updateZoomLabel() {
    this.zoomLabel.textContent = this.natW ? `%${Math.round(this.s * 100)}` : '–';
  }

  #badge() {
    this.badge.textContent = `%${Math.round(this.s * 100)}`;
    this.badge.classList.remove('show');
    void this.badge.offsetWidth;
    this.badge.classList.add('show');
  }

  // Past the screen-sized picture, the sharpest form is asked for.
  #sharpen() {
    if (this.fullShown || this.s <= 1.001) return;
    const e = this.entry;
    if (!e) return;
    const full = pictureUrl(e.path, 0, 'full');
    this.fullShown = true;
    if (full === this.img.getAttribute('src')) return;
    this.#swap(full, this.loadToken, false, e);
  }

  #local(e) {
    const r = this.stage.getBoundingClientRect();
    return { x: e.clientX - r.left, y: e.clientY - r.top };
  }

  #wheel(e) {
    e.preventDefault();
    if (!this.natW) return;
    const p = this.#local(e);
    const dy = e.deltaMode === 1 ? e.deltaY * 16 : e.deltaY;
    this.zoomTo(this.s * Math.exp(-dy * 0.0015), p.x, p.y);
  }

  #down(e) {
    if (e.button !== 0 || e.target.closest('button') || !this.zoomed) return;
    e.preventDefault();
    this.stage.setPointerCapture(e.pointerId);
    this.stage.classList.add('dragging');
    let lx = e.clientX;
    let ly = e.clientY;
    const move = (m) => {
      this.pan(m.clientX - lx, m.clientY - ly);
      lx = m.clientX;
      ly = m.clientY;
    };
    const up = () => {
      this.stage.classList.remove('dragging');
      this.stage.removeEventListener('pointermove', move);
      this.stage.removeEventListener('pointerup', up);
      this.stage.removeEventListener('pointercancel', up);
    };
    this.stage.addEventListener('pointermove', move);
    this.stage.addEventListener('pointerup', up);
    this.stage.addEventListener('pointercancel', up);
  }

  // --- full screen, slideshow, details -------------------------------------

  toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else document.documentElement.requestFullscreen?.().catch(() => {});
  }

  #syncFullscreen() {
    const on = !!document.fullscreenElement;
    const b = this.root.querySelector('[data-act="fullscreen"]');
    b.setAttribute('aria-pressed', on ? 'true' : 'false');
    b.setAttribute('aria-label', on ? 'Tam ekrandan çık (F)' : 'Tam ekran (F)');
    b.title = b.getAttribute('aria-label');
  }

  toggleSlideshow() {
    if (this.slideTimer) this.stopSlideshow();
    else this.startSlideshow();
  }

  startSlideshow() {
    if (this.slideTimer) return;
    this.slideTimer = setInterval(() => {
      const n = this.images().length;
      if (!n) return this.stopSlideshow();
      this.show((this.index + 1) % n);
    }, SLIDE_MS);
    this.root.classList.add('sliding');
    const b = this.root.querySelector('[data-act="slideshow"]');
    b.setAttribute('aria-pressed', 'true');
    b.setAttribute('aria-label', 'Slayt gösterisini duraklat (Boşluk)');
    b.title = b.getAttribute('aria-label');
    b.dataset.icon = 'pause';
    this.#paint(b);
    this.#restartProgress();
  }

  stopSlideshow() {
    if (!this.slideTimer) return;
    clearInterval(this.slideTimer);
    this.slideTimer = 0;
    this.root.classList.remove('sliding');
    const b = this.root.querySelector('[data-act="slideshow"]');
    b.setAttribute('aria-pressed', 'false');
    b.setAttribute('aria-label', 'Slayt gösterisi (Boşluk)');
    b.title = b.getAttribute('aria-label');
    b.dataset.icon = 'play';
    this.#paint(b);
    if (this.index >= 0) this.show(this.index);
  }

  #paint(b) {
    b.querySelector('svg')?.remove();
    b.insertAdjacentHTML('afterbegin', icon(b.dataset.icon));
  }

  #restartProgress() {
    this.progress.classList.remove('run');
    void this.progress.offsetWidth;
    this.progress.classList.add('run');
  }

  toggleInfo() {
    this.info.hidden = !this.info.hidden;
    this.root.querySelector('[data-act="info"]').setAttribute('aria-pressed', this.info.hidden ? 'false' : 'true');
    if (!this.info.hidden) this.#details();
  }

  #details() {
    clearTimeout(this.detailsTimer);
    const e = this.entry;
    if (!e) return;
    this.detailsTimer = setTimeout(() => showDetails(this.infoBody, e.path), 120);
  }

  // --- commands and keys ---------------------------------------------------

  command(name) {
    const n = this.images().length;
    switch (name) {
      case 'close': return this.close();
      case 'prev': return this.index > 0 && this.show(this.index - 1);
      case 'next': return this.slideTimer ? this.show((this.index + 1) % n) : this.index < n - 1 && this.show(this.index + 1);
      case 'first': return this.show(0);
      case 'last': return this.show(n - 1);
      case 'zoomIn': return this.zoomStep(1);
      case 'zoomOut': return this.zoomStep(-1);
      case 'fit': return this.fit();
      case 'fitWidth': return this.fitWidth();
      case 'actual': return this.zoomTo(1);
      case 'fullscreen': return this.toggleFullscreen();
      case 'slideshow': return this.toggleSlideshow();
      case 'info': return this.toggleInfo();
      default:
        if (this.entry) this.act(name, this.entry);
    }
  }

  // The viewer's keys; true when the key was one of them.
  key(e) {
    const k = e.key;
    const plain = !e.ctrlKey && !e.altKey && !e.metaKey;
    const step = 60;
    if (k === 'Tab') return this.#trap(e);
    if (k === 'Escape') {
      if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
      else if (this.slideTimer) this.stopSlideshow();
      else this.close();
      return true;
    }
    if (k === 'ArrowLeft' || k === 'ArrowRight' || k === 'ArrowUp' || k === 'ArrowDown') {
      if (this.zoomed) {
        const d = { ArrowLeft: [step, 0], ArrowRight: [-step, 0], ArrowUp: [0, step], ArrowDown: [0, -step] }[k];
        this.pan(d[0], d[1]);
      } else if (k === 'ArrowLeft' || k === 'ArrowUp') this.command('prev');
      else this.command('next');
      return true;
    }
    if ((k === '+' || k === '=' || k === 'Add') && !e.altKey) return this.zoomStep(1), true;
    if ((k === '-' || k === '_' || k === 'Subtract') && !e.altKey) return this.zoomStep(-1), true;
    if (!plain && !(e.shiftKey && (k === 'R' || k === 'r'))) return false;
    switch (k) {
      case 'Home': this.command('first'); return true;
      case 'End': this.command('last'); return true;
      case 'PageUp': this.show(this.index - 10); return true;
      case 'PageDown': this.show(this.index + 10); return true;
      case '0': this.fit(); return true;
      case '1': this.zoomTo(1); return true;
      case 'w': case 'W': this.fitWidth(); return true;
      case 'f': case 'F': case 'F11': this.toggleFullscreen(); return true;
      case ' ': this.toggleSlideshow(); return true;
      case 'i': case 'I': this.toggleInfo(); return true;
      case 'r': this.command(e.shiftKey ? 'rotateLeft' : 'rotateRight'); return true;
      case 'R': this.command('rotateLeft'); return true;
      case 'l': case 'L': this.command('rotateLeft'); return true;
      case 'h': case 'H': this.command('flipH'); return true;
      case 'v': case 'V': this.command('flipV'); return true;
      case 'Delete': this.command('delete'); return true;
      case 'Backspace': this.close(); return true;
      default: return false;
    }
  }

  #trap(e) {
    const items = [...this.root.querySelectorAll('button:not([disabled]), [tabindex="0"], a[href], input, select')]
      .filter((el) => el.offsetParent !== null);
    if (!items.length) return true;
    const i = items.indexOf(document.activeElement);
    const next = e.shiftKey ? (i <= 0 ? items.length - 1 : i - 1) : (i === items.length - 1 ? 0 : i + 1);
    items[next].focus();
    return true;
  }
}
