// The navigation pane: quick-access folders, the drives, and a folder tree
// that opens a branch through /api/subdirs when the user expands it.

import { api } from './api.mjs';
import { icon } from './icons.mjs';
import { crumbs, isWithin } from './paths.mjs';
import { notify } from './notices.mjs';
import { escapeHtml } from './format.mjs';

const samePath = (a, b) => {
  const x = crumbs(a).map((c) => c.name);
  const y = crumbs(b).map((c) => c.name);
  return x.length === y.length && x.every((n, i) => n === y[i]);
};

export class FolderTree {
  constructor(root, { onOpen }) {
    this.root = root;
    this.onOpen = onOpen;
    this.nodes = []; // top-level nodes
    this.current = null; // highlighted node
    this.focused = null; // node with the tab stop
    this.nodeOf = new WeakMap(); // <li> -> its node
    this.revealToken = 0;
    root.addEventListener('click', (e) => this.#click(e));
    root.addEventListener('keydown', (e) => this.#key(e));
  }

  async load() {
    this.root.setAttribute('aria-busy', 'true');
    let tree;
    try {
      tree = await api.systemTree();
    } catch (e) {
      this.root.removeAttribute('aria-busy');
      this.root.innerHTML = `<li role="none" class="tree-note">Klasör listesi alınamadı: ${escapeHtml(e.message)}</li>`;
      return;
    }
    this.root.removeAttribute('aria-busy');
    this.root.textContent = '';
    this.nodes = [];
    const section = (label) => {
      const li = document.createElement('li');
      li.setAttribute('role', 'none');
      li.className = 'tree-heading';
      li.textContent = label;
      this.root.append(li);
    };
    if (tree.quickAccess?.length) {
      section('Hızlı erişim');
      for (const q of tree.quickAccess) this.#add(this.root, { name: q.name, path: q.path, icon: q.icon, level: 1 });
    }
    section('Sürücüler');
    for (const d of tree.drives ?? []) this.#add(this.root, { name: d.name, path: d.path, icon: 'drive', level: 1 });
    if (!tree.drives?.length) {
      const li = document.createElement('li');
      li.setAttribute('role', 'none');
      li.className = 'tree-note';
      li.textContent = 'Sürücü bulunamadı';
      this.root.append(li);
    }
    if (this.nodes.length) this.#setFocus(this.nodes[0], false);
  }

  #add(parentList, { name, path, icon: iconName, level }, parentNode = null) {
    const li = document.createElement('li');
    li.setAttribute('role', 'treeitem');
    li.setAttribute('aria-level', String(level));
    li.setAttribute('aria-expanded', 'false');
    li.setAttribute('aria-selected', 'false');
    li.tabIndex = -1;
    li.className = 'tree-item';
    li.innerHTML =
      `<div class="tree-row" style="--level:${level}" title="${escapeHtml(path)}">` +
      `<span class="twisty" aria-hidden="true">${icon('chevronRight', 16)}</span>` +
      `<span class="tree-icon">${icon(iconName || 'folder', 20)}</span>` +
      `<span class="tree-label">${escapeHtml(name)}</span></div>`;
    parentList.append(li);
    const node = { name, path, level, el: li, parent: parentNode, children: null, expanded: false, list: null };
    this.nodeOf.set(li, node);
    if (!parentNode) this.nodes.push(node);
    return node;
  }

  async expand(node) {
    if (node.expanded) return;
    if (!node.children) {
      node.el.setAttribute('aria-busy', 'true');
      node.el.classList.add('busy');
      let subdirs = [];
      try {
        subdirs = await api.subdirs(node.path);
      } catch (e) {
        notify(`Alt klasörler alınamadı: ${e.message}`, 'error');
      }
      node.el.removeAttribute('aria-busy');
      node.el.classList.remove('busy');
      if (node.children) return; // another call filled it meanwhile
      node.children = [];
      if (subdirs.length) {
        node.list = document.createElement('ul');
        node.list.setAttribute('role', 'group');
        node.el.append(node.list);
        for (const s of subdirs) {
          node.children.push(this.#add(node.list, { name: s.name, path: s.path, icon: 'folder', level: node.level + 1 }, node));
        }
      }
    }
    if (!node.children.length) {
      node.el.removeAttribute('aria-expanded');
      node.el.classList.add('leaf');
      return;
    }
    node.expanded = true;
    node.el.setAttribute('aria-expanded', 'true');
  }

  collapse(node) {
    if (!node.expanded) return;
    node.expanded = false;
    node.el.setAttribute('aria-expanded', 'false');
    if (this.focused && this.focused !== node && isDescendant(this.focused, node)) this.#setFocus(node, true);
  }

  // Highlights `folder`, opening the branches that lead to it. A later
  // call wins over one still opening branches.
  async reveal(folder) {
    const mine = ++this.revealToken;
    this.current?.el.classList.remove('current');
    this.current?.el.setAttribute('aria-selected', 'false');
    this.current = null;
    // The deepest top-level item that holds the folder.
    let best = null;
    for (const n of this.nodes) {
      if (isWithin(folder, n.path) && (!best || crumbs(n.path).length > crumbs(best.path).length)) best = n;
    }
    if (!best) return;
    let node = best;
    const target = crumbs(folder);
    for (let depth = crumbs(best.path).length; depth < target.length; depth++) {
      await this.expand(node);
      if (mine !== this.revealToken) return;
      const step = target[depth].path;
      const child = node.children?.find((c) => samePath(c.path, step));
      if (!child) break;
      node = child;
    }
    if (!samePath(node.path, folder)) return;
    this.current = node;
    node.el.classList.add('current');
    node.el.setAttribute('aria-selected', 'true');
    this.#setFocus(node, false);
    node.el.querySelector('.tree-row').scrollIntoView({ block: 'center' });
  }

  #setFocus(node, move) {
    if (this.focused) this.focused.el.tabIndex = -1;
    this.focused = node;
    node.el.tabIndex = 0;
    if (move) node.el.focus();
  }

  #visible() {
    const out = [];
    const walk = (list) => {
      for (const n of list) {
        out.push(n);
        if (n.expanded && n.children) walk(n.children);
      }
    };
    walk(this.nodes);
    return out;
  }

