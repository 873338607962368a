// The page's own line icons, drawn on a 24-unit grid with currentColor so
// that they take the colour of the text around them.

const PATHS = {
  camera: '<path d="M4 8h3l1.6-2.4h6.8L17 8h3v11H4z"/><circle cx="12" cy="13.2" r="3.4"/>',
  monitor: '<rect x="3" y="4.5" width="18" height="12" rx="1.5"/><path d="M9 20h6M12 16.5V20"/>',
  download: '<path d="M12 4v11M7.5 10.5 12 15l4.5-4.5M5 19.5h14"/>',
  folder: '<path d="M3.5 6.5a1 1 0 0 1 1-1h4.6l2 2.2h8.4a1 1 0 0 1 1 1V18a1 1 0 0 1-1 1h-15a1 1 0 0 1-1-1z"/>',
  folderOpen: '<path d="M3.5 18V6.5a1 1 0 0 1 1-1h4.6l2 2.2h7.4a1 1 0 0 1 1 1v2"/><path d="M3.5 18l2.6-6.3a1 1 0 0 1 .9-.7h13.6a.7.7 0 0 1 .6 1L18.7 18.4a1 1 0 0 1-.9.6H4.5"/>',
  drive: '<rect x="3.5" y="7" width="17" height="10" rx="1.5"/><path d="M7 13.5h5"/><circle cx="16.5" cy="13.5" r=".9" fill="currentColor" stroke="none"/>',
  chevronRight: '<path d="m10 7 5 5-5 5"/>',
  chevronLeft: '<path d="m14 7-5 5 5 5"/>',
  chevronDown: '<path d="m7 10 5 5 5-5"/>',
  parent: '<path d="M12 19V6M6.5 11.5 12 6l5.5 5.5"/>',
  refresh: '<path d="M19 12a7 7 0 1 1-2.05-4.95"/><path d="M19.5 4.5v4h-4"/>',
  image: '<rect x="3.5" y="4.5" width="17" height="15" rx="1.5"/><circle cx="9" cy="9.5" r="1.6"/><path d="m4 17.5 5-5 4 4 2.5-2.5 4.5 4.5"/>',
  first: '<path d="M7 6v12M17 7l-5.5 5 5.5 5"/>',
  last: '<path d="M17 6v12M7 7l5.5 5L7 17"/>',
  zoomIn: '<circle cx="10.5" cy="10.5" r="6"/><path d="m15 15 5 5M8 10.5h5M10.5 8v5"/>',
  zoomOut: '<circle cx="10.5" cy="10.5" r="6"/><path d="m15 15 5 5M8 10.5h5"/>',
  fit: '<path d="M4 9V4h5M15 4h5v5M20 15v5h-5M9 20H4v-5"/>',
  actual: '<rect x="3.5" y="5" width="17" height="14" rx="1.5"/><path d="M8 9.5v5M12 10.2v.1M12 14v.1M16 9.5v5"/>',
  rotateRight: '<path d="M18.5 9.5A7 7 0 1 0 19 14"/><path d="M19 4.5v5h-5"/>',
  rotateLeft: '<path d="M5.5 9.5A7 7 0 1 1 5 14"/><path d="M5 4.5v5h5"/>',
  rotateAngle: '<path d="M4 19h16M4 19 14.5 6.5"/><path d="M11 19a7 7 0 0 0-2-5"/>',
  flipH: '<path d="M12 3.5v17"/><path d="M9 7 4 17h5zM15 7l5 10h-5z"/>',
  flipV: '<path d="M3.5 12h17"/><path d="M7 9 17 4v5zM7 15l10 5v-5z"/>',
  trash: '<path d="M4.5 7h15M9.5 7V4.5h5V7M6.5 7l1 12.5h9l1-12.5M10 10.5v6M14 10.5v6"/>',
  wallpaper: '<rect x="3.5" y="4.5" width="17" height="12" rx="1.5"/><path d="m6.5 14 3.5-3.5 2.5 2.5 1.5-1.5 3 2.5M8.5 20h7"/>',
  reveal: '<path d="M3.5 18V6.5a1 1 0 0 1 1-1h4.6l2 2.2h8.4a1 1 0 0 1 1 1V18a1 1 0 0 1-1 1h-15a1 1 0 0 1-1-1z"/><path d="m10 11 4 2.5-4 2.5z"/>',
  info: '<circle cx="12" cy="12" r="8.5"/><path d="M12 11v5.5"/><circle cx="12" cy="7.9" r=".9" fill="currentColor" stroke="none"/>',
  play: '<path d="M8 5.5v13l10.5-6.5z"/>',
  pause: '<path d="M8.5 5.5v13M15.5 5.5v13"/>',
  fullscreen: '<path d="M4 9V4h5M15 4h5v5M20 15v5h-5M9 20H4v-5"/>',
  exitFullscreen: '<path d="M9 4v5H4M20 9h-5V4M15 20v-5h5M4 15h5v5"/>',
  close: '<path d="m6 6 12 12M18 6 6 18"/>',
  keyboard: '<rect x="2.5" y="6" width="19" height="12" rx="1.5"/><path d="M6 9.5h.1M9 9.5h.1M12 9.5h.1M15 9.5h.1M18 9.5h.1M6 12.5h.1M18 12.5h.1M9 12.5h6M8 15.5h8"/>',
  tiles: '<rect x="4" y="4" width="7" height="7" rx="1"/><rect x="13" y="4" width="7" height="7" rx="1"/><rect x="4" y="13" width="7" height="7" rx="1"/><rect x="13" y="13" width="7" height="7" rx="1"/>',
  sort: '<path d="M7 5v14M4 16l3 3 3-3M14 7h6M14 12h4.5M14 17h3"/>',
  warning: '<path d="M12 4 2.8 19.5h18.4z"/><path d="M12 10v4.5"/><circle cx="12" cy="17" r=".9" fill="currentColor" stroke="none"/>',
  logo: '<rect x="3" y="3.5" width="18" height="17" rx="3"/><path d="m6.5 17 4-5 3 3.5 2-2.5 2 4"/><circle cx="15.5" cy="8.5" r="1.7"/>',
};

// Markup of one icon; size in CSS pixels.
export function icon(name, size = 24) {
  const body = PATHS[name] ?? PATHS.image;
  return `<svg class="icon" width="${size}" height="${size}" viewBox="0 0 24 24" aria-hidden="true" focusable="false" fill="none" stroke="currentColor" stroke-width="1.7" stroke-linecap="round" stroke-linejoin="round">${body}</svg>`;
}

// Fills every element that names an icon in data-icon.
export function paintIcons(root = document) {
  for (const el of root.querySelectorAll('[data-icon]')) {
    if (el.firstElementChild?.classList?.contains('icon')) continue;
    el.insertAdjacentHTML('afterbegin', icon(el.dataset.icon, Number(el.dataset.iconSize || 24)));
  }
}
