// Keys, focus and the edit controls, as a keyboard user meets them: the
// focus after a folder change and after the viewer, the I key on the
// Turkish layout, Caps Lock that never turns left, the angle dialog's
// Enter, decimal comma and live preview, notices in the user's terms that
// replace each other, edit buttons that say why a drawing cannot be
// turned, no invisible focus stop, and a key sheet that lists every key.
// The rotate and flip routes are answered by the test, so the files stay
// as they are and every request can be read.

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
let watched;
let edits = []; // the bodies of the rotate and flip requests
let skipReason = null;

before(async () => {
  skipReason = await reasonToSkip();
  if (skipReason) return;
  temp = makeTemp();
  photos = path.join(temp, 'Anahtarlar');
  fs.mkdirSync(photos);
  const t0 = 1700000000;
  placeSample('jpeg_fujifilm_dx10.jpg', photos, { name: 'a.jpg', mtime: t0 + 4 });
  placeSample('png_palette_trns.png', photos, { name: 'b.png', mtime: t0 + 3 });
  placeSample('svg_figma_no_prolog.svg', photos, { name: 'c.svg', mtime: t0 + 2 });
  placeSample('dwg_AC1027_r2013_png.dwg', photos, { name: 'd.dwg', mtime: t0 + 1 });
  fs.mkdirSync(path.join(photos, 'Alt'));
  placeSample('jpeg_nikon_p6000_gps.jpg', path.join(photos, 'Alt'), { name: 'x.jpg' });
  program = await startProgram(temp, { lastFolder: photos });
  browser = await launchBrowser();
  watched = await watchedPage(browser);
  await watched.page.route((url) => url.pathname === '/api/rotate' || url.pathname === '/api/flip', async (route) => {
    edits.push({ route: new URL(route.request().url()).pathname, ...route.request().postDataJSON() });
    await route.fulfill({ contentType: 'application/json', body: JSON.stringify({ status: 'ok', message: 'yapıldı' }) });
  });
});

after(async () => {
  await browser?.close();
  await program?.stop();
  if (temp) fs.rmSync(temp, { recursive: true, force: true });
});

const focused = (page) => page.evaluate(() => {
  const a = document.activeElement;
  return { index: a?.dataset?.index ?? null, name: a?.querySelector?.('.name, .folder-name')?.textContent ?? a?.getAttribute?.('aria-label') };
});

// A key as a keyboard of another layout sends it.
const send = (page, init) => page.evaluate((init) => {
  document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init }));
}, init);

const title = (page) => page.textContent('#viewer .view-title');

async function editSent(count) {
  for (let i = 0; i < 100 && edits.length < count; i++) await new Promise((r) => setTimeout(r, 50));
  assert.equal(edits.length, count, `edit requests: ${JSON.stringify(edits)}`);
  return edits[count - 1];
}

async function noticeSays(page, text) {
  await page.locator('#notice .notice-text', { hasText: text }).waitFor({ timeout: 5000 });
}

