// A folder of 10,000 pictures: the page shows that it is loading, then
// renders only the rows near the view, and asks for only the pictures
// there, before and after scrolling to the end.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {
  reasonToSkip, makeTemp, startProgram, launchBrowser, watchedPage, screenshot,
  samplesDir, folderAddress,
} from './support/program.mjs';

const COUNT = 10000;
let temp;
let folder;
let program;
let browser;
let skipReason = null;

before(async () => {
  skipReason = await reasonToSkip();
  if (skipReason) return;
  temp = makeTemp();
  folder = path.join(temp, 'Büyük klasör');
  fs.mkdirSync(folder);
  const first = path.join(folder, 'foto-00000.jpg');
  fs.copyFileSync(path.join(samplesDir, 'jpeg_google_pixel8pro_gps_tiny.jpg'), first);
  // Links to one file keep the fixture small.
  for (let i = 1; i < COUNT; i++) fs.linkSync(first, path.join(folder, `foto-${String(i).padStart(5, '0')}.jpg`));
  program = await startProgram(temp, { lastFolder: folder });
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await program?.stop();
  if (temp) fs.rmSync(temp, { recursive: true, force: true });
});

test('10,000 pictures: bounded tiles and picture requests', async (t) => {
  if (skipReason) return t.skip(skipReason);
  const { page, problems, images } = await watchedPage(browser);
  // Whether the loading bar was shown at any time.
  await page.addInitScript(() => {
    window.__sawProgress = false;
    new MutationObserver(() => {
      const bar = document.getElementById('progress');
      if (bar && !bar.hidden) window.__sawProgress = true;
    }).observe(document, { subtree: true, attributes: true, attributeFilter: ['hidden'], childList: true });
  });
  await page.goto(folderAddress(folder).replace(/#.*/, ''));
  await page.waitForFunction((n) => document.getElementById('status-counts').textContent.includes(n), '10.000 görsel', { timeout: 30000 });
  assert.ok(await page.evaluate(() => window.__sawProgress), 'the loading bar was shown');
  await page.waitForFunction(() => document.querySelectorAll('.image-tile img.loaded').length >= 20, null, { timeout: 30000 });
  await page.waitForTimeout(1500);

  const perScreen = await page.evaluate(() => {
    const g = window.mirval.grid;
    const rows = Math.ceil(g.scroller.clientHeight / (g.cw + 44));
    return rows * g.icols;
  });
  const tiles = await page.locator('.image-tile').count();
  assert.ok(tiles <= perScreen * 3, `${tiles} tiles in the page; one screen holds ${perScreen}`);
  assert.ok(images.length <= tiles, `${images.length} picture requests for ${tiles} tiles`);
  await screenshot(page, 'large-folder');

  // To the end by key: the last tile is there, the page still small.
  await page.evaluate(() => window.mirval.grid.focusDom());
  await page.keyboard.press('End');
  // All share one time, so the date order is the folder's own.
  const lastName = await page.evaluate(() => window.mirval.state.images.at(-1).name);
  await page.locator('.image-tile .name', { hasText: lastName }).waitFor();
  await page.waitForTimeout(1000);
  const after = await page.locator('.image-tile').count();
  assert.ok(after <= perScreen * 3, `${after} tiles after scrolling`);
  assert.ok(images.length <= tiles + after, `${images.length} picture requests after one jump`);
  assert.equal(await page.evaluate(() => document.querySelector('.image-tile.selected .name')?.textContent), lastName);
  await screenshot(page, 'large-folder-end');
  assert.deepEqual(problems, []);
});
