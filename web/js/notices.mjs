// Short notices, spoken through aria-live: success and information for
// about 4 s, errors for about 8 s. A notice given with a `key` (one action
// on one file) replaces the one of the same key, on screen or waiting,
// rather than queueing behind it; a repeat of the last text is dropped; a
// notice that others wait for yields once it has been read.

const SHOWN_MS = { error: 8000, other: 4000 };
const YIELD_MS = { error: 4000, other: 1500 };

const queue = [];
let showing = null;
let shownAt = 0;
let timer = 0;

const box = () => document.getElementById('notice');
const lasting = (n, table) => (n.kind === 'error' ? table.error : table.other);

function paint() {
  const el = box();
  const status = document.getElementById('status-notice');
  if (!showing) {
    el.hidden = true;
    if (status) status.textContent = '';
    return;
  }
  el.hidden = false;
  el.className = `notice notice-${showing.kind}`;
  el.setAttribute('role', showing.kind === 'error' ? 'alert' : 'status');
  el.setAttribute('aria-live', showing.kind === 'error' ? 'assertive' : 'polite');
  el.querySelector('.notice-text').textContent = showing.text;
  if (status) {
    status.textContent = showing.text;
    status.className = `status-notice notice-${showing.kind}`;
  }
}

// Times the notice on screen: its full time alone, less once others wait.
function schedule() {
  clearTimeout(timer);
  if (!showing) return;
  const full = lasting(showing, SHOWN_MS);
  const due = queue.length ? Math.min(full, lasting(showing, YIELD_MS)) : full;
  timer = setTimeout(next, Math.max(0, shownAt + due - performance.now()));
}

function next() {
  showing = queue.shift() ?? null;
  shownAt = performance.now();
  paint();
  schedule();
}

export function notify(text, kind = 'info', { key } = {}) {
  if (!text) return;
  const item = { text, kind, key };
  if (key !== undefined && showing?.key === key) {
    showing = item;
    shownAt = performance.now();
    paint();
    schedule();
    return;
  }
  const waiting = key === undefined ? -1 : queue.findIndex((n) => n.key === key);
  if (waiting >= 0) {
    queue[waiting] = item;
    return;
  }
  const last = queue.length ? queue[queue.length - 1] : showing;
  if (last && last.text === text && last.kind === kind) return;
  queue.push(item);
  if (!showing) next();
  else schedule();
}

export function dismissNotice() {
  next();
}
