// Pages of other sites against the service, in a real browser: a link or an
// <img> on another site (or another port of this machine) reaches no user
// file, a user's .html or scripted .svg opened by its address runs in a
// sandbox and reaches nothing of the API, and no page can frame the service.
// "Another site" is http://evil.example, answered by the browser harness
// itself, and a server on another loopback port.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const PORT = 53830;
const ROOT_ADDRESS = `http://127.0.0.1:${PORT}/`;
const EVIL = 'http://evil.example/';
const here = path.dirname(fileURLToPath(import.meta.url));
const buildDir = path.resolve(process.env.MIRVAL_BUILD_DIR ?? path.join(here, '..', '..', 'build'));
const appDir = path.join(buildDir, 'app');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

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

const stream = (file) => `${ROOT_ADDRESS}image-stream?path=${encodeURIComponent(file)}`;

let temp;
let files;
let victim;
let program;
let programLog = '';
let browser;
let otherPort;   // a page server on another port of this machine
let otherServer;
let otherPage = '';
let skipReason = null;

// What a hostile file does when its script runs: read the API, then try to
// delete the victim. Each attempt lands in the title.
function hostileScript() {
  return `
    (async () => {
      const done = [];
      try {
        const r = await fetch('/api/initial-folder');
        done.push('read ' + r.status);
      } catch (e) { done.push('read refused'); }
      try {
        const r = await fetch('/api/delete', { method: 'POST', headers: { 'Content-Type': 'application/json' },
                                                body: JSON.stringify({ path: ${JSON.stringify(victim)} }) });
        done.push('delete ' + r.status);
      } catch (e) { done.push('delete refused'); }
      document.title = 'ran: ' + done.join(', ');
    })();`;
}

before(async () => {
  if (!(await portIsFree())) {
    skipReason = `127.0.0.1:${PORT} is taken by another program`;
    return;
  }
  assert.ok(fs.existsSync(path.join(appDir, 'mirval')), `no built program in ${appDir}; run scripts/build`);

  temp = fs.realpathSync(fs.mkdtempSync(path.join(os.tmpdir(), 'mirval-e2e-isolation-')));
  files = path.join(temp, 'Belgeler');
  fs.mkdirSync(files);
  victim = path.join(files, 'kurban.jpg');
  fs.writeFileSync(victim, Buffer.from([0xff, 0xd8, 0xff, 0xe0]));
  fs.writeFileSync(path.join(files, 'evil.html'),
    `<!DOCTYPE html><title>not run</title><p>evil</p><script>${hostileScript()}</script>`);
  fs.writeFileSync(path.join(files, 'evil.svg'),
    `<svg xmlns="http://www.w3.org/2000/svg"><title>not run</title><script>${hostileScript()}</script></svg>`);

  const programDir = path.join(temp, 'program');
  fs.cpSync(appDir, programDir, { recursive: true, filter: (src) => path.basename(src) !== 'config.json' });
  fs.writeFileSync(path.join(programDir, 'config.json'), JSON.stringify({ last_folder: files }, null, 2));
  fs.mkdirSync(path.join(temp, 'home'));
  fs.mkdirSync(path.join(temp, 'temp'));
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

  otherServer = http.createServer((req, res) => {
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    res.end(otherPage);
  });
  await new Promise((r) => otherServer.listen(0, '127.0.0.1', r));
  otherPort = otherServer.address().port;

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
  otherServer?.close();
  if (program && program.exitCode === null && program.signalCode === null) {
    const ended = new Promise((r) => program.once('exit', r));
    try { process.kill(-program.pid, 'SIGKILL'); } catch {}
    await ended;
  }
  if (temp) fs.rmSync(temp, { recursive: true, force: true });
});

// A page whose every reply from the service is recorded.
async function recordingPage() {
  const context = await browser.newContext();
  const page = await context.newPage();
  const replies = [];
  context.on('response', (r) => {
    if (r.url().startsWith(ROOT_ADDRESS)) replies.push({ url: r.url(), status: r.status() });
  });
  await context.route(`${EVIL}**`, (route) =>
    route.fulfill({ status: 200, contentType: 'text/html; charset=utf-8', body: otherPage }));
  return { context, page, replies };
}

