// Path text as the service gives it: Windows paths with backslashes (C:\,
// \\server\share) or POSIX paths with slashes. The separator is read from
// the path itself, never assumed from the host.

export function separatorOf(path) {
  if (/^[A-Za-z]:[\\/]?/.test(path) || path.startsWith('\\\\')) return '\\';
  if (path.includes('\\') && !path.includes('/')) return '\\';
  return '/';
}

// The path's components from its root down, each with the path that leads
// to it: [{ name, path }], the first being the root.
export function crumbs(path) {
  if (!path) return [];
  const sep = separatorOf(path);
  const parts = [];
  let rest = path;
  let root = '';
  if (sep === '\\') {
    const unc = /^[\\/]{2}([^\\/]+)[\\/]+([^\\/]+)/.exec(rest);
    const drive = /^([A-Za-z]:)[\\/]*/.exec(rest);
    if (unc) {
      root = `\\\\${unc[1]}\\${unc[2]}`;
      rest = rest.slice(unc[0].length);
    } else if (drive) {
      root = `${drive[1]}\\`;
      rest = rest.slice(drive[0].length);
    } else if (rest.startsWith('\\')) {
      root = '\\';
      rest = rest.replace(/^[\\/]+/, '');
    }
  } else if (rest.startsWith('/')) {
    root = '/';
    rest = rest.replace(/^\/+/, '');
  }
  let acc = root;
  if (root) parts.push({ name: root, path: root });
  for (const name of rest.split(sep === '\\' ? /[\\/]+/ : /\/+/).filter(Boolean)) {
    acc = acc === '' ? name : (acc.endsWith(sep) ? acc + name : acc + sep + name);
    parts.push({ name, path: acc });
  }
  return parts;
}

// The last component, for labels.
export function baseName(path) {
  const c = crumbs(path);
  return c.length ? c[c.length - 1].name : path;
}

// Whether `path` is `ancestor` or lies below it, by whole components.
export function isWithin(path, ancestor) {
  if (!ancestor) return false;
  const a = crumbs(ancestor).map((c) => c.name);
  const p = crumbs(path).map((c) => c.name);
  if (a.length > p.length) return false;
  return a.every((n, i) => n === p[i]);
}

// The extension of a name, lower case, without its dot ("" for none).
export function extensionOf(name) {
  const base = name.replace(/^.*[\\/]/, '');
  const dot = base.lastIndexOf('.');
  if (dot <= 0 || dot === base.length - 1) return '';
  return base.slice(dot + 1).toLowerCase();
}
