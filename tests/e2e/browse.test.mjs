// A user's session in a real browser, against the real program serving a
// folder made from the shared samples: browse, sort, view, zoom, inspect,
// turn, mirror and delete, with no failed request and no console error.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {
  ROOT_ADDRESS, reasonToSkip, makeTemp, startProgram, launchBrowser, watchedPage, screenshot,
  placeSample, folderAddress, hasRoute,
} from './support/program.mjs';

const T0 = 1700000000;
// name, sample, modification time: the three orders differ from each other.
const FILES = [
  ['zambak.jpg', 'jpeg_fujifilm_dx10.jpg', T0 + 500],
  ['Çiçek.png', 'png_palette_trns.png', T0 + 400],
  ['ada.jpg', 'jpeg_olympus_ep3_12mp.jpg', T0 + 300],
  ['balon.webp', 'webp_lossy_vp8.webp', T0 + 200],
  ['çizim.svg', 'svg_figma_no_prolog.svg', T0 + 100],
  ['plan.dwg', 'dwg_AC1027_r2013_png.dwg', T0 + 50],
  ['kare.gif', 'gif_animated_dispose_prev.gif', T0],
];
const BY_DATE = ['zambak.jpg', 'Çiçek.png', 'ada.jpg', 'balon.webp', 'çizim.svg', 'plan.dwg', 'kare.gif'];
const BY_NAME = ['ada.jpg', 'balon.webp', 'kare.gif', 'plan.dwg', 'zambak.jpg', 'çizim.svg', 'Çiçek.png'];
const BY_SIZE = ['ada.jpg', 'plan.dwg', 'zambak.jpg', 'Çiçek.png', 'çizim.svg', 'balon.webp', 'kare.gif'];

let temp;
let photos;
let program;
let browser;
let watched;
let skipReason = null;

before(async () => {
  skipReason = await reasonToSkip();
  if (skipReason) return;
  temp = makeTemp();
  photos = path.join(temp, 'Fotoğraflar');
  fs.mkdirSync(photos);
  for (const [name, sample, mtime] of FILES) placeSample(sample, photos, { name, mtime });
  fs.mkdirSync(path.join(photos, 'Alt Klasör'));
  placeSample('jpeg_nikon_d70_orient6_small.jpg', path.join(photos, 'Alt Klasör'), { name: 'iç.jpg' });
  fs.mkdirSync(path.join(photos, 'İkinci'));
  // Quick access shows the user folders that exist.
  for (const f of ['Pictures', 'Downloads']) fs.mkdirSync(path.join(temp, 'home', f), { recursive: true });
  program = await startProgram(temp, { lastFolder: photos });
  browser = await launchBrowser();
  watched = await watchedPage(browser);
});

after(async () => {
  await browser?.close();
  await program?.stop();
  if (temp) fs.rmSync(temp, { recursive: true, force: true });
});

// The names of the image tiles in grid order.
async function tileNames(page) {
  return page.evaluate(() => [...document.querySelectorAll('.image-tile')]
    .sort((a, b) => a.dataset.index - b.dataset.index)
    .map((t) => t.querySelector('.name').textContent));
}

async function waitForOrder(page, names) {
  await page.waitForFunction((want) => {
    const got = [...document.querySelectorAll('.image-tile')]
      .sort((a, b) => a.dataset.index - b.dataset.index)
      .map((t) => t.querySelector('.name').textContent);
    return JSON.stringify(got) === JSON.stringify(want);
  }, names, { timeout: 10000 }).catch(async () => {
    assert.deepEqual(await tileNames(page), names);
  });
}

async function noticeSays(page, text) {
  await page.locator('#notice .notice-text', { hasText: text }).waitFor({ timeout: 15000 });
}

const counter = (page) => page.textContent('#viewer .view-counter');
const title = (page) => page.textContent('#viewer .view-title');

