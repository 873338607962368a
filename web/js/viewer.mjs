// The viewer: one picture at a time over the grid, fitted on opening,
// zoomed by wheel, keys and buttons, panned by dragging, with full screen,
// a slideshow, animations and the details panel.
//
// The zoom figure is screen pixels per file pixel: at 100 % one pixel of
// the file lies on one pixel of the screen, whatever form of the picture
// is drawn. The picture's box is laid out at the file's size in CSS pixels
// (file pixels over the device pixel ratio) and scaled by one transform;
// every form drawn in it, the grid's tile at first, then a rendition sized
// for the screen, then the file itself where zoom asks for more, fills the
// same box, so a sharper form never moves the picture.

import { tileUrl, tileStep, renditionUrl, fileUrl, sharpestSource, animationType, uprightSize, MAX_RENDITION } from './pictures.mjs';
import { extensionOf } from './paths.mjs';
import { showDetails, detailsOf } from './details.mjs';
import { count } from './format.mjs';
import { icon } from './icons.mjs';
import { keyOf, withCommandKey } from './keys.mjs';
import { FramePlayer, framesSupported } from './animation.mjs';
import { editRefusal } from './edits.mjs';

const LEVELS = [0.05, 0.1, 0.15, 0.25, 0.33, 0.5, 0.66, 1, 1.5, 2, 3, 4, 6, 8, 12, 16];
const MAX_SCALE = 16;
const SLIDE_MS = 5000;
// How long the first drawing waits for the file's size from the details
// (a few milliseconds, unless the service is busy), so that it is drawn at
// its fitted size rather than at a guess from the tile's shape.
const DETAILS_WAIT_MS = 250;
// How long the last picture stays while the next one has nothing to draw.
const BLANK_AFTER_MS = 120;
const PAN_STEP = 60;
const EDIT_ACTS = ['rotateLeft', 'rotateRight', 'rotateAngle', 'flipH', 'flipV'];

const reducedMotion = window.matchMedia('(prefers-reduced-motion: reduce)');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// `url` decoded off screen: the <img> once it can be drawn without delay.
function decoded(url, priority) {
  const img = new Image();
  img.decoding = 'async';
  img.fetchPriority = priority;
  img.draggable = false;
  img.src = url;
  return img.decode().then(() => img, (e) => {
    if (img.complete && img.naturalWidth) return img;
    throw e;
  });
}

function visible(el) {
  if (el.tabIndex < 0 || el.disabled || el.offsetParent === null) return false;
  for (let e = el; e && e !== document.body; e = e.parentElement) {
    const css = getComputedStyle(e);
    if (css.visibility === 'hidden' || css.opacity === '0') return false;
  }
  return true;
}

export class Viewer {
  constructor(root, { images, tileSize, onClose, onShow, act }) {
    this.root = root;
    this.images = images; // () => the listing's image array
    this.tileSize = tileSize; // () => the grid's tile width in CSS pixels
    this.onClose = onClose;
    this.onShow = onShow;
    this.act = act;
    this.index = -1;
    this.stage = root.querySelector('.stage');
    this.pic = root.querySelector('.view-pic');
    this.img = root.querySelector('.view-img');
    this.fallback = root.querySelector('.view-fallback');
    this.badge = root.querySelector('.zoom-badge');
    this.counter = root.querySelector('.view-counter');
    this.title = root.querySelector('.view-title');
    this.zoomLabel = root.querySelector('.zoom-value');
    this.info = root.querySelector('.info-panel');
    this.infoBody = root.querySelector('.info-body');
    this.progress = root.querySelector('.slide-progress');
    this.animButton = root.querySelector('[data-act="animation"]');
    this.s = 1; // the zoom figure
    this.x = 0;
    this.y = 0;
    this.mode = 'fit';
    this.file = null; // { w, h, exact }: the picture's upright size in file pixels
    this.box = { w: 0, h: 0 }; // its layout size in CSS pixels
    this.src = null; // the form in .view-img: { kind, w, h, asked, quality }
    this.anim = null; // { kind: 'frames' | 'native', el, player }
    this.turn = 0; // a turn shown before it is written, clockwise degrees
    this.job = null; // the picture being loaded
    this.shown = null; // the picture on screen
    this.upgrade = null; // the address of a sharper form on its way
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
      if (!this.isOpen || !this.file) return;
      if (this.mode === 'fit') this.fit(false);
      else if (this.mode === 'width') this.fitWidth(false);
      else this.#clampAndApply();
      this.#sharpen();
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
    this.#cancelJob();
    this.#blank();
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
    this.index = index;
    const entry = list[index];
    this.title.textContent = entry.name;
    this.title.title = entry.path;
    this.counter.textContent = `${count(index + 1)} / ${count(list.length)}`;
    this.root.querySelector('[data-act="prev"]').disabled = index === 0;
    this.root.querySelector('[data-act="first"]').disabled = index === 0;
    this.root.querySelector('[data-act="next"]').disabled = index === list.length - 1 && !this.slideTimer;
    this.root.querySelector('[data-act="last"]').disabled = index === list.length - 1;
    this.#syncEditButtons(entry);
    if (this.job?.entry !== entry) {
      this.#load(entry);
      this.#preloadAround(index);
      if (!this.info.hidden) this.#details();
    }
    if (this.slideTimer) this.#restartProgress();
    this.onShow?.(index);
  }

