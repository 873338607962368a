// The page: the navigation pane, the toolbar, the folder view, the status
// line and the viewer, and the one key dispatcher that serves them.

import { api } from './api.mjs';
import { paintIcons, icon } from './icons.mjs';
import { crumbs, baseName } from './paths.mjs';
import { bumpVersion } from './pictures.mjs';
import { notify } from './notices.mjs';
import { count, bytes, escapeHtml } from './format.mjs';
import { FolderTree } from './tree.mjs';
import { Grid } from './grid.mjs';
import { Viewer } from './viewer.mjs';
import { detailsOf } from './details.mjs';
import { degreesForService, parseAngle, turnNotice } from './angles.mjs';
import { editRefusal, mirrorNotice, editFailure } from './edits.mjs';
import { keyOf, withCommandKey } from './keys.mjs';

const $ = (sel) => document.querySelector(sel);

const store = {
  get(key, fallback) {
    try {
      return localStorage.getItem(`mirval.${key}`) ?? fallback;
    } catch {
      return fallback;
    }
  },
  set(key, value) {
    try {
      localStorage.setItem(`mirval.${key}`, String(value));
    } catch {}
  },
};

const SORTS = ['date', 'name', 'size'];
const state = {
  folder: '',
  parent: '',
  sort: SORTS.includes(store.get('sort')) ? store.get('sort') : 'date',
  images: [],
  subdirs: [],
  totalSize: '',
  loading: null,
  token: 0,
};

paintIcons();

const grid = new Grid($('#grid'), {
  onOpenFolder: (path) => navigate(path),
  onOpenImage: (i) => openViewer(i),
  onFocus: (it) => showSelection(it),
  onRemove: (entry) => {
    state.images = state.images.filter((e) => e !== entry);
    recomputeTotal();
  },
});

const viewer = new Viewer($('#viewer'), {
  images: () => state.images,
  tileSize: () => grid.cw || grid.tileSize,
  onShow: (i) => grid.focusItem(state.subdirs.length + i, { domFocus: false }),
  onClose: (i, back) => {
    if (i >= 0 && state.images.length) grid.focusItem(state.subdirs.length + Math.min(i, state.images.length - 1));
    else back?.focus?.();
  },
  act: (name, entry) => act(name, entry),
});

const tree = new FolderTree($('#tree'), { onOpen: (path) => navigate(path) });

// --- folders ---------------------------------------------------------------

function folderHash(path) {
  return `#${encodeURIComponent(path).replace(/%2F/gi, '/').replace(/%3A/gi, ':')}`;
}

function hashFolder() {
  const h = location.hash.slice(1);
  if (!h) return null;
  try {
    return decodeURIComponent(h);
  } catch {
    return null;
  }
}

function navigate(path) {
  if (!path) return;
  if (viewer.isOpen) viewer.close();
  if (folderHash(path) === location.hash) loadFolder(path);
  else location.hash = folderHash(path);
}

window.addEventListener('hashchange', () => {
  const f = hashFolder();
  if (f !== null && f !== state.folder) {
    if (viewer.isOpen) viewer.close();
    loadFolder(f);
  }
});

async function loadFolder(path, { keepFocus = false } = {}) {
  const mine = ++state.token;
  state.loading?.abort();
  const ctl = new AbortController();
  state.loading = ctl;
  const focusPath = keepFocus ? grid.item(grid.focus)?.entry.path : null;
  const focusInGrid = !!document.activeElement?.closest?.('#grid');
  document.body.classList.add('busy');
  $('#progress').hidden = false;
  $('#status-counts').textContent = 'Yükleniyor…';
  renderCrumbs(path);
  let listing;
  try {
    listing = await api.loadFolder(path, state.sort, { signal: ctl.signal });
  } catch (e) {
    if (e.name === 'AbortError' || mine !== state.token) return;
    listing = { error: e.message, folder: path, images: [], subdirs: [] };
  }
  if (mine !== state.token) return;
  state.loading = null;
  document.body.classList.remove('busy');
  $('#progress').hidden = true;
  state.folder = listing.folder ?? path;
  if (folderHash(state.folder) !== location.hash) history.replaceState(null, '', folderHash(state.folder));
  document.title = `${baseName(state.folder) || state.folder} · MIRVAL`;
  renderCrumbs(state.folder);
  if (listing.error !== undefined) {
    state.images = [];
    state.subdirs = [];
    state.parent = '';
    grid.setListing([], []);
    showFolderError(state.folder, listing.error);
    $('#status-counts').textContent = '';
    tree.reveal(state.folder);
    if (!keepFocus && !focusInTree()) $('#retry').focus();
    return;
  }
  $('#view-message').hidden = true;
  $('#grid').hidden = false;
  state.images = listing.images;
  state.subdirs = listing.subdirs;
  state.parent = listing.parentFolder;
  $('#parent').disabled = !state.parent;
  grid.setListing(state.subdirs, state.images);
  if (focusPath) {
    const k = [...state.subdirs, ...state.images].findIndex((e) => e.path === focusPath);
    if (k >= 0) grid.focusItem(k, { domFocus: focusInGrid });
    else if (focusInGrid) grid.focusDom();
  } else if (!keepFocus && !viewer.isOpen && !focusInTree()) {
    // A new folder: the focus goes to its first item, unless the user is
    // walking the tree.
    grid.focusDom();
  }
  recomputeTotal();
  tree.reveal(state.folder);
}

