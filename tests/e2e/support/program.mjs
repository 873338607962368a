// What every browser test needs: the built program started from a fresh
// program folder on its fixed port, serving fixture folders made in a
// temporary folder; Debian's chromium; a watch on the page for failed
// requests and console errors; and a folder for screenshots.

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export const PORT = 53830;
export const ROOT_ADDRESS = `http://127.0.0.1:${PORT}/`;
const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, '..', '..', '..');
export const buildDir = path.resolve(process.env.MIRVAL_BUILD_DIR ?? path.join(repoRoot, 'build'));
export const appDir = path.join(buildDir, 'app');
export const screenshotDir = path.join(buildDir, 'e2e-screenshots');
export const samplesDir = path.resolve(process.env.MIRVAL_SAMPLES_DIR ?? path.join(repoRoot, '..', 'shared', 'samples'));
export const hasSamples = fs.existsSync(path.join(samplesDir, 'MANIFEST.tsv'));
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export function onPath(name) {
  for (const dir of (process.env.PATH ?? '').split(path.delimiter)) {
    const candidate = path.join(dir, name);
    try {
      fs.accessSync(candidate, fs.constants.X_OK);
      return candidate;
    } catch {}
  }
  return null;
}

// Why a browser test cannot run here, or null: the samples it is built
// from are absent (when it needs them), or another program holds the port.
export async function reasonToSkip({ needsSamples = true } = {}) {
  if (needsSamples && !hasSamples) return `no sample files at ${samplesDir}`;
  if (!(await portIsFree())) return '127.0.0.1:53830 is taken by another program';
  return null;
}

export function portIsFree() {
  return new Promise((resolve) => {
    const probe = net.createServer();
    probe.once('error', () => resolve(false));
    probe.listen({ port: PORT, host: '127.0.0.1', exclusive: true }, () => probe.close(() => resolve(true)));
  });
}

export function makeTemp() {
  return fs.realpathSync(fs.mkdtempSync(path.join(os.tmpdir(), 'mirval-e2e-')));
}

// Copies a sample into `folder` under `name` (the sample's own name by
// default) and gives it a modification time, seconds since 1970.
export function placeSample(sample, folder, { name = sample, mtime } = {}) {
  const to = path.join(folder, name);
  fs.copyFileSync(path.join(samplesDir, sample), to);
  if (mtime !== undefined) fs.utimesSync(to, mtime, mtime);
  return to;
}

// Starts the program from a copy of the program folder in `temp`, with a
// settings file whose last folder is `lastFolder`, HOME inside `temp`, and
// `args` on its command line. `env` adds to the environment. `wrapper`, a
// command and its arguments, runs the program (its path and `args` follow)
// and must end by executing it, so that its process is the program's.
export async function startProgram(temp, { lastFolder = '', args = [], env = {}, wrapper = [] } = {}) {
  assert.ok(fs.existsSync(path.join(appDir, 'mirval')), `no built program in ${appDir}; run scripts/build`);
  const programDir = path.join(temp, 'program');
  fs.cpSync(appDir, programDir, { recursive: true, filter: (src) => path.basename(src) !== 'config.json' });
  fs.writeFileSync(path.join(programDir, 'config.json'), JSON.stringify({ last_folder: lastFolder }, null, 2));
  const home = path.join(temp, 'home');
  fs.mkdirSync(home, { recursive: true });
  fs.mkdirSync(path.join(temp, 'temp'), { recursive: true });

  // Its own process group lets the end take everything it started.
  const command = [...wrapper, path.join(programDir, 'mirval'), ...args];
  const child = spawn(command[0], command.slice(1), {
    cwd: temp,
    env: { PATH: '/usr/bin:/bin', HOME: home, TEMP: path.join(temp, 'temp'), LANG: 'C.UTF-8', ...env },
    detached: true,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const program = { child, programDir, home, log: '' };
  child.stdout.on('data', (d) => (program.log += d));
  child.stderr.on('data', (d) => (program.log += d));
  for (let attempt = 0; ; attempt++) {
    assert.equal(child.exitCode, null, `the program ended early:\n${program.log}`);
    try {
      const reply = await fetch(ROOT_ADDRESS);
      await reply.arrayBuffer();
      if (reply.ok) break;
    } catch {}
    assert.ok(attempt < 250, `the program did not answer on ${ROOT_ADDRESS}:\n${program.log}`);
    await sleep(20);
  }
  program.stop = async () => {
    if (child.exitCode !== null || child.signalCode !== null) return;
    const ended = new Promise((r) => child.once('exit', r));
    // The group id stays ours while the program is not yet reaped.
    try { process.kill(-child.pid, 'SIGKILL'); } catch {}
    await ended;
  };
  return program;
}

export async function launchBrowser() {
  const executablePath = onPath('chromium');
  assert.ok(executablePath, 'chromium is not on PATH; run scripts/install-deps');
  return chromium.launch({
    executablePath,
    headless: true,
    args: process.getuid?.() === 0 ? ['--no-sandbox'] : [],
  });
}

// A page whose failed requests, error statuses and console errors are
// gathered in `problems`; its requests for pictures of files are
// gathered in `images`.
export async function watchedPage(browser, { width = 1280, height = 850 } = {}) {
  const page = await browser.newPage({ viewport: { width, height } });
  const problems = [];
  const images = [];
  page.on('pageerror', (e) => problems.push(`page error: ${e.stack ?? e.message}`));
  page.on('console', (m) => m.type() === 'error' && problems.push(`console: ${m.text()} (${m.location().url})`));
  page.on('requestfailed', (r) => {
    // A picture the grid or the viewer stopped wanting is cancelled on
    // purpose, and so is a file the viewer read only far enough to learn
    // that it is no animation.
    const read = r.resourceType() === 'fetch' && new URL(r.url()).pathname === '/image-stream';
    if (r.failure()?.errorText === 'net::ERR_ABORTED' && (r.resourceType() === 'image' || read)) return;
    problems.push(`failed: ${r.url()} ${r.failure()?.errorText}`);
  });
  page.on('response', (r) => r.status() >= 400 && problems.push(`status ${r.status()}: ${r.url()}`));
  page.on('request', (r) => {
    if (!r.url().startsWith(ROOT_ADDRESS)) problems.push(`request elsewhere: ${r.url()}`);
    // Pictures of files, not the page's own icons.
    if (/^\/(image-stream|thumbnail)$/.test(new URL(r.url()).pathname)) images.push(r.url());
  });
  return { page, problems, images };
}

export async function screenshot(page, name) {
  fs.mkdirSync(screenshotDir, { recursive: true });
  await page.screenshot({ path: path.join(screenshotDir, `${name}.png`) });
}

// The address of the page with `folder` in its fragment, as the page
// itself writes it.
export function folderAddress(folder) {
  return `${ROOT_ADDRESS}#${encodeURIComponent(folder).replace(/%2F/gi, '/').replace(/%3A/gi, ':')}`;
}

// Whether the running service has a route: a GET of a path under /api/
// that is no route answers 200 with an empty body.
export async function hasRoute(route, method = 'GET') {
  const reply = await fetch(new URL(route, ROOT_ADDRESS), method === 'GET' ? {} : {
    method, headers: { 'Content-Type': 'application/json' }, body: '{}',
  });
  const text = await reply.text();
  return reply.status !== 405 && text.length > 0;
}