  // Loads the picture of `entry` again, after an edit changed its address;
  // the old one, turned by the preview, stays until the new one is in.
  reload() {
    const e = this.entry;
    if (!e) return;
    this.#load(e, { keep: true });
    if (!this.info.hidden) this.#details();
  }

  // Shows the picture turned by `clockwise` degrees, before the turn is
  // written; 0 takes the preview away.
  previewTurn(clockwise) {
    this.turn = clockwise;
    this.#apply();
  }

  // --- loading -------------------------------------------------------------

  #dpr() {
    return window.devicePixelRatio || 1;
  }

  // The longest side of the stage in device pixels: the rendition's size.
  #screenPixels() {
    return Math.ceil(Math.max(this.stage.clientWidth, this.stage.clientHeight, 256) * this.#dpr());
  }

  #cancelJob() {
    this.job?.abort.abort();
    this.job = null;
    clearTimeout(this.blankTimer);
  }

  async #load(entry, { keep = false } = {}) {
    this.#cancelJob();
    const job = { entry, details: undefined, abort: new AbortController(), vector: extensionOf(entry.name) === 'svg' };
    this.job = job;
    this.upgrade = null;
    this.fallback.hidden = true;
    this.stage.classList.add('loading');
    if (!keep) this.blankTimer = setTimeout(() => this.job === job && this.shown !== job && this.#blank(), BLANK_AFTER_MS);

    const detailsP = detailsOf(entry.path).then((d) => (d && !d.error ? d : null), () => null);
    detailsP.then((d) => {
      if (this.job !== job) return;
      job.details = d;
      this.#onDetails(job);
    });
    // The grid's tile, already in the browser, stands in at once; the
    // sharp form is a rendition for the screen, or an SVG itself.
    const cw = this.tileSize?.() || 0;
    const standUrl = cw ? tileUrl(entry.path, cw) : null;
    const standP = standUrl ? decoded(standUrl, 'high').catch(() => null) : Promise.resolve(null);
    const sharpUrl = job.vector ? standUrl ?? fileUrl(entry.path) : renditionUrl(entry.path, this.#screenPixels());
    const sharpAsked = job.vector ? Infinity : Math.min(this.#screenPixels(), MAX_RENDITION);
    const sharpP = sharpUrl === standUrl ? standP : decoded(sharpUrl, 'high').catch(() => null);

    await Promise.race([detailsP, sleep(DETAILS_WAIT_MS)]);
    const stand = await standP;
    if (this.job !== job) return;
    if (stand && !job.vector) this.#present(job, stand, 'standin', tileStep(cw));
    const sharp = await sharpP;
    if (this.job !== job) return;
    job.stillDone = true;
    if (sharp) this.#present(job, sharp, 'sharp', sharpAsked);
    else if (!stand && !this.anim) this.#failed(job);
    this.#sharpen();
    this.#settleLoading(job);
  }

  #onDetails(job) {
    const size = uprightSize(job.details);
    if (this.shown === job && size) this.#setFile({ ...size, exact: true });
    const type = animationType(job.entry.name, job.details);
    if (type) this.#animate(job, type);
  }

  // Puts the page's state for `job` in place of the last picture's.
  #commit(job) {
    if (this.shown === job) return;
    clearTimeout(this.blankTimer);
    this.#stopAnimation();
    this.shown = job;
    this.file = null;
    this.src = null;
    this.turn = 0;
    this.mode = 'fit';
    this.s = 1;
    this.x = 0;
    this.y = 0;
    this.fallback.hidden = true;
    this.img.hidden = false;
    const size = uprightSize(job.details);
    if (size) this.#setFile({ ...size, exact: true });
  }

  // Draws `img` as the picture of `job`, unless a sharper form is in.
  #present(job, img, kind, asked) {
    if (this.job !== job) return;
    const quality = kind === 'standin' ? 0 : img.naturalWidth;
    if (this.shown === job && this.src && quality <= this.src.quality) return;
    this.#commit(job);
    img.className = 'view-img';
    img.alt = job.entry.name;
    this.img.replaceWith(img);
    this.img = img;
    this.src = { kind, w: img.naturalWidth, h: img.naturalHeight, asked, quality };
    this.#learnSize(job, this.src.w, this.src.h, asked);
    this.#apply();
    this.#sharpen();
  }

  // The file's size where the details gave none yet or none at all (a
  // drawing's preview, an SVG, a file the image library cannot read), from
  // a form that the service did not reduce; else, the first time the
  // picture is drawn, a size that fills the stage, shown without a zoom
  // figure until the true size is known.
  #learnSize(job, w, h, asked) {
    if (this.file?.exact) return;
    if (job.vector) {
      this.#setFile({ w: w || this.stage.clientWidth, h: h || this.stage.clientHeight, exact: !!w });
      return;
    }
    if (!w || !h) return;
    if (Math.max(w, h) < asked) {
      this.#setFile({ w, h, exact: true });
      return;
    }
    if (this.file) return;
    const dpr = this.#dpr();
    const k = Math.max(1, (this.stage.clientWidth * dpr) / w, (this.stage.clientHeight * dpr) / h);
    this.#setFile({ w: w * k, h: h * k, exact: false });
  }

  #setFile(file) {
    const old = this.file;
    if (old && old.w === file.w && old.h === file.h && old.exact === file.exact) return;
    this.file = file;
    const dpr = this.#dpr();
    // A drawing is laid out at the size that fills the stage, so that it is
    // drawn sharp rather than scaled up from a small raster.
    const k = this.shown?.vector ? this.#fitFigure() / dpr : 1 / dpr;
    this.box = { w: file.w * k, h: file.h * k };
    this.pic.style.width = `${this.box.w}px`;
    this.pic.style.height = `${this.box.h}px`;
    if (!old || this.mode === 'fit') this.fit(false);
    else if (this.mode === 'width') this.fitWidth(false);
    else {
      // Same picture, its true size learnt: it keeps its size on screen.
      this.s *= old.w / file.w;
      this.#clampAndApply();
    }
    this.#sharpen();
  }

  // Past what the form on screen holds, a sharper one: the file itself
  // where the browser draws it, else the largest rendition. Not before the
  // rendition for the screen is in, which holds what a fitted view needs.
  #sharpen() {
    const job = this.shown;
    if (!job || job !== this.job || !job.stillDone || !this.file?.exact || job.vector || this.anim || !this.src) return;
    if (this.src.kind === 'file' || this.src.w >= this.file.w - 0.5) return;
    if (this.file.w * this.s <= this.src.w + 0.5) return;
    const best = sharpestSource(job.entry.name, job.details);
    let url;
    let kind;
    let asked;
    if (best.source === 'file') {
      url = fileUrl(job.entry.path);
      kind = 'file';
      asked = Infinity;
    } else if (this.src.asked < MAX_RENDITION) {
      url = renditionUrl(job.entry.path, MAX_RENDITION);
      kind = 'sharp';
      asked = MAX_RENDITION;
    } else {
      // The largest rendition is in: regions of the file from the service
      // are to go on from here (best.reason says why the file is not shown).
      return;
    }
    if (this.upgrade === url) return;
    this.upgrade = url;
    this.stage.classList.add('loading');
    decoded(url, 'high')
      .then((img) => this.#present(job, img, kind, asked), () => {})
      .finally(() => {
        if (this.upgrade === url) this.upgrade = null;
        this.#settleLoading(job);
      });
  }

  // The loading mark stays until the sharp picture is in.
  #settleLoading(job) {
    if (this.job !== job) return;
    const waiting = !job.stillDone || this.upgrade || job.animating;
    this.stage.classList.toggle('loading', !!waiting);
  }

  #failed(job) {
    this.#commit(job);
    this.img.hidden = true;
    this.img.removeAttribute('src');
    this.fallback.hidden = false;
    this.fallback.querySelector('.badge').textContent = (extensionOf(job.entry.name) || '?').toUpperCase();
    this.fallback.querySelector('.fallback-name').textContent = job.entry.name;
    this.#updateZoomLabel();
  }

  // Nothing on screen: the last picture goes while the next has nothing yet.
  #blank() {
    this.#stopAnimation();
    const empty = new Image();
    empty.className = 'view-img';
    empty.alt = '';
    empty.draggable = false;
    this.img.replaceWith(empty);
    this.img = empty;
    this.shown = null;
    this.src = null;
    this.file = null;
    this.turn = 0;
    this.#updateZoomLabel();
  }

  #preloadAround(i) {
    const list = this.images();
    this.preloads = [];
    for (const j of [i + 1, i - 1]) {
      if (j < 0 || j >= list.length) continue;
      detailsOf(list[j].path).catch(() => {});
      const p = new Image();
      p.decoding = 'async';
      p.fetchPriority = 'low';
      p.src = renditionUrl(list[j].path, this.#screenPixels());
      this.preloads.push(p);
    }
  }

  // --- animations ------------------------------------------------------------

  // Plays `job`'s file where it is an animation: frame by frame on a
  // canvas where the browser has ImageDecoder, else a GIF as an <img> that
  // plays by itself, paused by showing the still picture in its place.
  // Under prefers-reduced-motion nothing starts by itself.
  async #animate(job, type) {
    if (job.animating !== undefined) return;
    if (framesSupported) {
      job.animating = true;
      const player = await FramePlayer.open(fileUrl(job.entry.path), type, { signal: job.abort.signal });
      job.animating = false;
      if (this.job !== job) {
        player?.close();
        return;
      }
      if (player) {
        this.#commit(job);
        this.#learnSize(job, player.canvas.width, player.canvas.height, Infinity);
        player.onchange = () => this.#syncAnimation();
        this.#startAnimation({ kind: 'frames', el: player.canvas, player });
        if (!reducedMotion.matches) player.play();
        this.#syncAnimation();
      }
      this.#settleLoading(job);
      return;
    }
    if (type !== 'image/gif') return;
    job.animating = false;
    const anim = { kind: 'native', el: null, playing: false, job };
    if (!reducedMotion.matches) await this.#playNative(anim);
    if (this.job !== job) return;
    this.#commit(job);
    this.#startAnimation(anim);
    this.#syncAnimation();
  }

  async #playNative(anim) {
    if (!anim.el) {
      const job = anim.job;
      const img = await decoded(fileUrl(job.entry.path), 'high').catch(() => null);
      if (!img || this.job !== job) return;
      img.className = 'view-anim';
      img.alt = '';
      anim.el = img;
      if (this.anim === anim) this.pic.append(img);
    }
    anim.playing = true;
    anim.el.hidden = false;
  }

  #startAnimation(anim) {
    this.#stopAnimation();
    this.anim = anim;
    this.fallback.hidden = true;
    if (anim.el) {
      anim.el.classList.add('view-anim');
      this.pic.append(anim.el);
    }
    this.#apply();
  }

  #stopAnimation() {
    if (!this.anim) return;
    this.anim.player?.close();
    this.anim.el?.remove();
    this.anim = null;
    this.#syncAnimation();
  }

  get animationPaused() {
    if (!this.anim) return null;
    return this.anim.kind === 'frames' ? this.anim.player.paused : !this.anim.playing;
  }

  async togglePause() {
    const anim = this.anim;
    if (!anim) return false;
    if (anim.kind === 'frames') {
      if (anim.player.paused) anim.player.play();
      else anim.player.pause();
    } else if (anim.playing) {
      anim.playing = false;
      anim.el.hidden = true;
    } else {
      await this.#playNative(anim);
    }
    this.#syncAnimation();
    return true;
  }

  #syncAnimation() {
    const b = this.animButton;
    const paused = this.animationPaused;
    b.hidden = paused === null;
    this.pic.classList.toggle('animating', paused !== null && !(this.anim.kind === 'native' && paused));
    // A toggle like the panel's and full screen's: pressed while paused.
    if (paused !== null) b.setAttribute('aria-pressed', paused ? 'true' : 'false');
  }

  // --- edits -----------------------------------------------------------------

  #syncEditButtons(entry) {
    const why = editRefusal(entry.name);
    for (const name of EDIT_ACTS) {
      const b = this.root.querySelector(`[data-act="${name}"]`);
      b.dataset.label ??= b.getAttribute('aria-label');
      b.disabled = !!why;
      b.title = why ? `${b.dataset.label}: ${why}` : b.dataset.label;
    }
  }

  // --- zoom and pan ----------------------------------------------------------

  // The figure at which the whole picture fills the stage.
  #fitFigure() {
    const dpr = this.#dpr();
    return Math.min((this.stage.clientWidth * dpr) / this.file.w, (this.stage.clientHeight * dpr) / this.file.h);
  }

  // Fitted, small pictures are not enlarged; drawings are, being sharp.
  fitScale() {
    if (!this.file) return 1;
    const f = this.#fitFigure();
    return this.shown?.vector ? f : Math.min(1, f);
  }

  minScale() {
    return Math.min(this.fitScale(), 1);
  }

  #maxScale() {
    return Math.max(MAX_SCALE, this.fitScale());
  }

  // The picture's size on screen, in CSS pixels.
  #onScreen() {
    const dpr = this.#dpr();
    return { w: (this.file.w * this.s) / dpr, h: (this.file.h * this.s) / dpr };
  }

  fit(badge = true) {
    if (!this.file) return;
    this.mode = 'fit';
    this.s = this.fitScale();
    this.#center();
    if (badge) this.#badge();
  }

  fitWidth(badge = true) {
    if (!this.file) return;
    this.mode = 'width';
    this.s = Math.min(this.#maxScale(), (this.stage.clientWidth * this.#dpr()) / this.file.w);
    this.x = 0;
    this.y = 0;
    this.#clampAndApply();
    if (badge) this.#badge();
    this.#sharpen();
  }

  zoomTo(ns, cx, cy) {
    if (!this.file) return;
    ns = Math.max(this.minScale(), Math.min(this.#maxScale(), ns));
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
    const target = dir > 0
      ? LEVELS.find((l) => l > cur * 1.01) ?? this.#maxScale()
      : [...LEVELS].reverse().find((l) => l < cur / 1.01) ?? this.minScale();
    this.zoomTo(target);
  }

  get zoomed() {
    if (!this.file) return false;
    const { w, h } = this.#onScreen();
    return w > this.stage.clientWidth + 1 || h > this.stage.clientHeight + 1;
  }

  pan(dx, dy) {
    this.x += dx;
    this.y += dy;
    this.#clampAndApply();
  }

  #center() {
    const { w, h } = this.#onScreen();
    this.x = (this.stage.clientWidth - w) / 2;
    this.y = (this.stage.clientHeight - h) / 2;
    this.#apply();
  }

  #clampAndApply() {
    if (!this.file) return;
    const W = this.stage.clientWidth;
    const H = this.stage.clientHeight;
    const { w, h } = this.#onScreen();
    this.x = w <= W ? (W - w) / 2 : Math.min(0, Math.max(W - w, this.x));
    this.y = h <= H ? (H - h) / 2 : Math.min(0, Math.max(H - h, this.y));
    this.#apply();
  }

  #apply() {
    this.#updateZoomLabel();
    if (!this.file || !this.box.w) return;
    const dpr = this.#dpr();
    this.pic.classList.add('moving');
    clearTimeout(this.stillTimer);
    this.stillTimer = setTimeout(() => this.pic.classList.remove('moving'), 250);
    const { w, h } = this.#onScreen();
    const t = w / this.box.w;
    // On whole device pixels, so that 100 % draws each file pixel on one.
    const x = Math.round(this.x * dpr) / dpr;
    const y = Math.round(this.y * dpr) / dpr;
    let transform = `translate(${x}px, ${y}px) scale(${t})`;
    if (this.turn) {
      // The turned picture, made small enough to show whole when it was.
      const a = (this.turn * Math.PI) / 180;
      const tw = Math.abs(w * Math.cos(a)) + Math.abs(h * Math.sin(a));
      const th = Math.abs(w * Math.sin(a)) + Math.abs(h * Math.cos(a));
      const W = this.stage.clientWidth;
      const H = this.stage.clientHeight;
      const f = w <= W + 1 && h <= H + 1 ? Math.min(1, W / tw, H / th) : 1;
      const cx = this.box.w / 2;
      const cy = this.box.h / 2;
      transform += ` translate(${cx}px, ${cy}px) rotate(${this.turn}deg) scale(${f}) translate(${-cx}px, ${-cy}px)`;
    }
    this.pic.style.transform = transform;
    // Pixels drawn as squares only where they are the file's own.
    const full = !this.shown?.vector &&
      (!!this.anim || this.src?.kind === 'file' || (this.file.exact && (this.src?.w ?? 0) >= this.file.w - 0.5));
    this.pic.classList.toggle('pixelated', this.s > 1.001 && full);
    this.stage.classList.toggle('pannable', this.zoomed);
  }

  #updateZoomLabel() {
    this.zoomLabel.textContent = this.file?.exact ? `%${Math.round(this.s * 100)}` : '–';
  }

  #badge() {
    if (!this.file?.exact) return;
    this.badge.textContent = `%${Math.round(this.s * 100)}`;
    this.badge.classList.remove('show');
    void this.badge.offsetWidth;
    this.badge.classList.add('show');
  }

  #local(e) {
    const r = this.stage.getBoundingClientRect();
    return { x: e.clientX - r.left, y: e.clientY - r.top };
  }

  #wheel(e) {
    e.preventDefault();
    if (!this.file) return;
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

  // --- full screen, slideshow, details ---------------------------------------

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
    b.insertAdjacentHTML('afterbegin', icon(b.dataset.icon, Number(b.dataset.iconSize || 24)));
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

  // --- commands and keys -----------------------------------------------------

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
      case 'animation': return this.togglePause();
      default:
        if (this.entry) this.act(name, this.entry);
    }
  }

  #arrow(key) {
    if (this.zoomed) {
      const d = { ArrowLeft: [PAN_STEP, 0], ArrowRight: [-PAN_STEP, 0], ArrowUp: [0, PAN_STEP], ArrowDown: [0, -PAN_STEP] }[key];
      this.pan(d[0], d[1]);
    } else if (key === 'ArrowLeft' || key === 'ArrowUp') this.command('prev');
    else this.command('next');
  }

  #escape() {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else if (this.slideTimer) this.stopSlideshow();
    else this.close();
  }

  // The viewer's keys, by keyOf's names: those that hold with Ctrl, Alt or
  // the system key; the zoom keys, also with Ctrl (which would zoom the
  // page otherwise); then the plain ones (Shift allowed).
  static ANY_KEYS = {
    Escape: (v) => v.#escape(),
    ArrowLeft: (v, e) => v.#arrow(e.key),
    ArrowRight: (v, e) => v.#arrow(e.key),
    ArrowUp: (v, e) => v.#arrow(e.key),
    ArrowDown: (v, e) => v.#arrow(e.key),
  };

  static ZOOM_KEYS = {
    '+': (v) => v.zoomStep(1),
    '=': (v) => v.zoomStep(1),
    Add: (v) => v.zoomStep(1),
    '-': (v) => v.zoomStep(-1),
    _: (v) => v.zoomStep(-1),
    Subtract: (v) => v.zoomStep(-1),
  };

  static PLAIN_KEYS = {
    Home: (v) => v.command('first'),
    End: (v) => v.command('last'),
    PageUp: (v) => v.show(v.index - 10),
    PageDown: (v) => v.show(v.index + 10),
    0: (v) => v.fit(),
    1: (v) => v.zoomTo(1),
    w: (v) => v.fitWidth(),
    f: (v) => v.toggleFullscreen(),
    F11: (v) => v.toggleFullscreen(),
    ' ': (v) => v.toggleSlideshow(),
    i: (v) => v.toggleInfo(),
    p: (v) => v.togglePause(),
    // The direction of a turn is Shift's alone: Caps Lock does not set it.
    r: (v, e) => v.command(e.shiftKey ? 'rotateLeft' : 'rotateRight'),
    l: (v) => v.command('rotateLeft'),
    h: (v) => v.command('flipH'),
    v: (v) => v.command('flipV'),
    Delete: (v) => v.command('delete'),
    Backspace: (v) => v.close(),
  };

  // The viewer's keys; true when the key was one of them.
  key(e) {
    if (e.key === 'Tab') return this.#trap(e);
    const k = keyOf(e);
    const any = Viewer.ANY_KEYS[k];
    if (any) {
      any(this, e);
      return true;
    }
    const zoom = Viewer.ZOOM_KEYS[k];
    if (zoom && !e.altKey && !e.metaKey) {
      zoom(this, e);
      return true;
    }
    const plain = Viewer.PLAIN_KEYS[k];
    if (!plain || withCommandKey(e)) return false;
    if (k === 'p' && !this.anim) return false;
    plain(this, e);
    return true;
  }

  #trap(e) {
    const items = [...this.root.querySelectorAll('button, [tabindex], a[href], input, select')].filter(visible);
    if (!items.length) return true;
    const i = items.indexOf(document.activeElement);
    const next = e.shiftKey ? (i <= 0 ? items.length - 1 : i - 1) : (i === items.length - 1 ? 0 : i + 1);
    items[next].focus();
    return true;
  }
}
