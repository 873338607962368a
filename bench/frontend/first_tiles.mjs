// Opens a folder of N JPEGs in headless chromium, a fresh browser context
// (no cache) per round, and takes from the page's own performance entries:
//   listing  - the /api/load-folder reply's end
//   first    - the first tile picture painted (Element Timing renderTime;
//              with the fade-in, Chromium reports the paint once the
//              opacity animation has run, so both modes are measured)
//   settled  - the last picture request of the opening view answered and
//              every tile picture on screen painted
//   requests - picture requests made before any scrolling
// All times in ms from the start of the navigation.

import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '..', '..');
const { chromium } = await import(path.join(root, 'tests', 'e2e', 'node_modules', 'playwright-core', 'index.mjs'));

const opts = { build: path.join(root, 'build'), files: 2000, rounds: 5, samples: [] };
for (let i = 2; i < process.argv.length; i += 2) {
  const [k, v] = [process.argv[i], process.argv[i + 1]];
  if (k === '--build') opts.build = v;
  else if (k === '--files') opts.files = Number(v);
  else if (k === '--rounds') opts.rounds = Number(v);
  else if (k === '--sample') opts.samples.push(v);
  else throw new Error(`unknown option ${k}`);
}
if (!opts.samples.length) opts.samples = ['jpeg_fujifilm_dx10.jpg', 'jpeg_olympus_ep3_12mp.jpg'];
const samples = path.resolve(process.env.MIRVAL_SAMPLES_DIR ?? path.join(root, '..', 'shared', 'samples'));
const PORT = 53830;
const ADDRESS = `http://127.0.0.1:${PORT}/`;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function folderFor(sample) {
  const dir = path.join('/var/tmp/mirval-bench-frontend', `${path.parse(sample).name}-${opts.files}`);
  const done = path.join(dir, '.complete');
  if (fs.existsSync(done)) return dir;
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(dir, { recursive: true });
  const first = path.join(dir, 'foto-00000.jpg');
  fs.copyFileSync(path.join(samples, sample), first);
  for (let i = 1; i < opts.files; i++) fs.linkSync(first, path.join(dir, `foto-${String(i).padStart(5, '0')}.jpg`));
  fs.writeFileSync(done, '');
  return dir;
}

async function startProgram(temp) {
  const programDir = path.join(temp, 'program');
  fs.cpSync(path.join(opts.build, 'app'), programDir, { recursive: true, filter: (s) => path.basename(s) !== 'config.json' });
  fs.mkdirSync(path.join(temp, 'home'));
  const child = spawn(path.join(programDir, 'mirval'), [], {
    cwd: temp,
    env: { PATH: '/usr/bin:/bin', HOME: path.join(temp, 'home'), TEMP: temp, LANG: 'C.UTF-8' },
    detached: true,
    stdio: 'ignore',
  });
  for (let i = 0; i < 250; i++) {
    try {
      const r = await fetch(ADDRESS);
      await r.arrayBuffer();
      if (r.ok) return child;
    } catch {}
    await sleep(20);
  }
  throw new Error('the program did not answer');
}

async function round(browser, folder, reducedMotion) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 850 }, reducedMotion });
  const page = await context.newPage();
  let requests = 0;
  page.on('request', (r) => /^\/(image-stream|thumbnail)$/.test(new URL(r.url()).pathname) && requests++);
  await page.addInitScript(() => {
    window.__paints = [];
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) window.__paints.push(e.renderTime || e.loadTime);
    }).observe({ type: 'element', buffered: true });
  });
  const hash = encodeURIComponent(folder).replace(/%2F/gi, '/');
  await page.goto(`${ADDRESS}#${hash}`);
  await page.waitForFunction(() => window.mirval?.state.images.length > 0, null, { timeout: 60000 });
  // Settled: nothing waiting or loading, every tile on screen loaded, for 500 ms.
  await page.waitForFunction(() => {
    const g = window.mirval.grid;
    const view = g.scroller.getBoundingClientRect();
    const onScreen = [...document.querySelectorAll('.image-tile img')].filter((img) => {
      const r = img.getBoundingClientRect();
      return r.bottom > view.top && r.top < view.bottom;
    });
    const idle = g.queue.loading.size === 0 && g.queue.waiting.size === 0 && onScreen.every((i) => i.complete);
    const now = performance.now();
    if (!idle) window.__idleSince = null;
    else window.__idleSince ??= now;
    return idle && now - window.__idleSince > 500;
  }, null, { timeout: 120000, polling: 50 });
  const m = await page.evaluate(() => {
    const res = performance.getEntriesByType('resource');
    const listing = res.find((r) => r.name.includes('api/load-folder'));
    const pictures = res.filter((r) => /\/(image-stream|thumbnail)\?/.test(r.name));
    const view = window.mirval.grid.scroller.getBoundingClientRect();
    const tiles = [...document.querySelectorAll('.image-tile')];
    const visible = tiles.filter((t) => {
      const r = t.getBoundingClientRect();
      return r.bottom > view.top && r.top < view.bottom;
    }).length;
    return {
      listing: listing?.responseEnd ?? NaN,
      first: Math.min(...window.__paints),
      settled: Math.max(...window.__paints, ...pictures.map((p) => p.responseEnd)),
      tiles: tiles.length,
      visible,
    };
  });
  await context.close();
  return { ...m, requests };
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

const temp = fs.mkdtempSync(path.join(os.tmpdir(), 'mirval-bench-fe-'));
const child = await startProgram(temp);
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: process.getuid?.() === 0 ? ['--no-sandbox'] : [] });
try {
  console.log(`| picture | files | fade-in | listing | first tile painted | settled | picture requests | tiles in the page | tiles on screen |`);
  console.log(`|---|---:|---|---:|---:|---:|---:|---:|---:|`);
  for (const sample of opts.samples) for (const motion of ['no-preference', 'reduce']) {
    const folder = folderFor(sample);
    const runs = [];
    await round(browser, folder, motion); // warms the disk cache; not counted
    for (let i = 0; i < opts.rounds; i++) runs.push(await round(browser, folder, motion));
    const f = (k) => `${median(runs.map((r) => r[k])).toFixed(0)} (${Math.min(...runs.map((r) => r[k])).toFixed(0)}–${Math.max(...runs.map((r) => r[k])).toFixed(0)})`;
    const size = (fs.statSync(path.join(samples, sample)).size / 1048576).toFixed(2);
    console.log(`| ${sample} (${size} MB) | ${opts.files} | ${motion === 'reduce' ? 'none (reduced motion)' : '150 ms'} | ${f('listing')} | ${f('first')} | ${f('settled')} | ${f('requests')} | ${f('tiles')} | ${f('visible')} |`);
  }
} finally {
  await browser.close();
  try { process.kill(-child.pid, 'SIGKILL'); } catch {}
  fs.rmSync(temp, { recursive: true, force: true });
}
