// The viewer's zoom figure against the file's own size, at device pixel
// ratios 1 and 2, and the file's pixels drawn one to one at 100 %: a
// generated PNG of known pixels (untagged 8-bit sRGB, compared exactly at
// device scale factor 1), a JPEG stored sideways, and a TIFF the browser
// cannot decode, which keeps the service's largest rendition. Opening
// draws the grid's tile at the fitted size at once, and the loading mark
// stays until the sharp picture is in.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {
  reasonToSkip, makeTemp, startProgram, launchBrowser, watchedPage, screenshot, placeSample, folderAddress,
  onPath, screenshotDir,
} from './support/program.mjs';

const W = 2400;
const H = 1600;
// The fixture's pixel at (x, y): every neighbour differs, so any
// resampling or half-pixel shift shows.
const pixel = (x, y) => [(x * 7 + y * 3) & 255, (x ^ y) & 255, (x * 13 + y * y) & 255];

let temp;
let photos;
let program;
let browser;
let skipReason = null;

function vips(...args) {
  const r = spawnSync('vips', args, { encoding: 'utf8', env: { PATH: '/usr/bin:/bin' } });
  assert.equal(r.status, 0, `vips ${args.join(' ')}: ${r.stderr}`);
}

before(async () => {
  skipReason = await reasonToSkip();
  if (!skipReason && !onPath('vips')) skipReason = 'the vips command is not installed';
  if (skipReason) return;
  temp = makeTemp();
  photos = path.join(temp, 'Yakınlık');
  fs.mkdirSync(photos);
  const raw = Buffer.alloc(W * H * 3);
  for (let y = 0; y < H; y++) {
    for (let x = 0; x < W; x++) raw.set(pixel(x, y), (y * W + x) * 3);
  }
  const rawFile = path.join(temp, 'desen.raw');
  fs.writeFileSync(rawFile, raw);
  vips('rawload', rawFile, path.join(photos, 'desen.png'), String(W), String(H), '3');
  vips('copy', path.join(photos, 'desen.png'), path.join(photos, 'desen.tif'));
  fs.utimesSync(path.join(photos, 'desen.png'), 1700000300, 1700000300);
  fs.utimesSync(path.join(photos, 'desen.tif'), 1700000200, 1700000200);
  placeSample('jpeg_canon_sx60_orient6.jpg', photos, { name: 'yan.jpg', mtime: 1700000100 });
  program = await startProgram(temp, { lastFolder: photos });
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await program?.stop();
  if (temp) fs.rmSync(temp, { recursive: true, force: true });
});

const figure = (page) => page.textContent('#viewer .zoom-value');

// The picture's box on screen and the stage's size, in CSS pixels.
const geometry = (page) => page.evaluate(() => {
  const r = document.querySelector('#viewer .view-pic').getBoundingClientRect();
  const s = document.querySelector('#viewer .stage');
  const st = s.getBoundingClientRect();
  return { left: r.left, top: r.top, width: r.width, height: r.height, stageLeft: st.left, stageTop: st.top, stageW: s.clientWidth, stageH: s.clientHeight };
});

// Waits until the viewer draws a form of the picture whose address
// matches `pattern` and nothing more is loading.
async function settled(page, pattern) {
  await page.waitForFunction((p) => {
    const img = document.querySelector('#viewer .view-img');
    return new RegExp(p).test(img.getAttribute('src') ?? '') && img.complete && img.naturalWidth > 0 &&
      !document.querySelector('#viewer .stage').classList.contains('loading');
  }, pattern.source, { timeout: 15000 }).catch(async (e) => {
    const now = await page.evaluate(() => [document.querySelector('#viewer .view-img').getAttribute('src'),
      document.querySelector('#viewer .stage').className]);
    throw new Error(`${e.message}: the viewer shows ${now[0]} (${now[1]})`);
  });
  await page.waitForTimeout(400); // the zoom layer is dropped, the picture drawn anew
}

async function open(page, name) {
  await page.goto(folderAddress(photos));
  await page.locator('.image-tile .name', { hasText: name }).click();
  await page.locator('#viewer').waitFor();
  await page.waitForFunction(() => document.querySelector('#viewer .zoom-value').textContent !== '–');
}

// The screen's pixels in a box of the screenshot, as raw RGB.
function screenPixels(png, left, top, w, h) {
  const crop = path.join(temp, 'kesit.v');
  const raw = path.join(temp, 'kesit.raw');
  vips('extract_area', png, crop, String(left), String(top), String(w), String(h));
  vips('rawsave', crop, raw);
  const bytes = fs.readFileSync(raw);
  return { bytes, bands: bytes.length / (w * h) };
}

