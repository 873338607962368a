// The details panel says what the file says, in Turkish: a camera JPEG's
// EXIF as named rows with readable values, a PNG without EXIF with no
// exposure at all, sizes with the decimal comma from the byte count, and
// the raw tags behind "Tüm etiketler".

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {
  reasonToSkip, makeTemp, startProgram, launchBrowser, watchedPage, screenshot, placeSample, folderAddress,
} from './support/program.mjs';

let temp;
let photos;
let program;
let browser;
let skipReason = null;

before(async () => {
  skipReason = await reasonToSkip();
  if (skipReason) return;
  temp = makeTemp();
  photos = path.join(temp, 'Ayrıntılar');
  fs.mkdirSync(photos);
  placeSample('jpeg_canon_sx60_orient6.jpg', photos, { name: 'kamera.jpg', mtime: 1700000200 });
  placeSample('png_palette_trns.png', photos, { name: 'palet.png', mtime: 1700000100 });
  program = await startProgram(temp, { lastFolder: photos });
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await program?.stop();
  if (temp) fs.rmSync(temp, { recursive: true, force: true });
});

// The panel's rows as { label: value }.
const rows = (page) => page.locator('#viewer .info-body .facts').evaluate((dl) => {
  const out = {};
  for (const dt of dl.querySelectorAll('dt')) out[dt.textContent] = dt.nextElementSibling.textContent;
  return out;
});

test('the details say what the file says', async (t) => {
  if (skipReason) return t.skip(skipReason);
  const { page, problems } = await watchedPage(browser);
  await page.goto(folderAddress(photos));
  assert.equal(await page.locator('.image-tile', { hasText: 'palet.png' }).locator('.meta').textContent().then((m) => m.split(' · ')[0]), '12,6 KB');

  await t.test('a camera JPEG: named tags, readable values', async () => {
    await page.locator('.image-tile .name', { hasText: 'kamera.jpg' }).click();
    await page.keyboard.press('i');
    await page.locator('#viewer .info-body .facts').waitFor();
    const got = await rows(page);
    const want = {
      'Çekim tarihi': '09.02.2015 22:47:44',
      Ad: 'kamera.jpg',
      Megapiksel: '3,15 MP',
      Boyutlar: '2048 × 1536',
      'Dosya boyutu': '766,0 KB (784.371 bayt)',
      Kamera: 'Canon PowerShot SX60 HS',
      'Pozlama süresi': '1/60 sn',
      Diyafram: 'f/5,6',
      ISO: '800',
      'Odak uzaklığı': '57 mm',
      'Pozlama telafisi': '+1 EV',
      'Pozlama modu': 'Elle',
      'Ölçüm modu': 'Desen',
      Flaş: 'Patlamadı (kapalı)',
      'Beyaz dengesi': 'Otomatik',
      Yön: '90° saat yönünde döndürülecek',
      'Renk uzayı': 'sRGB',
      'Çözünürlük': '180 dpi',
      Biçim: 'JPEG',
      'Piksel modu': 'RGB',
    };
    for (const [label, value] of Object.entries(want)) assert.equal(got[label], value, label);
    // Blank tags (an all-space description, an empty artist) give no row.
    for (const label of ['Açıklama', 'Sanatçı', 'Telif hakkı', 'GPS konumu']) assert.equal(got[label], undefined, label);
    // The raw table waits behind its switch, and stays open once opened.
    const toggle = page.locator('#viewer .tags-toggle');
    assert.equal(await toggle.getAttribute('aria-expanded'), 'false');
    assert.ok(await page.locator('#viewer table.exif').isHidden());
    await screenshot(page, 'details-camera');
    await toggle.click();
    assert.equal(await toggle.getAttribute('aria-expanded'), 'true');
    assert.ok(await page.locator('#viewer table.exif').isVisible());
    assert.equal(await page.locator('#viewer table.exif th', { hasText: /^FNumber$/ }).locator('+ td').textContent(), '28/5');
    await screenshot(page, 'details-all-tags');
  });

  await t.test('a PNG without EXIF: no exposure, its pixel mode in Turkish', async () => {
    await page.keyboard.press('ArrowRight');
    await page.locator('#viewer .info-body dd', { hasText: /^palet\.png$/ }).waitFor();
    const got = await rows(page);
    assert.equal(got['Piksel modu'], 'Palet');
    assert.equal(got['Dosya boyutu'], '12,6 KB (12.901 bayt)');
    assert.equal(got.Boyutlar, '162 × 150');
    for (const label of ['Pozlama süresi', 'Diyafram', 'ISO', 'Çekim tarihi', 'Kamera', 'Yön']) assert.equal(got[label], undefined, label);
    assert.equal(await page.textContent('#viewer .info-body .quiet'), 'Bu dosyada EXIF bilgisi yok.');
    await screenshot(page, 'details-no-exif');
  });

  assert.deepEqual(problems, []);
});
