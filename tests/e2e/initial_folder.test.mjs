// The page in a real browser: the built program is started from a fresh
// program folder on its fixed port, Debian's chromium opens the root address
// headless, and the page must show the first folder that the service names.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const PORT = 53830;
const ROOT_ADDRESS = `http://127.0.0.1:${PORT}/`;
const here = path.dirname(fileURLToPath(import.meta.url));
const buildDir = path.resolve(process.env.MIRVAL_BUILD_DIR ?? path.join(here, '..', '..', 'build'));
const appDir = path.join(buildDir, 'app');

function onPath(name) {
  for (const dir of (process.env.PATH ?? '').split(path.delimiter)) {
    const candidate = path.join(dir, name);
    try {
      fs.accessSync(candidate, fs.constants.X_OK);
      return candidate;
    } catch {}
  }
  return null;
}

function portIsFree() {
  return new Promise((resolve) => {
    const probe = net.createServer();
    probe.once('error', () => resolve(false));
    probe.listen({ port: PORT, host: '127.0.0.1', exclusive: true }, () => probe.close(() => resolve(true)));
  });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

let temp;
let program;
let programLog = '';
let browser;
let skipReason = null;

before(async () => {
  if (!(await portIsFree())) {
    skipReason = `127.0.0.1:${PORT} is taken by another program`;
    return;
  }
  assert.ok(fs.existsSync(path.join(appDir, 'mirval')), `no built program in ${appDir}; run scripts/build`);

  temp = fs.realpathSync(fs.mkdtempSync(path.join(os.tmpdir(), 'mirval-e2e-')));
  const programDir = path.join(temp, 'program');
  // The program folder as the build lays it out, without a settings file of
  // an earlier run.
  fs.cpSync(appDir, programDir, { recursive: true, filter: (src) => path.basename(src) !== 'config.json' });
  const photos = path.join(temp, 'Fotoğraflar ve Çizimler');
  fs.mkdirSync(photos);
  fs.writeFileSync(path.join(programDir, 'config.json'), JSON.stringify({ last_folder: photos }, null, 2));
  fs.mkdirSync(path.join(temp, 'home'));
  fs.mkdirSync(path.join(temp, 'temp'));

  // No display: whatever app window the program tries to open cannot appear,
  // and the program goes on serving. Its own process group lets the end
  // take everything it started.
  program = spawn(path.join(programDir, 'mirval'), [], {
    cwd: temp,
    env: { PATH: '/usr/bin:/bin', HOME: path.join(temp, 'home'), TEMP: path.join(temp, 'temp'), LANG: 'C.UTF-8' },
    detached: true,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  program.stdout.on('data', (d) => (programLog += d));
  program.stderr.on('data', (d) => (programLog += d));

  for (let attempt = 0; ; attempt++) {
    assert.equal(program.exitCode, null, `the program ended early:\n${programLog}`);
    try {
      const reply = await fetch(ROOT_ADDRESS);
      await reply.arrayBuffer();
      if (reply.ok) break;
    } catch {}
    assert.ok(attempt < 250, `the program did not answer on ${ROOT_ADDRESS}:\n${programLog}`);
    await sleep(20);
  }

  const executablePath = onPath('chromium');
  assert.ok(executablePath, 'chromium is not on PATH; run scripts/install-deps');
  browser = await chromium.launch({
    executablePath,
    headless: true,
    args: process.getuid?.() === 0 ? ['--no-sandbox'] : [],
  });
});

after(async () => {
  await browser?.close();
  if (program && program.exitCode === null && program.signalCode === null) {
    const ended = new Promise((r) => program.once('exit', r));
    // The group id stays ours while the program is not yet reaped.
    try { process.kill(-program.pid, 'SIGKILL'); } catch {}
    await ended;
  }
  if (temp) fs.rmSync(temp, { recursive: true, force: true });
});

test('the page shows the first folder that the service names', async (t) => {
  if (skipReason) return t.skip(skipReason);

  const reply = await fetch(new URL('api/initial-folder', ROOT_ADDRESS));
  assert.equal(reply.status, 200);
  const { folder } = await reply.json();
  assert.equal(folder, path.join(temp, 'Fotoğraflar ve Çizimler'));

  const page = await browser.newPage({ viewport: { width: 1280, height: 850 } });
  const problems = [];
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  // The browser asks for /favicon.ico on its own; the page names no icon.
  const own = (url) => !url.endsWith('/favicon.ico');
  page.on('console', (m) => m.type() === 'error' && own(m.location().url) &&
    problems.push(`console: ${m.text()} (${m.location().url})`));
  page.on('requestfailed', (r) => problems.push(`failed: ${r.url()} ${r.failure()?.errorText}`));
  page.on('response', (r) => r.status() >= 400 && own(r.url()) && problems.push(`status ${r.status()}: ${r.url()}`));

  const response = await page.goto(ROOT_ADDRESS);
  assert.equal(response.status(), 200);
  await page.waitForFunction((f) => document.body.innerText.includes(f), folder, { timeout: 10000 });

  const shots = path.join(buildDir, 'e2e');
  fs.mkdirSync(shots, { recursive: true });
  await page.screenshot({ path: path.join(shots, 'initial-folder.png') });
  assert.deepEqual(problems, []);
});
