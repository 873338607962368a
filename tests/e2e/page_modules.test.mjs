// The page's pure modules, in node: path text of both styles for the
// breadcrumbs, and the angle sent to the rotate route.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { crumbs, separatorOf, isWithin, extensionOf } from '../../web/js/paths.mjs';
import { degreesForService } from '../../web/js/angles.mjs';
import { cameraName } from '../../web/js/format.mjs';

test('breadcrumbs split by the separator the path uses', () => {
  const cases = [
    ['/', [['/', '/']]],
    ['/home/ayşe/Resimler', [['/', '/'], ['home', '/home'], ['ayşe', '/home/ayşe'], ['Resimler', '/home/ayşe/Resimler']]],
    ['C:\\', [['C:\\', 'C:\\']]],
    ['C:\\Users\\Ayşe\\Pictures', [['C:\\', 'C:\\'], ['Users', 'C:\\Users'], ['Ayşe', 'C:\\Users\\Ayşe'], ['Pictures', 'C:\\Users\\Ayşe\\Pictures']]],
    ['D:\\Resimler\\', [['D:\\', 'D:\\'], ['Resimler', 'D:\\Resimler']]],
    ['\\\\sunucu\\paylaşım\\2024', [['\\\\sunucu\\paylaşım', '\\\\sunucu\\paylaşım'], ['2024', '\\\\sunucu\\paylaşım\\2024']]],
    // A POSIX name may hold a backslash: it is not a separator there.
    ['/tmp/a\\b', [['/', '/'], ['tmp', '/tmp'], ['a\\b', '/tmp/a\\b']]],
  ];
  for (const [path, want] of cases) {
    assert.deepEqual(crumbs(path).map((c) => [c.name, c.path]), want, path);
  }
  assert.equal(separatorOf('C:\\x'), '\\');
  assert.equal(separatorOf('/x'), '/');
});

test('a folder lies within another by whole components', () => {
  assert.ok(isWithin('/home/a/b', '/home/a'));
  assert.ok(isWithin('/home/a', '/home/a'));
  assert.ok(!isWithin('/home/ab', '/home/a'));
  assert.ok(isWithin('C:\\Users\\x', 'C:\\'));
  assert.ok(!isWithin('D:\\x', 'C:\\'));
  assert.ok(isWithin('/anything', '/'));
});

test('extensions as the listing reads them', () => {
  assert.equal(extensionOf('Plan.DWG'), 'dwg');
  assert.equal(extensionOf('a.b.eps'), 'eps');
  assert.equal(extensionOf('.profile'), '');
  assert.equal(extensionOf('photo.'), '');
  assert.equal(extensionOf('C:\\x.y\\resim'), '');
});

test('a clockwise angle reaches the rotate route with its sense kept', () => {
  // The route: 90, 180, 270 clockwise; anything else counter-clockwise.
  const cases = [[90, 90], [180, 180], [270, 270], [-90, 270], [-270, 90], [450, 90], [45, -45], [-45, 45], [315, 45], [12.5, -12.5], [0, 0], [360, 0]];
  for (const [clockwise, sent] of cases) assert.equal(degreesForService(clockwise), sent, String(clockwise));
});

test('the camera is named once, make before model', () => {
  const cases = [
    ['Canon', 'Canon PowerShot SX60 HS', 'Canon PowerShot SX60 HS'],
    ['FUJIFILM', 'DX-10', 'FUJIFILM DX-10'],
    ['NIKON CORPORATION', 'NIKON D70', 'NIKON D70'],
    ['OLYMPUS IMAGING CORP.', 'E-P3', 'OLYMPUS IMAGING CORP. E-P3'],
    ['Canon', 'Canonet', 'Canon Canonet'],
    ['Apple', '', 'Apple'],
    [undefined, 'iPhone 6', 'iPhone 6'],
    ['  Google ', 'Pixel  8 Pro', 'Google Pixel 8 Pro'],
  ];
  for (const [make, model, want] of cases) assert.equal(cameraName(make, model), want, `${make} / ${model}`);
});