test('a session: browse, sort, view, zoom, inspect, turn, mirror, delete', async (t) => {
  if (skipReason) return t.skip(skipReason);
  const { page, problems } = watched;

  await t.test('the first folder opens with its subfolders and images', async () => {
    await page.goto(ROOT_ADDRESS);
    await waitForOrder(page, BY_DATE);
    const folders = await page.$$eval('.folder-tile .folder-name', (els) => els.map((e) => e.textContent));
    assert.deepEqual(folders, ['Alt Klasör', 'İkinci']);
    assert.equal(await page.getAttribute('#crumbs [aria-current]', 'data-path'), photos);
    assert.match(await page.textContent('#status-counts'), /2 klasör · 7 görsel · toplam \d/);
    // Pictures shown, not broken: every rendered tile but none has loaded.
    await page.waitForFunction(() => document.querySelectorAll('.image-tile img.loaded, .image-tile.failed').length === 7);
    assert.equal(await page.locator('.image-tile.failed').count(), 0);
    await screenshot(page, 'grid');
  });

  await t.test('the tree shows the current folder and expands on demand', async () => {
    const quick = await page.$$eval('#tree > .tree-item', (els) => els.map((e) => e.querySelector('.tree-label').textContent));
    assert.deepEqual(quick.slice(0, 2), ['Resimlerim', 'İndirilenler']);
    const current = page.locator('.tree-item.current');
    await current.waitFor();
    assert.equal(await current.getAttribute('aria-selected'), 'true');
    assert.equal((await current.locator('> .tree-row .tree-label').textContent()), 'Fotoğraflar');
    const level = Number(await current.getAttribute('aria-level'));
    await current.focus();
    await page.keyboard.press('ArrowRight');
    await page.waitForFunction(() => document.querySelector('.tree-item.current')?.getAttribute('aria-expanded') === 'true');
    const children = await current.locator('> ul > .tree-item').evaluateAll((els) =>
      els.map((e) => [e.querySelector('.tree-label').textContent, e.getAttribute('aria-level')]));
    assert.deepEqual(children, [['Alt Klasör', String(level + 1)], ['İkinci', String(level + 1)]]);
    // ← collapses, → opens again and then enters the first child.
    await page.keyboard.press('ArrowLeft');
    assert.equal(await current.getAttribute('aria-expanded'), 'false');
    await page.keyboard.press('ArrowRight');
    assert.equal(await current.getAttribute('aria-expanded'), 'true');
    await page.keyboard.press('ArrowRight');
    assert.equal(await page.evaluate(() => document.activeElement.querySelector('.tree-label').textContent), 'Alt Klasör');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.querySelector('#crumbs [aria-current]')?.textContent === 'Alt Klasör');
    await waitForOrder(page, ['iç.jpg']);
    await screenshot(page, 'tree-expanded');
    // Backspace in the grid goes up; history back returns to the subfolder.
    await page.locator('.image-tile').first().focus();
    await page.keyboard.press('Backspace');
    await waitForOrder(page, BY_DATE);
    await page.goBack();
    await waitForOrder(page, ['iç.jpg']);
    await page.goBack();
    await waitForOrder(page, BY_DATE);
  });

  await t.test('the sort choice changes the order and goes with the listing', async () => {
    await page.selectOption('#sort', 'name');
    await waitForOrder(page, BY_NAME);
    await page.selectOption('#sort', 'size');
    await waitForOrder(page, BY_SIZE);
    const settings = JSON.parse(fs.readFileSync(path.join(program.programDir, 'config.json'), 'utf8'));
    assert.equal(settings.sort_by, 'size');
    assert.equal(settings.last_folder, photos);
    await page.selectOption('#sort', 'date');
    await waitForOrder(page, BY_DATE);
  });

  await t.test('the viewer opens by click and steps by key', async () => {
    await page.click('.image-tile[data-index="2"]'); // two subfolders come first
    await page.locator('#viewer').waitFor();
    assert.equal(await counter(page), '1 / 7');
    assert.equal(await title(page), 'zambak.jpg');
    await page.waitForFunction(() => document.querySelector('#viewer .view-img').naturalWidth === 1024);
    await screenshot(page, 'viewer');
    await page.keyboard.press('ArrowRight');
    assert.equal(await counter(page), '2 / 7');
    assert.equal(await title(page), 'Çiçek.png');
    await page.keyboard.press('End');
    assert.equal(await title(page), 'kare.gif');
    await page.keyboard.press('ArrowLeft');
    assert.equal(await title(page), 'plan.dwg');
    await page.waitForFunction(() => document.querySelector('#viewer .view-img').naturalWidth > 0, null, { timeout: 10000 });
    await page.keyboard.press('Home');
    assert.equal(await counter(page), '1 / 7');
    // Escape closes and the focus goes back to the grid, on the last image seen.
    await page.keyboard.press('Escape');
    await page.locator('#viewer').waitFor({ state: 'hidden' });
    assert.equal(await page.evaluate(() => document.activeElement.dataset.index), '2');
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('Enter');
    assert.equal(await title(page), 'Çiçek.png');
    await page.keyboard.press('Home');
  });

  await t.test('zoom by key, pan by dragging, fit again', async () => {
    const scale = () => page.evaluate(() => window.mirval.viewer.s);
    await page.waitForFunction(() => document.querySelector('#viewer .view-img').naturalWidth === 1024);
    assert.equal(await scale(), 1); // 1024 × 768 fits without enlarging
    await page.keyboard.press('+');
    assert.equal(await scale(), 1.5);
    assert.equal(await page.textContent('#viewer .zoom-value'), '%150');
    const before = await page.evaluate(() => window.mirval.viewer.x);
    await page.mouse.move(640, 400);
    await page.mouse.down();
    await page.mouse.move(540, 380, { steps: 4 });
    await page.mouse.up();
    assert.ok(await page.evaluate(() => window.mirval.viewer.x) < before, 'dragging left moves the picture left');
    await page.mouse.wheel(0, -300);
    await page.waitForFunction(() => window.mirval.viewer.s > 1.5, null, { timeout: 5000 });
    await page.keyboard.press('1');
    assert.equal(await scale(), 1);
    // Never smaller than the fitted size, which here is the picture's own.
    await page.keyboard.press('-');
    assert.equal(await scale(), 1);
    await page.keyboard.press('+');
    await page.keyboard.press('+');
    assert.equal(await scale(), 2);
    await page.keyboard.press('0');
    assert.equal(await scale(), 1);
    // Full screen by key; Escape leaves it first, the viewer stays open.
    await page.keyboard.press('f');
    await page.waitForFunction(() => document.fullscreenElement !== null);
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => document.fullscreenElement === null);
    assert.ok(await page.locator('#viewer').isVisible());
  });

  await t.test('details, turns and mirrors', async (s) => {
    if (!(await hasRoute('api/get-details?path=.'))) return s.skip('this build has no /api/get-details');
    await page.keyboard.press('i');
    const info = page.locator('#viewer .info-body');
    await info.getByText('1024 × 768').waitFor();
    assert.match(await info.textContent(), /Biçim\s*JPEG/);
    assert.match(await info.textContent(), /Kamera\s*FUJIFILM/i);
    assert.ok(await info.locator('table.exif tbody tr').count() > 5, 'the EXIF tags are listed');
    await screenshot(page, 'viewer-details');

    if (!(await hasRoute('api/rotate', 'POST'))) return s.skip('this build has no /api/rotate');
    await page.keyboard.press('r');
    await noticeSays(page, '90° saat yönünde döndürüldü');
    await info.getByText('768 × 1024').waitFor();
    // The viewer shows a rendition sized for its stage: the turned picture
    // stands upright.
    await page.waitForFunction(() => {
      const img = document.querySelector('#viewer .view-img');
      return img.src.includes('v=1') && img.naturalHeight > img.naturalWidth;
    });
    assert.match(await page.getAttribute('#viewer .view-img', 'src'), /[?&]v=1/);
    await page.keyboard.press('l');
    await noticeSays(page, '90° saat yönünün tersine döndürüldü');
    await info.getByText('1024 × 768').waitFor();

    const file = path.join(photos, 'zambak.jpg');
    const bytes = fs.readFileSync(file);
    await page.keyboard.press('h');
    await noticeSays(page, 'Yatay aynalandı');
    assert.notDeepEqual(fs.readFileSync(file), bytes, 'the file was rewritten mirrored');
    await page.keyboard.press('v');
    await noticeSays(page, 'Dikey aynalandı');
    // The grid's tile asks for the new picture too.
    const tileSrc = await page.getAttribute('.image-tile[data-index="2"] img', 'src');
    assert.match(tileSrc ?? '', /[?&]v=4/);

    // 45° clockwise goes to the route as -45 (its free turns are
    // counter-clockwise), on a canvas that holds the turned picture.
    await page.click('#viewer [data-act="rotateAngle"]');
    await page.locator('#angle-dialog').waitFor();
    await page.fill('#angle', '45');
    const sent = page.waitForRequest((r) => new URL(r.url()).pathname === '/api/rotate');
    await page.click('#angle-dialog [value="ok"]');
    assert.equal((await sent).postDataJSON().degrees, -45);
    await noticeSays(page, '45° saat yönünde döndürüldü');
    // The rendition fits the stage; the details give the file's new size.
    await page.waitForFunction(() => {
      const dd = [...document.querySelectorAll('#viewer .info-body dd')].find((d) => d.textContent.includes(' × '));
      return dd && Number(dd.textContent.split(' × ')[0]) > 1024;
    });
    const [w, h] = (await info.locator('dd', { hasText: ' × ' }).first().textContent()).split(' × ').map(Number);
    assert.ok(w > 1024 && h > 768, `the canvas grew to ${w} × ${h}`);
    await page.keyboard.press('i');
  });

  await t.test('wallpaper and reveal confirm briefly', async (s) => {
    if (!(await hasRoute('api/wallpaper', 'POST'))) return s.skip('this build has no /api/wallpaper');
    await page.click('#viewer [data-act="wallpaper"]');
    await noticeSays(page, 'Masaüstü arka planı olarak ayarlandı!');
    await page.click('#viewer [data-act="reveal"]');
    await noticeSays(page, `Dosya yöneticisinde gösteriliyor: ${await title(page)}`);
  });

  await t.test('delete asks, moves the file to the trash, and the tile goes', async (s) => {
    if (!(await hasRoute('api/delete', 'POST'))) return s.skip('this build has no /api/delete');
    await page.keyboard.press('End');
    assert.equal(await title(page), 'kare.gif');
    await page.keyboard.press('Delete');
    const dialog = page.locator('#delete-dialog');
    await dialog.waitFor();
    assert.equal(await dialog.locator('.dialog-file').textContent(), 'kare.gif');
    await screenshot(page, 'delete-confirm');
    // Escape cancels.
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'hidden' });
    assert.ok(fs.existsSync(path.join(photos, 'kare.gif')));
    await page.keyboard.press('Delete');
    await dialog.waitFor();
    await page.keyboard.press('Enter');
    await noticeSays(page, 'Geri Dönüşüm Kutusuna taşındı.');
    assert.equal(await counter(page), '6 / 6');
    assert.equal(await title(page), 'plan.dwg');
    assert.ok(!fs.existsSync(path.join(photos, 'kare.gif')), 'the file left its folder');
    const trash = path.join(program.home, '.local', 'share', 'Trash', 'files', 'kare.gif');
    assert.ok(fs.existsSync(trash), `the file is in the trash at ${trash}`);
    await page.keyboard.press('Escape');
    await waitForOrder(page, BY_DATE.filter((n) => n !== 'kare.gif'));
    assert.match(await page.textContent('#status-counts'), /6 görsel/);
  });

  await t.test('a missing folder shows the service text and a retry button', async () => {
    await page.goto(folderAddress(path.join(temp, 'yok')));
    const card = page.locator('#view-message .message-card');
    await card.waitFor();
    assert.match(await card.textContent(), /Klasör bulunamadı/);
    await card.getByRole('button', { name: 'Yeniden dene' }).waitFor();
    await screenshot(page, 'folder-error');
    await page.goBack();
    await page.locator('.image-tile').first().waitFor();
  });

  await t.test('at 900 pixels nothing is cut off', async () => {
    await page.setViewportSize({ width: 900, height: 700 });
    await page.goto(folderAddress(photos));
    await page.locator('.image-tile').first().waitFor();
    await page.waitForTimeout(300);
    const fits = await page.evaluate(() => {
      const out = [];
      for (const sel of ['#sort', '#tile-size', '#keys-button', '#crumbs [aria-current]', '#status-counts']) {
        const r = document.querySelector(sel).getBoundingClientRect();
        if (r.right > innerWidth || r.width === 0) out.push(sel);
      }
      return { out, wide: document.documentElement.scrollWidth };
    });
    await screenshot(page, 'grid-900');
    assert.deepEqual(fits.out, []);
    assert.ok(fits.wide <= 900);
    await page.click('.image-tile[data-index="2"]');
    await page.locator('#viewer .view-img').waitFor();
    const bar = await page.evaluate(() => {
      const r = document.querySelector('#viewer [data-act="close"]').getBoundingClientRect();
      return { right: r.right, title: document.querySelector('#viewer .view-heading').getBoundingClientRect().width };
    });
    await screenshot(page, 'viewer-900');
    assert.ok(bar.right <= 900, 'the close button is on screen');
    assert.ok(bar.title >= 150, `the file name has room (${bar.title} px)`);
    await page.keyboard.press('Escape');
  });

  assert.deepEqual(problems, []);
});