function focusInTree() {
  return !!document.activeElement?.closest?.('#tree');
}

function showFolderError(folder, text) {
  $('#grid').hidden = true;
  $('#parent').disabled = true;
  const box = $('#view-message');
  box.hidden = false;
  box.innerHTML =
    `<div class="message-card" role="alert">${icon('warning', 40)}` +
    `<h2>Klasör açılamadı</h2><p class="message-text">${escapeHtml(text || 'Bilinmeyen hata')}</p>` +
    `<p class="message-path">${escapeHtml(folder)}</p>` +
    `<button type="button" class="button primary" id="retry">${icon('refresh', 20)}<span>Yeniden dene</span></button></div>`;
  $('#retry').addEventListener('click', () => loadFolder(state.folder));
}

function renderCrumbs(path) {
  const list = $('#crumbs ol');
  const parts = crumbs(path);
  list.innerHTML = parts
    .map((c, i) => {
      const last = i === parts.length - 1;
      return `<li${last ? ' class="last"' : ''}>` +
        (i ? `<span class="crumb-sep" aria-hidden="true">${icon('chevronRight', 14)}</span>` : '') +
        `<button type="button" class="crumb" data-path="${escapeHtml(c.path)}" title="${escapeHtml(c.path)}"${last ? ' aria-current="location"' : ''}>${escapeHtml(c.name)}</button></li>`;
    })
    .join('');
  fitCrumbs();
}

// A path too long for the toolbar loses its middle components first, into
// one "…" that leads to the deepest of them.
function fitCrumbs() {
  const list = $('#crumbs ol');
  const items = [...list.querySelectorAll('li:not(.more)')];
  list.querySelector('.more')?.remove();
  for (const li of items) li.hidden = false;
  // Too long when the list overflows or the current folder's own name is cut.
  const last = list.querySelector('li.last .crumb');
  const tooLong = () => list.scrollWidth > list.clientWidth + 1 || (last && last.scrollWidth > last.clientWidth + 1);
  if (!tooLong() || items.length < 3) return;
  const more = document.createElement('li');
  more.className = 'more';
  more.innerHTML = `<span class="crumb-sep" aria-hidden="true">${icon('chevronRight', 14)}</span><button type="button" class="crumb" aria-label="Gizli üst klasörler">…</button>`;
  items[0].after(more);
  for (let i = 1; i < items.length - 1; i++) {
    items[i].hidden = true;
    const b = more.querySelector('.crumb');
    b.dataset.path = items[i].querySelector('.crumb').dataset.path;
    b.title = b.dataset.path;
    if (!tooLong()) break;
  }
}
new ResizeObserver(() => fitCrumbs()).observe($('#crumbs'));

$('#crumbs').addEventListener('click', (e) => {
  const b = e.target.closest('.crumb');
  if (b) navigate(b.dataset.path);
});

function updateStatus() {
  const n = state.images.length;
  const parts = [];
  if (state.subdirs.length) parts.push(`${count(state.subdirs.length)} klasör`);
  parts.push(`${count(n)} görsel`);
  if (n) parts.push(`toplam ${state.totalSize}`);
  $('#status-counts').textContent = parts.join(' · ');
}