  #click(e) {
    const li = e.target.closest('.tree-item');
    if (!li) return;
    const node = this.nodeOf.get(li);
    this.#setFocus(node, true);
    if (e.target.closest('.twisty')) {
      if (node.expanded) this.collapse(node);
      else this.expand(node);
      return;
    }
    this.onOpen(node.path);
    this.expand(node);
  }

  #key(e) {
    const node = this.focused;
    if (!node) return;
    const list = this.#visible();
    const i = list.indexOf(node);
    let handled = true;
    switch (e.key) {
      case 'ArrowDown':
        if (i < list.length - 1) this.#setFocus(list[i + 1], true);
        break;
      case 'ArrowUp':
        if (i > 0) this.#setFocus(list[i - 1], true);
        break;
      case 'Home':
        this.#setFocus(list[0], true);
        break;
      case 'End':
        this.#setFocus(list[list.length - 1], true);
        break;
      case 'ArrowRight':
        if (!node.expanded) this.expand(node);
        else if (node.children?.length) this.#setFocus(node.children[0], true);
        break;
      case 'ArrowLeft':
        if (node.expanded) this.collapse(node);
        else if (node.parent) this.#setFocus(node.parent, true);
        break;
      case 'Enter':
      case ' ':
        this.onOpen(node.path);
        break;
      default:
        handled = false;
    }
    if (handled) {
      e.preventDefault();
      e.stopPropagation();
    }
  }
}

function isDescendant(node, ancestor) {
  for (let p = node.parent; p; p = p.parent) if (p === ancestor) return true;
  return false;
}
