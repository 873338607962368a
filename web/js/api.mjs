// The service's JSON interface. Every address is relative to the page, so a
// page loaded from 127.0.0.1 never asks another origin; paths go into query
// strings percent-encoded as UTF-8 and JSON bodies as application/json.

async function readJson(reply) {
  if (!reply.ok) throw new Error(`Hizmet ${reply.status} durum koduyla yanıt verdi.`);
  const text = await reply.text();
  if (!text) throw new Error('Hizmetten boş yanıt geldi.');
  return JSON.parse(text);
}

async function get(route, params = {}, { signal } = {}) {
  const query = new URLSearchParams(params).toString();
  let reply;
  try {
    reply = await fetch(query ? `${route}?${query}` : route, { signal, cache: 'no-store' });
  } catch (e) {
    if (e.name === 'AbortError') throw e;
    throw new Error('Hizmete ulaşılamadı.');
  }
  return readJson(reply);
}

async function post(route, body) {
  let reply;
  try {
    reply = await fetch(route, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(body),
      cache: 'no-store',
    });
  } catch {
    throw new Error('Hizmete ulaşılamadı.');
  }
  return readJson(reply);
}

export const api = {
  systemTree: () => get('api/system-tree'),
  subdirs: (path) => get('api/subdirs', { path }),
  initialFolder: () => get('api/initial-folder'),
  loadFolder: (path, sort, options) => get('api/load-folder', { path, sort }, options),
  details: (path) => get('api/get-details', { path }),
  rotate: (path, degrees) => post('api/rotate', { path, degrees }),
  flip: (path, direction) => post('api/flip', { path, direction }),
  // `permanent`: the user has agreed to delete for good where there is no trash.
  remove: (path, permanent = false) => post('api/delete', permanent ? { path, permanent: true } : { path }),
  wallpaper: (path) => post('api/wallpaper', { path }),
  reveal: (path) => post('api/show-in-explorer', { path }),
};