function showSelection(it) {
  $('#open-selected').disabled = it?.kind !== 'image';
  $('#delete-selected').disabled = it?.kind !== 'image';
  const el = $('#status-selection');
  if (!it) el.textContent = '';
  else if (it.kind === 'folder') el.textContent = it.entry.name;
  else el.textContent = `${it.entry.name} · ${bytes(it.entry.size)} · ${it.entry.modifiedFormatted}`;
}

// --- toolbar ---------------------------------------------------------------

const sortSelect = $('#sort');
sortSelect.value = state.sort;
sortSelect.addEventListener('change', () => {
  state.sort = sortSelect.value;
  store.set('sort', state.sort);
  if (state.folder) loadFolder(state.folder, { keepFocus: true });
});

$('#parent').addEventListener('click', () => state.parent && navigate(state.parent));
$('#refresh').addEventListener('click', () => state.folder && loadFolder(state.folder, { keepFocus: true }));
$('#keys-button').addEventListener('click', () => $('#keys-dialog').showModal());
$('#open-selected').addEventListener('click', () => {
  if (grid.item(grid.focus)?.kind === 'image') openViewer(grid.imageIndexOfItem(grid.focus));
});
$('#delete-selected').addEventListener('click', () => {
  const it = grid.item(grid.focus);
  if (it?.kind === 'image') remove(it.entry);
});

const sizeInput = $('#tile-size');
function setTileSize(px) {
  px = Math.max(96, Math.min(320, Math.round(px)));
  sizeInput.value = String(px);
  store.set('tile', px);
  grid.setTileSize(px);
}
sizeInput.addEventListener('input', () => setTileSize(Number(sizeInput.value)));
grid.setTileSize(Math.max(96, Math.min(320, Number(store.get('tile', 180)) || 180)));
sizeInput.value = String(grid.tileSize);
$('#grid').addEventListener('wheel', (e) => {
  if (!e.ctrlKey) return;
  e.preventDefault();
  setTileSize(grid.tileSize * Math.exp(-e.deltaY * 0.002));
}, { passive: false });

// --- viewer and actions ----------------------------------------------------

function openViewer(i) {
  if (i < 0 || i >= state.images.length) return;
  viewer.open(i, document.activeElement);
}

function nameOf(entry) {
  return entry.name || baseName(entry.path);
}

// The details reply's size and time for a file that an edit rewrote.
async function refreshEntry(entry) {
  try {
    const d = await detailsOf(entry.path);
    if (d && !d.error && typeof d.sizeBytes === 'number') {
      entry.size = d.sizeBytes;
      entry.sizeFormatted = d.sizeFormatted;
      if (typeof d.modified === 'string') entry.modifiedFormatted = d.modified.replace(/:\d{2}$/, '');
      recomputeTotal();
    }
  } catch {}
}

function recomputeTotal() {
  state.totalSize = bytes(state.images.reduce((a, e) => a + (e.size || 0), 0));
  updateStatus();
}

async function run(entry, call) {
  try {
    return await call();
  } catch (e) {
    notify(`${nameOf(entry)}: ${e.message}`, 'error');
    return null;
  }
}

// An edit of `entry`'s file: `what` is 'rotate' or 'flip', `done` the
// notice in the user's terms. A newer notice about the same file replaces
// this one rather than waiting behind it.
async function edit(entry, what, call, done) {
  const key = `edit\n${entry.path}`;
  let reply;
  try {
    reply = await call();
  } catch (e) {
    reply = { status: 'error', message: e.message };
  }
  if (reply.status !== 'ok') {
    if (viewer.entry === entry) viewer.previewTurn(0);
    notify(editFailure(nameOf(entry), what, reply.message), 'error', { key });
    return;
  }
  notify(done, 'success', { key });
  bumpVersion(entry.path);
  await refreshEntry(entry);
  grid.refreshImage(entry.path);
  if (viewer.isOpen && viewer.entry === entry) viewer.reload();
}

