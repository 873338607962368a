// Once, the program's own WebKitGTK window: started under Xvfb with no
// app-window browser to be found, it must show the page, which a picture
// of the screen proves by the page's own colours. It runs in private mount
// and network namespaces, so it needs no free port of the machine.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  appDir, makeTemp, onPath, hasSamples, samplesDir, placeSample, screenshotDir,
} from './support/program.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));

function missing() {
  if (process.getuid?.() !== 0) return 'hiding the app-window browsers needs root (a private mount namespace)';
  for (const tool of ['unshare', 'xvfb-run', 'import', 'convert', 'ip']) if (!onPath(tool)) return `${tool} is not installed`;
  if (!fs.existsSync(path.join(appDir, 'mirval_webview.so'))) return 'the web-view module was not built';
  if (!hasSamples) return `no sample files at ${samplesDir}`;
  if (spawnSync('unshare', ['-m', '-n', 'true']).status !== 0) return 'unshare -m -n is not permitted here';
  return null;
}

// The share of strongly coloured pixels in the folder view of the screen.
function colourful(png) {
  const r = spawnSync('convert', [png, '-crop', '1020x774+260+48', '+repage', '-colorspace', 'HSL', '-channel', 'G',
    '-separate', '+channel', '-threshold', '40%', '-format', '%[fx:mean]', 'info:'], { encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);
  return Number(r.stdout);
}

// The share of the picture's pixels within a few per cent of `colour`.
function share(png, colour) {
  const r = spawnSync('convert', [png, '-alpha', 'off', '-fuzz', '3%', '-fill', '#ffffff', '+opaque', colour,
    '-fill', '#000000', '-opaque', colour, '-negate', '-format', '%[fx:mean]', 'info:'], { encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);
  return Number(r.stdout);
}

test('the WebKitGTK window shows the page', async (t) => {
  const reason = missing();
  if (reason) return t.skip(reason);
  const temp = makeTemp();
  try {
    const programDir = path.join(temp, 'program');
    fs.cpSync(appDir, programDir, { recursive: true, filter: (src) => path.basename(src) !== 'config.json' });
    const photos = path.join(temp, 'Fotoğraflar');
    fs.mkdirSync(photos);
    fs.mkdirSync(path.join(photos, 'Tatil'));
    for (const s of ['jpeg_fujifilm_dx10.jpg', 'png_palette_trns.png', 'webp_lossy_vp8.webp', 'gif_animated_dispose_prev.gif']) {
      placeSample(s, photos);
    }
    const shot = path.join(temp, 'window.png');
    const run = spawnSync('unshare', ['-m', '-n', path.join(here, 'support', 'webview-window.sh'),
      path.join(programDir, 'mirval'), photos, shot, path.join(temp, 'work')], { encoding: 'utf8', timeout: 120000 });
    assert.equal(run.status, 0, `the window run failed:\n${run.stdout}\n${run.stderr}`);
    fs.mkdirSync(screenshotDir, { recursive: true });
    fs.copyFileSync(shot, path.join(screenshotDir, 'webkitgtk-window.png'));
    const settings = JSON.parse(fs.readFileSync(path.join(programDir, 'config.json'), 'utf8'));
    assert.equal(settings.last_folder, photos, 'the page in the window listed the folder');
    // The navigation pane and tiles are the page's surface colour; the
    // current folder in the tree is drawn in its fill colour.
    assert.ok(share(shot, '#242424') > 0.1, 'the page\'s surfaces are on screen');
    assert.ok(share(shot, '#336ca5') > 0.002, 'the current folder is highlighted in the tree');
    assert.ok(colourful(shot) > 0.02, 'the pictures are shown in the grid');
  } finally {
    fs.rmSync(temp, { recursive: true, force: true });
  }
});
