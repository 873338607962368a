// Deleting where there is no trash, in a real browser: the program serves a
// folder on a tmpfs (mounted in a mount namespace of the program's own), the
// trash cannot take the file, and the page asks again before it deletes
// for good, however the first question was answered before.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {
  ROOT_ADDRESS, reasonToSkip, makeTemp, startProgram, launchBrowser, watchedPage, screenshot, placeSample,
} from './support/program.mjs';

let temp;
let photos;
let program;
let browser;
let watched;
let skipReason = null;

// The files as the program sees them, through its own mount namespace.
const seen = (name) => path.join(`/proc/${program.child.pid}/root`, photos, name);

before(async () => {
  skipReason = await reasonToSkip();
  if (skipReason) return;
  if (spawnSync('unshare', ['-m', 'true']).status !== 0) {
    skipReason = 'a mount namespace of its own (unshare -m) is not permitted here';
    return;
  }
  temp = makeTemp();
  const staging = path.join(temp, 'staging');
  fs.mkdirSync(staging);
  placeSample('jpeg_fujifilm_dx10.jpg', staging, { name: 'deniz.jpg' });
  placeSample('png_palette_trns.png', staging, { name: 'çiçek.png' });
  photos = path.join(temp, 'Bellek');
  fs.mkdirSync(photos);
  const mountAndRun = 'mount --make-rprivate / && mount -t tmpfs tmpfs "$1" && cp -a "$2"/. "$1"/ && shift 2 && exec "$@"';
  program = await startProgram(temp, {
    lastFolder: photos,
    wrapper: ['unshare', '-m', 'sh', '-c', mountAndRun, 'sh', photos, staging],
  });
  browser = await launchBrowser();
  watched = await watchedPage(browser);
});

after(async () => {
  await browser?.close();
  await program?.stop();
  if (temp) fs.rmSync(temp, { recursive: true, force: true });
});

async function noticeSays(page, text) {
  await page.locator('#notice .notice-text', { hasText: text }).waitFor({ timeout: 15000 });
}

test('where there is no trash the page asks again before deleting for good', async (t) => {
  if (skipReason) return t.skip(skipReason);
  const { page, problems } = watched;
  await page.goto(ROOT_ADDRESS);
  const tile = (name) => page.locator('.image-tile', { has: page.locator('.name', { hasText: name }) });
  await tile('deniz.jpg').waitFor();
  assert.ok(fs.existsSync(seen('deniz.jpg')), 'the program sees the file on its tmpfs');

  // The first question, answered with "Bir daha sorma", from the viewer.
  const title = () => page.textContent('#viewer .view-title');
  await tile('deniz.jpg').click();
  await page.waitForFunction(() => document.querySelector('#viewer .view-title')?.textContent === 'deniz.jpg');
  await page.keyboard.press('Delete');
  const first = page.locator('#delete-dialog');
  await first.waitFor();
  await first.locator('#dont-ask').check();
  await first.getByRole('button', { name: 'Çöpe taşı' }).click();

  // The second: nothing is deleted yet, and Enter keeps the file.
  const second = page.locator('#permanent-dialog');
  await second.waitFor();
  assert.equal(await second.locator('.dialog-file').textContent(), 'deniz.jpg');
  assert.match(await second.textContent(), /Bu konumda çöp kutusu yok\. Dosya kalıcı olarak silinsin mi\?/);
  assert.ok(fs.existsSync(seen('deniz.jpg')), 'nothing deleted while the page asks');
  await screenshot(page, 'delete-permanent-confirm');
  await page.keyboard.press('Enter');
  await second.waitFor({ state: 'hidden' });
  assert.ok(fs.existsSync(seen('deniz.jpg')));
  assert.equal(await title(), 'deniz.jpg');

  // Asked again next time: the first question is skipped now, the second
  // never is.
  await page.keyboard.press('Delete');
  await second.waitFor();
  assert.equal(await first.isVisible(), false);
  await second.getByRole('button', { name: 'Kalıcı olarak sil' }).click();
  await noticeSays(page, 'Dosya silindi.');
  assert.equal(await title(), 'çiçek.png');
  await page.keyboard.press('Escape');
  await tile('çiçek.png').waitFor();
  assert.equal(await tile('deniz.jpg').count(), 0);
  assert.ok(!fs.existsSync(seen('deniz.jpg')), 'deleted for good');
  assert.ok(fs.existsSync(seen('çiçek.png')), 'the other file stays');
  const trash = path.join(program.home, '.local', 'share', 'Trash', 'files');
  assert.ok(!fs.existsSync(path.join(trash, 'deniz.jpg')), 'never in the home trash');
  assert.deepEqual(problems, []);
});