test('the zoom figure is screen pixels per file pixel', async (t) => {
  if (skipReason) return t.skip(skipReason);

  await t.test('a PNG opens at its fitted figure and shows its own pixels at 100 %', async () => {
    const { page, problems } = await watchedPage(browser);
    await open(page, 'desen.png');
    let g = await geometry(page);
    const fit = Math.min(1, g.stageW / W, g.stageH / H);
    assert.equal(await figure(page), `%${Math.round(fit * 100)}`);
    assert.ok(Math.abs(g.width - W * fit) < 1, `fitted width ${g.width}, want ${W * fit}`);
    await page.keyboard.press('1');
    assert.equal(await figure(page), '%100');
    await settled(page, /^image-stream\?/);
    g = await geometry(page);
    assert.equal(g.width, W);
    assert.equal(g.height, H);
    // One file pixel on one screen pixel: a box in the middle of the stage,
    // compared exactly with the file.
    const shot = path.join(screenshotDir, 'viewer-100-percent.png');
    await screenshot(page, 'viewer-100-percent');
    // Clear of the zoom badge in the middle and the buttons at the sides.
    const box = { left: Math.round(g.stageLeft + 120), top: Math.round(g.stageTop + 40), w: 240, h: 200 };
    const { bytes, bands } = screenPixels(shot, box.left, box.top, box.w, box.h);
    let wrong = 0;
    let first = null;
    for (let y = 0; y < box.h; y++) {
      for (let x = 0; x < box.w; x++) {
        const fx = box.left + x - g.left;
        const fy = box.top + y - g.top;
        const want = pixel(fx, fy);
        const at = (y * box.w + x) * bands;
        if (want.some((v, c) => bytes[at + c] !== v)) {
          wrong++;
          first ??= `screen (${box.left + x}, ${box.top + y}) = ${[...bytes.subarray(at, at + 3)]}, file (${fx}, ${fy}) = ${want}`;
        }
      }
    }
    assert.equal(wrong, 0, `${wrong} of ${box.w * box.h} pixels differ; first: ${first}`);
    // Zooming on keeps the same file, drawn pixelated.
    await page.keyboard.press('+');
    assert.equal(await figure(page), '%150');
    assert.match(await page.getAttribute('#viewer .view-img', 'src'), /^image-stream\?/);
    assert.ok(await page.evaluate(() => document.querySelector('#viewer .view-pic').classList.contains('pixelated')));
    await page.close();
    assert.deepEqual(problems, []);
  });

  await t.test('at device pixel ratio 2 the figure counts device pixels', async () => {
    const context = await browser.newContext({ viewport: { width: 1280, height: 850 }, deviceScaleFactor: 2 });
    const page = await context.newPage();
    await open(page, 'desen.png');
    let g = await geometry(page);
    const fit = Math.min(1, (g.stageW * 2) / W, (g.stageH * 2) / H);
    assert.equal(await figure(page), `%${Math.round(fit * 100)}`);
    await page.keyboard.press('1');
    assert.equal(await figure(page), '%100');
    await settled(page, /^image-stream\?/);
    g = await geometry(page);
    assert.equal(g.width, W / 2, 'at 100 % a file pixel is one device pixel, half a CSS pixel');
    await page.keyboard.press('0');
    assert.equal(await figure(page), `%${Math.round(fit * 100)}`);
    await context.close();
  });

  await t.test('a JPEG stored sideways is measured upright', async () => {
    const { page, problems } = await watchedPage(browser);
    await open(page, 'yan.jpg');
    // Stored 2048 × 1536 with orientation 6: shown 1536 × 2048.
    const g = await geometry(page);
    const fit = Math.min(1, g.stageW / 1536, g.stageH / 2048);
    assert.equal(await figure(page), `%${Math.round(fit * 100)}`);
    assert.ok(g.height > g.width);
    await page.keyboard.press('1');
    await settled(page, /^image-stream\?/);
    const shown = await page.evaluate(() => {
      const img = document.querySelector('#viewer .view-img');
      return [img.naturalWidth, img.naturalHeight];
    });
    assert.deepEqual(shown, [1536, 2048], 'the browser turned the file by its tag');
    const at100 = await geometry(page);
    assert.equal(at100.width, 1536);
    assert.equal(at100.height, 2048);
    await page.close();
    assert.deepEqual(problems, []);
  });

  await t.test('a TIFF keeps the largest rendition past its sharpness', async () => {
    const { page, problems } = await watchedPage(browser);
    await open(page, 'desen.tif');
    await page.keyboard.press('1');
    assert.equal(await figure(page), '%100');
    await settled(page, /^thumbnail\?.*size=2048/);
    assert.equal((await geometry(page)).width, W, 'the rendition fills the file-sized box');
    await screenshot(page, 'viewer-tiff-100-percent');
    await page.close();
    assert.deepEqual(problems, []);
  });

  await t.test('opening draws the tile at the fitted size and keeps the loading mark until the sharp picture', async () => {
    const { page, problems } = await watchedPage(browser);
    await page.goto(folderAddress(photos));
    await page.locator('.image-tile img.loaded').first().waitFor();
    // The stage-sized rendition is held back until the stand-in was seen.
    let release;
    const held = new Promise((r) => (release = r));
    await page.route((url) => url.pathname === '/thumbnail' && Number(url.searchParams.get('size')) > 512, async (route) => {
      await held;
      await route.continue();
    });
    await page.locator('.image-tile .name', { hasText: 'desen.png' }).click();
    await page.waitForFunction(() => /size=(128|256|512)\b/.test(document.querySelector('#viewer .view-img').getAttribute('src') ?? '') &&
      document.querySelector('#viewer .zoom-value').textContent !== '–');
    const first = await geometry(page);
    const fit = Math.min(1, first.stageW / W, first.stageH / H);
    assert.ok(Math.abs(first.width - W * fit) < 1 && Math.abs(first.height - H * fit) < 1,
      `the tile is drawn ${first.width} × ${first.height}, fitted is ${W * fit} × ${H * fit}`);
    assert.ok(await page.evaluate(() => document.querySelector('#viewer .stage').classList.contains('loading')));
    await page.waitForTimeout(400);
    await screenshot(page, 'viewer-stand-in');
    release();
    await settled(page, /size=1280\b/);
    const sharp = await geometry(page);
    for (const k of ['left', 'top', 'width', 'height']) assert.ok(Math.abs(sharp[k] - first[k]) < 0.5, `${k} moved from ${first[k]} to ${sharp[k]}`);
    await page.unrouteAll({ behavior: 'ignoreErrors' });
    await page.close();
    assert.deepEqual(problems, []);
  });
});
