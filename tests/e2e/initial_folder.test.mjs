// The page in a real browser: the built program is started from a fresh
// program folder on its fixed port, Debian's chromium opens the root address
// headless, and the page must show the first folder that the service names.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {
  ROOT_ADDRESS, reasonToSkip, makeTemp, startProgram, launchBrowser, watchedPage, screenshot,
} from './support/program.mjs';

let temp;
let program;
let browser;
let skipReason = null;

before(async () => {
  skipReason = await reasonToSkip({ needsSamples: false });
  if (skipReason) return;
  temp = makeTemp();
  const photos = path.join(temp, 'Fotoğraflar ve Çizimler');
  fs.mkdirSync(photos);
  program = await startProgram(temp, { lastFolder: photos });
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await program?.stop();
  if (temp) fs.rmSync(temp, { recursive: true, force: true });
});

test('the page shows the first folder that the service names', async (t) => {
  if (skipReason) return t.skip(skipReason);

  const reply = await fetch(new URL('api/initial-folder', ROOT_ADDRESS));
  assert.equal(reply.status, 200);
  const { folder } = await reply.json();
  assert.equal(folder, path.join(temp, 'Fotoğraflar ve Çizimler'));

  const { page, problems } = await watchedPage(browser);
  const response = await page.goto(ROOT_ADDRESS);
  assert.equal(response.status(), 200);
  assert.equal(await page.getAttribute('html', 'lang'), 'tr');

  // The breadcrumbs end in the folder, and the address keeps it.
  const last = page.locator('#crumbs .crumb[aria-current="location"]');
  await last.waitFor();
  assert.equal(await last.getAttribute('data-path'), folder);
  assert.equal(await last.textContent(), 'Fotoğraflar ve Çizimler');
  assert.equal(decodeURIComponent(new URL(page.url()).hash.slice(1)), folder);

  // An empty folder says so quietly.
  await page.getByText('Bu klasörde görsel yok').waitFor();
  assert.match(await page.textContent('#status-counts'), /^0 görsel$/);
  await screenshot(page, 'empty-folder');
  assert.deepEqual(problems, []);
});
