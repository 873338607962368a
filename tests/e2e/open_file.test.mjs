// Started on a picture (as a file manager starts it), the page opens that
// folder with the viewer already on the picture.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {
  ROOT_ADDRESS, reasonToSkip, makeTemp, startProgram, launchBrowser, watchedPage, screenshot,
  placeSample,
} from './support/program.mjs';

let temp;
let picture;
let program;
let browser;
let skipReason = null;

before(async () => {
  skipReason = await reasonToSkip();
  if (skipReason) return;
  temp = makeTemp();
  const photos = path.join(temp, 'Tatil 2024');
  fs.mkdirSync(photos);
  placeSample('jpeg_fujifilm_dx10.jpg', photos, { name: 'a.jpg', mtime: 1700000300 });
  placeSample('png_palette_trns.png', photos, { name: 'kuş.png', mtime: 1700000200 });
  placeSample('webp_lossy_vp8.webp', photos, { name: 'c.webp', mtime: 1700000100 });
  picture = path.join(photos, 'kuş.png');
  program = await startProgram(temp, { args: [picture] });
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await program?.stop();
  if (temp) fs.rmSync(temp, { recursive: true, force: true });
});

test('a picture named at the start opens in the viewer', async (t) => {
  if (skipReason) return t.skip(skipReason);
  // The service names the picture it was started on; without that the page
  // has nothing to open the viewer on.
  const reply = await fetch(new URL('api/initial-folder', ROOT_ADDRESS));
  const text = await reply.text();
  assert.ok(reply.ok && text.length > 0, `/api/initial-folder answers ${reply.status} "${text}"`);
  const first = JSON.parse(text);
  assert.equal(first.file, picture, `/api/initial-folder: ${JSON.stringify(first)}`);
  const { page, problems } = await watchedPage(browser);
  await page.goto(ROOT_ADDRESS);
  await page.locator('#viewer').waitFor();
  assert.equal(await page.textContent('#viewer .view-title'), 'kuş.png');
  assert.equal(await page.textContent('#viewer .view-counter'), '2 / 3');
  await page.waitForFunction(() => document.querySelector('#viewer .view-img').naturalWidth > 0);
  await screenshot(page, 'opened-on-a-picture');
  // Closing shows the folder, with the picture's tile focused.
  await page.keyboard.press('Escape');
  assert.equal(await page.evaluate(() => document.activeElement.querySelector('.name')?.textContent), 'kuş.png');
  assert.deepEqual(problems, []);
});