async function act(name, entry) {
  if (['rotateRight', 'rotateLeft', 'rotateAngle', 'flipH', 'flipV'].includes(name)) {
    const why = editRefusal(entry.name);
    if (why) {
      notify(why, 'info', { key: `edit\n${entry.path}` });
      return;
    }
  }
  switch (name) {
    case 'rotateRight': return edit(entry, 'rotate', () => api.rotate(entry.path, 90), turnNotice(90));
    case 'rotateLeft': return edit(entry, 'rotate', () => api.rotate(entry.path, -90), turnNotice(-90));
    case 'rotateAngle': {
      const a = await askAngle();
      if (a === null) return;
      if (degreesForService(a) === 0) {
        viewer.previewTurn(0);
        notify('Tam tur: görsel olduğu gibi kaldı.', 'info', { key: `edit\n${entry.path}` });
        return;
      }
      return edit(entry, 'rotate', () => api.rotate(entry.path, degreesForService(a)), turnNotice(a));
    }
    case 'flipH': return edit(entry, 'flip', () => api.flip(entry.path, 'horizontal'), mirrorNotice('horizontal'));
    case 'flipV': return edit(entry, 'flip', () => api.flip(entry.path, 'vertical'), mirrorNotice('vertical'));
    case 'delete': return remove(entry);
    case 'wallpaper': {
      const r = await run(entry, () => api.wallpaper(entry.path));
      if (r) notify(r.status === 'ok' ? r.message : `${nameOf(entry)}: ${r.message}`, r.status === 'ok' ? 'success' : 'error');
      return;
    }
    case 'reveal': {
      const r = await run(entry, () => api.reveal(entry.path));
      if (r) notify(r.status === 'ok' ? r.message ?? `Dosya yöneticisinde gösteriliyor: ${nameOf(entry)}` : `${nameOf(entry)}: ${r.message}`, r.status === 'ok' ? 'success' : 'error');
      return;
    }
    default:
  }
}

async function remove(entry) {
  if (store.get('confirmDelete', 'yes') !== 'no') {
    const ok = await confirmDelete(entry);
    if (!ok) return;
  }
  let reply = await run(entry, () => api.remove(entry.path));
  if (!reply) return;
  // No trash where the file is: nothing was deleted. Deleting for good is
  // asked every time; "Bir daha sorma" never covers it.
  if (reply.status !== 'ok' && reply.reason === 'no-trash') {
    if (!(await confirmPermanent(entry))) return;
    reply = await run(entry, () => api.remove(entry.path, true));
    if (!reply) return;
  }
  if (reply.status !== 'ok') {
    notify(`${nameOf(entry)}: ${reply.message ?? 'Silinemedi.'}`, 'error');
    return;
  }
  notify(reply.message, 'success');
  const k = state.images.indexOf(entry);
  if (k < 0) return;
  grid.removeImage(entry.path); // reported back through onRemove
  if (viewer.isOpen) {
    if (!state.images.length) viewer.close();
    else viewer.show(Math.min(k, state.images.length - 1));
  } else {
    grid.focusItem(state.subdirs.length + Math.min(k, state.images.length - 1));
  }
}

function confirmDelete(entry) {
  const dlg = $('#delete-dialog');
  dlg.querySelector('.dialog-file').textContent = nameOf(entry);
  dlg.querySelector('#dont-ask').checked = false;
  dlg.returnValue = '';
  dlg.showModal();
  dlg.querySelector('[value="delete"]').focus();
  return new Promise((resolve) => {
    dlg.addEventListener('close', () => {
      const ok = dlg.returnValue === 'delete';
      if (ok && dlg.querySelector('#dont-ask').checked) store.set('confirmDelete', 'no');
      resolve(ok);
    }, { once: true });
  });
}

// The angle dialog: Enter turns (the turn is the form's only submit
// button), the picture shows the turn while it is typed, and an angle that
// cannot be read keeps the dialog open and says so.
const angleDialog = $('#angle-dialog');
const angleInput = $('#angle');

function angleTyped() {
  const v = parseAngle(angleInput.value);
  angleInput.setAttribute('aria-invalid', v === null ? 'true' : 'false');
  $('#angle-error').hidden = v !== null || !angleInput.value.trim();
  viewer.previewTurn(v ?? 0);
  return v;
}

function confirmPermanent(entry) {
  const dlg = $('#permanent-dialog');
  dlg.querySelector('.dialog-file').textContent = nameOf(entry);
  dlg.returnValue = '';
  dlg.showModal();
  // The safe answer is the one Enter gives.
  dlg.querySelector('[value="cancel"]').focus();
  return new Promise((resolve) => {
    dlg.addEventListener('close', () => resolve(dlg.returnValue === 'delete'), { once: true });
  });
}

