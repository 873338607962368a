// Short notices: queued, success and information for about 2 s, errors for
// about 8 s, a repeat of the one showing dropped, spoken through aria-live.

const queue = [];
let showing = null;
let timer = 0;

const box = () => document.getElementById('notice');

function next() {
  showing = queue.shift() ?? null;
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
  clearTimeout(timer);
  timer = setTimeout(next, showing.kind === 'error' ? 8000 : 2200);
}

export function notify(text, kind = 'info') {
  if (!text) return;
  const last = queue.length ? queue[queue.length - 1] : showing;
  if (last && last.text === text && last.kind === kind) return;
  queue.push({ text, kind });
  if (!showing) next();
}

export function dismissNotice() {
  clearTimeout(timer);
  next();
}