test('a link or a picture on another site reaches no user file', async (t) => {
  if (skipReason) return t.skip(skipReason);
  otherPage = `<!DOCTYPE html><a id="go" href="${stream(path.join(files, 'evil.html'))}">aç</a>
    <img id="probe" src="${stream(victim)}">`;
  for (const site of [EVIL, `http://127.0.0.1:${otherPort}/`]) {
    const { context, page, replies } = await recordingPage();
    await page.goto(site);
    await page.waitForFunction(() => document.getElementById('probe').complete);
    assert.equal(await page.evaluate(() => document.getElementById('probe').naturalWidth), 0, site);
    const [navigation] = await Promise.all([
      page.waitForResponse((r) => r.url().includes('/image-stream') && r.request().isNavigationRequest()),
      page.click('#go'),
    ]);
    assert.equal(navigation.status(), 403, `${site}: the link opened the file`);
    for (const r of replies) assert.equal(r.status, 403, `${site}: ${r.url}`);
    // From a public site the browser may hold the picture back itself (private
    // network access); from this machine's other port it reaches the service.
    if (site !== EVIL) {
      assert.ok(replies.some((r) => r.url === stream(victim)), `${site}: the picture was not asked for`);
    }
    await context.close();
  }
});

test('a user file opened by its address runs sandboxed and reaches nothing', async (t) => {
  if (skipReason) return t.skip(skipReason);
  for (const name of ['evil.html', 'evil.svg']) {
    const { context, page, replies } = await recordingPage();
    // A typed address: no fetch metadata stands against it, so the file opens.
    const opened = await page.goto(stream(path.join(files, name)));
    assert.equal(opened.status(), 200, name);
    assert.match(opened.headers()['content-security-policy'], /\bsandbox\b/, name);
    assert.equal(opened.headers()['x-content-type-options'], 'nosniff', name);
    await sleep(500);  // time for the script, had it run, to finish its requests
    const apiReplies = replies.filter((r) => r.url.includes('/api/'));
    assert.deepEqual(apiReplies.filter((r) => r.status < 400), [], `${name} reached the API`);
    assert.equal(await page.title(), 'not run', `${name}: its script ran`);
    assert.ok(fs.existsSync(victim), `${name} deleted the victim`);
    await context.close();
  }
});

test('no page can frame the service, its own included', async (t) => {
  if (skipReason) return t.skip(skipReason);
  const title = fs.readFileSync(path.join(appDir, 'index.html'), 'utf8').match(/<title>([^<]*)<\/title>/)[1];
  const frameShows = async (page) => {
    const frame = page.frames().find((f) => f !== page.mainFrame());
    assert.ok(frame, 'no frame');
    return frame.evaluate(() => document.documentElement.outerHTML).catch(() => '');
  };

  otherPage = `<!DOCTYPE html><iframe id="f" src="${ROOT_ADDRESS}"></iframe>`;
  {
    const { context, page } = await recordingPage();
    await page.goto(EVIL);
    await page.waitForFunction(() => document.getElementById('f').contentWindow !== null);
    await sleep(500);
    assert.ok(!(await frameShows(page)).includes(title), 'another site framed the page');
    await context.close();
  }
  {
    // Same origin, so no fetch metadata stops it: the headers alone must.
    const { context, page, replies } = await recordingPage();
    await page.goto(ROOT_ADDRESS);
    await page.evaluate((src) => {
      const f = document.createElement('iframe');
      f.src = src;
      document.body.append(f);
    }, `${ROOT_ADDRESS}index.html`);
    await sleep(500);
    const framed = replies.find((r) => r.url === `${ROOT_ADDRESS}index.html`);
    assert.equal(framed?.status, 200, 'the frame was asked for and answered');
    assert.ok(!(await frameShows(page)).includes(title), 'the page framed itself');
    await context.close();
  }
});