function askAngle() {
  angleDialog.returnValue = '';
  $('#angle-error').hidden = true;
  angleDialog.showModal();
  angleTyped();
  angleInput.select();
  return new Promise((resolve) => {
    angleDialog.addEventListener('close', () => {
      const v = angleDialog.returnValue === 'ok' ? parseAngle(angleInput.value) : null;
      if (v === null) viewer.previewTurn(0);
      resolve(v);
    }, { once: true });
  });
}

angleInput.addEventListener('input', angleTyped);
angleDialog.querySelector('form').addEventListener('submit', (e) => {
  if (angleTyped() === null) {
    e.preventDefault();
    $('#angle-error').hidden = false;
    angleInput.focus();
  }
});
angleDialog.querySelector('[data-close]').addEventListener('click', () => angleDialog.close(''));
for (const chip of angleDialog.querySelectorAll('[data-angle]')) {
  chip.addEventListener('click', () => {
    angleInput.value = chip.dataset.angle.replace('.', ',');
    angleTyped();
  });
}

// --- keys --------------------------------------------------------------------

function refresh() {
  if (state.folder) loadFolder(state.folder, { keepFocus: true });
}

function openFocused(e) {
  if (e.target.closest?.('button, a, summary')) return false;
  const it = grid.item(grid.focus);
  if (!it) return false;
  if (it.kind === 'folder') navigate(it.entry.path);
  else openViewer(grid.imageIndexOfItem(grid.focus));
  return true;
}

// The grid's keys by keyOf's names: with Ctrl, then without Ctrl, Alt or
// the system key. A handler that returns false leaves the key alone.
const GRID_CTRL_KEYS = {
  '+': () => setTileSize(grid.tileSize + 24),
  '=': () => setTileSize(grid.tileSize + 24),
  '-': () => setTileSize(grid.tileSize - 24),
  r: refresh,
};

const GRID_KEYS = {
  F5: refresh,
  Enter: openFocused,
  Backspace: () => state.parent && navigate(state.parent),
  Delete: () => {
    const it = grid.item(grid.focus);
    if (it?.kind === 'image') remove(it.entry);
  },
  '?': () => $('#keys-dialog').showModal(),
};

function gridKey(e) {
  const k = keyOf(e);
  if (e.ctrlKey && !e.altKey && !e.metaKey) {
    const handler = GRID_CTRL_KEYS[k];
    return handler ? handler(e) !== false : false;
  }
  if (withCommandKey(e)) return false;
  const target = grid.step(k);
  if (target !== null) {
    grid.focusItem(target);
    return true;
  }
  const handler = GRID_KEYS[k];
  return handler ? handler(e) !== false : false;
}

document.addEventListener('keydown', (e) => {
  if (e.defaultPrevented || e.isComposing) return;
  if (document.querySelector('dialog[open]')) return;
  const field = e.target.closest?.('input, select, textarea, [contenteditable="true"]');
  if (field && e.key !== 'Escape' && e.key !== 'Tab') return;
  let handled;
  if (viewer.isOpen) {
    handled = e.key === '?' ? ($('#keys-dialog').showModal(), true) : viewer.key(e);
  } else {
    if (e.key === 'Tab' || e.key === 'Escape') return;
    handled = gridKey(e);
  }
  if (handled) e.preventDefault();
});

// --- start -------------------------------------------------------------------

async function start() {
  tree.load().then(() => state.folder && tree.reveal(state.folder));
  const fromAddress = hashFolder();
  if (fromAddress) return loadFolder(fromAddress);
  try {
    const { folder, file } = await api.initialFolder();
    history.replaceState(null, '', folderHash(folder));
    await loadFolder(folder);
    // Opened on a picture: the viewer shows it at once.
    const k = file ? state.images.findIndex((e) => e.path === file) : -1;
    if (k >= 0) openViewer(k);
  } catch (e) {
    showFolderError('', `Açılış klasörü alınamadı: ${e.message}`);
    $('#progress').hidden = true;
    document.body.classList.remove('busy');
  }
}

// For the browser tests and the benchmark: what the grid asked for.
window.mirval = {
  grid, viewer, state,
  get imageRequests() { return grid.imageRequests; },
  // The key tables, which the key sheet must list.
  keys: {
    grid: Object.keys(GRID_KEYS),
    gridCtrl: Object.keys(GRID_CTRL_KEYS),
    viewer: [...Object.keys(Viewer.ANY_KEYS), ...Object.keys(Viewer.ZOOM_KEYS), ...Object.keys(Viewer.PLAIN_KEYS)],
  },
};

start();
