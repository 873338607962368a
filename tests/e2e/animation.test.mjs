// Animations in the viewer: a GIF made here (red, green, blue frames) and
// the animated WebP sample play, P and the button pause and play them and
// a paused frame holds, a still GIF offers no pause, under
// prefers-reduced-motion nothing starts by itself, and a browser without
// ImageDecoder plays the file itself and pauses to the still picture.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {
  reasonToSkip, makeTemp, startProgram, launchBrowser, watchedPage, screenshot, placeSample, folderAddress, onPath,
} from './support/program.mjs';

let temp;
let photos;
let program;
let browser;
let skipReason = null;

before(async () => {
  skipReason = await reasonToSkip();
  if (!skipReason && !onPath('convert')) skipReason = 'ImageMagick convert is not installed';
  if (skipReason) return;
  temp = makeTemp();
  photos = path.join(temp, 'Hareketli');
  fs.mkdirSync(photos);
  const convert = (...args) => {
    const r = spawnSync('convert', args, { encoding: 'utf8', env: { PATH: '/usr/bin:/bin' } });
    assert.equal(r.status, 0, r.stderr);
  };
  convert('-delay', '15', '-size', '64x64', 'xc:#ff0000', 'xc:#00ff00', 'xc:#0000ff', '-loop', '0', path.join(photos, 'renkler.gif'));
  convert('-size', '64x64', 'xc:#ff0000', path.join(photos, 'durgun.gif'));
  placeSample('webp_animated.webp', photos, { name: 'dönen.webp' });
  const t0 = 1700000000;
  fs.utimesSync(path.join(photos, 'renkler.gif'), t0 + 3, t0 + 3);
  fs.utimesSync(path.join(photos, 'durgun.gif'), t0 + 2, t0 + 2);
  fs.utimesSync(path.join(photos, 'dönen.webp'), t0 + 1, t0 + 1);
  program = await startProgram(temp, { lastFolder: photos });
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await program?.stop();
  if (temp) fs.rmSync(temp, { recursive: true, force: true });
});

// What the animation shows at its middle, sampled every 40 ms for `ms`:
// the distinct colours seen, as "r,g,b" texts.
async function coloursSeen(page, ms) {
  return page.evaluate(async (ms) => {
    const seen = new Set();
    const end = performance.now() + ms;
    while (performance.now() < end) {
      const c = document.querySelector('#viewer .view-anim');
      if (c instanceof HTMLCanvasElement) {
        const d = c.getContext('2d').getImageData(c.width >> 1, c.height >> 1, 1, 1).data;
        seen.add(`${d[0]},${d[1]},${d[2]}`);
      }
      await new Promise((r) => setTimeout(r, 40));
    }
    return [...seen];
  }, ms);
}

async function open(page, name) {
  await page.goto(folderAddress(photos));
  await page.locator('.image-tile .name', { hasText: name }).click();
  await page.locator('#viewer').waitFor();
}

const pauseButton = (page) => page.locator('#viewer [data-act="animation"]');

test('animations play and pause', async (t) => {
  if (skipReason) return t.skip(skipReason);
  const { page, problems } = await watchedPage(browser);

  await t.test("a GIF's frames change, and P holds one", async () => {
    await open(page, 'renkler.gif');
    await page.locator('#viewer canvas.view-anim').waitFor();
    assert.ok(await pauseButton(page).isVisible(), 'the pause button is offered');
    assert.equal(await pauseButton(page).getAttribute('aria-pressed'), 'false');
    const playing = await coloursSeen(page, 900);
    assert.ok(playing.length >= 3, `frames seen while playing: ${playing.join(' / ')}`);
    await screenshot(page, 'viewer-animation');

    await page.keyboard.press('p');
    assert.equal(await pauseButton(page).getAttribute('aria-pressed'), 'true');
    const held = await coloursSeen(page, 700);
    assert.equal(held.length, 1, `a paused animation holds one frame: ${held.join(' / ')}`);
    await screenshot(page, 'viewer-animation-paused');

    await pauseButton(page).click();
    assert.equal(await pauseButton(page).getAttribute('aria-pressed'), 'false');
    assert.ok((await coloursSeen(page, 700)).length >= 2, 'it plays again');
  });

  await t.test('the animated WebP plays; a still GIF has no pause', async () => {
    await page.keyboard.press('End');
    assert.equal(await page.textContent('#viewer .view-title'), 'dönen.webp');
    await page.locator('#viewer canvas.view-anim').waitFor();
    const seen = await coloursSeen(page, 1200);
    assert.ok(seen.length >= 2, `frames of the WebP: ${seen.length}`);
    await page.keyboard.press('ArrowLeft');
    assert.equal(await page.textContent('#viewer .view-title'), 'durgun.gif');
    await page.waitForFunction(() => !document.querySelector('#viewer .stage').classList.contains('loading'));
    assert.equal(await page.locator('#viewer .view-anim').count(), 0);
    assert.ok(await pauseButton(page).isHidden());
    await page.keyboard.press('Escape');
  });

  await t.test('with prefers-reduced-motion an animation waits for P', async () => {
    await page.emulateMedia({ reducedMotion: 'reduce' });
    await open(page, 'renkler.gif');
    await page.locator('#viewer canvas.view-anim').waitFor();
    assert.equal(await pauseButton(page).getAttribute('aria-pressed'), 'true');
    assert.equal((await coloursSeen(page, 700)).length, 1, 'the first frame stands');
    await page.keyboard.press('P');
    assert.ok((await coloursSeen(page, 900)).length >= 2, 'P starts it');
    await page.keyboard.press('Escape');
    await page.emulateMedia({ reducedMotion: 'no-preference' });
  });

  await t.test('without ImageDecoder the file plays as itself, and pausing shows the still picture', async () => {
    const context = await browser.newContext({ viewport: { width: 1280, height: 850 } });
    await context.addInitScript(() => delete window.ImageDecoder);
    const other = await context.newPage();
    await open(other, 'renkler.gif');
    const anim = other.locator('#viewer img.view-anim');
    await anim.waitFor();
    assert.match(await anim.getAttribute('src'), /^image-stream\?/);
    assert.equal(await pauseButton(other).getAttribute('aria-pressed'), 'false');
    await other.keyboard.press('p');
    assert.equal(await pauseButton(other).getAttribute('aria-pressed'), 'true');
    assert.ok(await anim.isHidden());
    assert.match(await other.getAttribute('#viewer .view-img', 'src'), /^thumbnail\?/);
    assert.ok(await other.locator('#viewer .view-img').isVisible(), 'the still frame stands in');
    await other.keyboard.press('p');
    assert.ok(await anim.isVisible());
    await context.close();
  });

  assert.deepEqual(problems, []);
});