test('keys, focus and edit controls', async (t) => {
  if (skipReason) return t.skip(skipReason);
  const { page, problems } = watched;

  await t.test('the focus goes to a new folder\'s first item, and back to the tile after the viewer', async () => {
    await page.goto(folderAddress(photos));
    await page.waitForFunction(() => document.activeElement?.dataset?.index === '0');
    assert.deepEqual(await focused(page), { index: '0', name: 'Alt' });
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.activeElement?.querySelector?.('.name')?.textContent === 'x.jpg');
    await page.keyboard.press('Backspace');
    await page.waitForFunction(() => document.activeElement?.querySelector?.('.folder-name')?.textContent === 'Alt');
    await page.keyboard.press('ArrowDown');
    assert.equal((await focused(page)).name, 'a.jpg');
    await page.keyboard.press('Enter');
    await page.locator('#viewer').waitFor();
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('Escape');
    assert.equal((await focused(page)).name, 'b.png');
    await screenshot(page, 'grid-focus-after-viewer');
  });

  await t.test('the I key on the Turkish layout, and letters in any case', async () => {
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('Enter');
    assert.equal(await title(page), 'a.jpg');
    const panel = page.locator('#viewer .info-panel');
    for (const [key, open] of [['ı', true], ['İ', false], ['I', true], ['i', false]]) {
      await send(page, { key, code: key === 'ı' || key === 'I' ? 'KeyI' : 'Quote', shiftKey: key === 'I' || key === 'İ' });
      assert.equal(await panel.isVisible(), open, `after ${key}`);
    }
    // A Cyrillic layout's letter goes by its key's place: H mirrors.
    await send(page, { key: 'р', code: 'KeyH' });
    assert.deepEqual(await editSent(1), { route: '/api/flip', path: path.join(photos, 'a.jpg'), direction: 'horizontal' });
  });

  await t.test('Caps Lock never turns left; Shift does', async () => {
    await send(page, { key: 'R', code: 'KeyR', shiftKey: false }); // R with Caps Lock on
    assert.equal((await editSent(2)).degrees, 90);
    await send(page, { key: 'r', code: 'KeyR', shiftKey: true }); // Shift with Caps Lock on
    assert.equal((await editSent(3)).degrees, -90);
    await send(page, { key: 'R', code: 'KeyR', shiftKey: true });
    assert.equal((await editSent(4)).degrees, -90);
    await noticeSays(page, '90° saat yönünün tersine döndürüldü');
  });

  await t.test('a newer notice about the same file replaces the older one', async () => {
    const version = () => page.evaluate(() =>
      Number(/[?&]v=(\d+)/.exec(document.querySelector('#viewer .view-img').getAttribute('src') ?? '')?.[1] ?? 0));
    const v0 = await version();
    // Three quick edits; once the viewer shows the third version, the
    // notice on screen is the third's, not the first's waiting its turn.
    await page.keyboard.press('h');
    await page.keyboard.press('v');
    await page.keyboard.press('r');
    await page.waitForFunction((want) => Number(/[?&]v=(\d+)/.exec(
      document.querySelector('#viewer .view-img').getAttribute('src') ?? '')?.[1] ?? 0) >= want, v0 + 3);
    assert.equal(await page.textContent('#notice .notice-text'), '90° saat yönünde döndürüldü');
    assert.deepEqual(edits.slice(-3).map((e) => e.direction ?? e.degrees), ['horizontal', 'vertical', 90]);
    await screenshot(page, 'notice-replaced');
    edits = [];
  });

  await t.test('the angle dialog: Enter turns, a decimal comma counts, the turn shows before it is written', async () => {
    const dialog = page.locator('#angle-dialog');
    const transform = () => page.evaluate(() => document.querySelector('#viewer .view-pic').style.transform);
    for (const [typed, sent, notice] of [
      ['12,5', -12.5, '12,5° saat yönünde döndürüldü'],
      ['12.5', -12.5, '12,5° saat yönünde döndürüldü'],
      ['-30', 30, '30° saat yönünün tersine döndürüldü'],
    ]) {
      const before = edits.length;
      await page.click('#viewer [data-act="rotateAngle"]');
      await dialog.waitFor();
      await page.fill('#angle', typed);
      assert.match(await transform(), new RegExp(`rotate\\(${Number(typed.replace(',', '.'))}deg\\)`), `the preview of ${typed}`);
      if (typed === '12,5') await screenshot(page, 'angle-dialog-preview');
      await page.keyboard.press('Enter');
      await dialog.waitFor({ state: 'hidden' });
      assert.equal((await editSent(before + 1)).degrees, sent, typed);
      await noticeSays(page, notice);
    }
    // Unreadable: the dialog stays and says so; Escape leaves the picture as it was.
    await page.click('#viewer [data-act="rotateAngle"]');
    await page.fill('#angle', 'on iki');
    await page.keyboard.press('Enter');
    assert.ok(await dialog.isVisible());
    await page.locator('#angle-error').waitFor();
    await page.fill('#angle', '45');
    assert.match(await transform(), /rotate\(45deg\)/);
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'hidden' });
    assert.doesNotMatch(await transform(), /rotate/);
    assert.equal(edits.length, 3);
  });

  await t.test('drawings and SVG cannot be turned, and the buttons say why', async () => {
    await page.keyboard.press('End');
    assert.equal(await title(page), 'd.dwg');
    for (const [name, why] of [['d.dwg', /Çizimler döndürülemez/], ['c.svg', /SVG çizimleri döndürülemez/]]) {
      if (name === 'c.svg') await page.keyboard.press('ArrowLeft');
      assert.equal(await title(page), name);
      for (const act of ['rotateLeft', 'rotateRight', 'rotateAngle', 'flipH', 'flipV']) {
        const b = page.locator(`#viewer [data-act="${act}"]`);
        assert.ok(await b.isDisabled(), `${act} is disabled for ${name}`);
        assert.match(await b.getAttribute('title'), why);
      }
      await page.keyboard.press('r');
      await noticeSays(page, name === 'c.svg' ? 'SVG çizimleri döndürülemez' : 'Çizimler döndürülemez');
      await screenshot(page, `viewer-no-edits-${name.replace('.', '-')}`);
    }
    assert.equal(edits.length, 3, 'nothing was sent for them');
    await page.keyboard.press('Home');
    assert.ok(await page.locator('#viewer [data-act="rotateRight"]').isEnabled());
  });

  await t.test('every focus stop in the viewer can be seen', async () => {
    const stops = [];
    for (let i = 0; i < 40; i++) {
      await page.keyboard.press('Tab');
      stops.push(await page.evaluate(() => {
        const el = document.activeElement;
        const r = el.getBoundingClientRect();
        let shown = r.width > 0 && r.height > 0 && r.right <= innerWidth && r.bottom <= innerHeight;
        for (let e = el; e && shown; e = e.parentElement) {
          const css = getComputedStyle(e);
          shown = css.visibility !== 'hidden' && css.opacity !== '0' && css.display !== 'none';
        }
        return { label: el.getAttribute('aria-label') ?? el.textContent.trim(), shown, inViewer: !!el.closest('#viewer') };
      }));
    }
    assert.deepEqual(stops.filter((s) => !s.shown || !s.inViewer), [], 'hidden or outside stops');
    assert.ok(new Set(stops.map((s) => s.label)).size >= 15, 'the trap goes round every button');
  });

  await t.test('the key sheet lists every key of the grid and the viewer', async () => {
    await page.keyboard.press('?');
    const sheet = page.locator('#keys-dialog');
    await sheet.waitFor();
    await screenshot(page, 'key-sheet');
    const shown = await sheet.locator('table').evaluateAll((tables) =>
      tables.map((t) => [t.querySelector('caption').textContent, [...t.querySelectorAll('kbd')].map((k) => k.textContent)]));
    const kbds = Object.fromEntries(shown);
    const keys = await page.evaluate(() => window.mirval.keys);
    const capOf = {
      ' ': 'Boşluk', Backspace: 'Geri', PageUp: 'PgUp', PageDown: 'PgDn', Escape: 'Esc', '-': '−',
      ArrowLeft: '←', ArrowRight: '→', ArrowUp: '↑', ArrowDown: '↓',
    };
    const aliases = new Set(['=', '_', 'Add', 'Subtract']); // other caps of + and −
    const missing = [];
    for (const [table, names] of [['Izgara', keys.grid], ['Izgara', keys.gridCtrl], ['Görüntüleyici', keys.viewer]]) {
      for (const k of names) {
        if (aliases.has(k)) continue;
        const cap = capOf[k] ?? (k.length === 1 ? k.toLocaleUpperCase('en') : k);
        if (!kbds[table].includes(cap)) missing.push(`${table}: ${cap}`);
      }
    }
    assert.deepEqual(missing, []);
    await page.keyboard.press('Escape');
    await page.keyboard.press('Escape');
  });

  assert.deepEqual(problems, []);
});
