// The page's pure modules, in node: path text of both styles for the
// breadcrumbs, angles as typed, sent and said back, keys by their cap,
// Turkish numbers, the details' rows, and which form of a picture the
// viewer may show.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { crumbs, separatorOf, isWithin, extensionOf } from '../../web/js/paths.mjs';
import { degreesForService, parseAngle, turnNotice } from '../../web/js/angles.mjs';
import { cameraName, bytes, decimal } from '../../web/js/format.mjs';
import { keyOf } from '../../web/js/keys.mjs';
import { factRows, pixelModeName, rational, gpsPosition } from '../../web/js/facts.mjs';
import { sharpestSource, uprightSize, animationType } from '../../web/js/pictures.mjs';
import { editRefusal } from '../../web/js/edits.mjs';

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

test('an angle is read with the decimal comma or the full stop, and said in the user\'s terms', () => {
  const cases = [
    ['12,5', 12.5], ['12.5', 12.5], [' 30 ', 30], ['-45', -45], ['\u221245', -45], ['+90', 90], ['30°', 30],
    [',5', 0.5], ['0', 0], ['', null], ['12,5,3', null], ['1e3', null], ['on iki', null], ['12 5', null], ['-', null],
  ];
  for (const [typed, want] of cases) assert.equal(parseAngle(typed), want, JSON.stringify(typed));
  assert.equal(turnNotice(30), '30° saat yönünde döndürüldü');
  assert.equal(turnNotice(-90), '90° saat yönünün tersine döndürüldü');
  assert.equal(turnNotice(12.5), '12,5° saat yönünde döndürüldü');
});

test('keys are named by their cap: any case, the Turkish I, other scripts by place', () => {
  const cases = [
    [{ key: 'r' }, 'r'], [{ key: 'R' }, 'r'], [{ key: 'R', shiftKey: true }, 'r'],
    [{ key: 'ı', code: 'KeyI' }, 'i'], [{ key: 'I', code: 'KeyI' }, 'i'], [{ key: 'i', code: 'Quote' }, 'i'],
    [{ key: 'İ', code: 'Quote' }, 'i'],
    [{ key: 'р', code: 'KeyH' }, 'h'], [{ key: 'Ф', code: 'KeyA' }, 'a'],
    // Turkish letters are letters of their own, not the key's place.
    [{ key: 'ğ', code: 'KeyE' }, 'ğ'], [{ key: 'ş', code: 'Semicolon' }, 'ş'],
    [{ key: 'ArrowLeft' }, 'ArrowLeft'], [{ key: ' ' }, ' '], [{ key: '+' }, '+'], [{ key: '1' }, '1'],
  ];
  for (const [e, want] of cases) assert.equal(keyOf(e), want, JSON.stringify(e));
});

test('numbers in Turkish: sizes from the byte count with the decimal comma', () => {
  const cases = [
    [0, '0 B'], [1023, '1.023 B'], [1024, '1,0 KB'], [12901, '12,6 KB'], [1048575, '1.024,0 KB'],
    [1048576, '1,00 MB'], [2913134, '2,78 MB'], [1073741824, '1,00 GB'], [5 * 1073741824 + 1, '5,00 GB'],
  ];
  for (const [n, want] of cases) assert.equal(bytes(n), want, String(n));
  assert.equal(decimal(2.2, 1), '2,2');
  assert.equal(decimal(57.017, 1), '57');
  assert.equal(decimal(1234.5), '1.234,5');
});

test('the details\' rows say what the file says', () => {
  const base = { name: 'a.jpg', sizeBytes: 784371, width: 2048, height: 1536, megapixels: 3.15, format: 'JPEG', colorMode: 'RGB', modified: '09.02.2015 22:47:44', directory: '/f' };
  const rowsOf = (exif, more = {}) => Object.fromEntries(factRows({ ...base, ...more, exif }));
  // Exposure: ExposureTime, else the APEX value; never from an empty tag.
  const exposure = [
    [{ ExposureTime: '1/60' }, '1/60 sn'], [{ ExposureTime: '1/1' }, '1 sn'], [{ ExposureTime: '13/10' }, '1,3 sn'],
    [{ ShutterSpeedValue: '189/32' }, '1/60 sn'], [{ ShutterSpeedValue: '' }, undefined], [{ ExposureTime: '' }, undefined],
    [{ ExposureTime: '0/1' }, undefined], [{}, undefined],
  ];
  for (const [exif, want] of exposure) assert.equal(rowsOf(exif)['Pozlama süresi'], want, JSON.stringify(exif));
  const values = [
    [{ FNumber: '11/5' }, 'Diyafram', 'f/2,2'], [{ ApertureValue: '159/32' }, 'Diyafram', 'f/5,6'],
    [{ FNumber: '' }, 'Diyafram', undefined],
    [{ Orientation: '1' }, 'Yön', 'Normal'], [{ Orientation: '6' }, 'Yön', '90° saat yönünde döndürülecek'],
    [{ Orientation: '9' }, 'Yön', undefined],
    [{ ISOSpeedRatings: '800' }, 'ISO', '800'], [{ PhotographicSensitivity: '12800' }, 'ISO', '12.800'],
    [{ FocalLength: '24005/421' }, 'Odak uzaklığı', '57 mm'],
    [{ FocalLength: '43/10', FocalLengthIn35mmFilm: '26' }, 'Odak uzaklığı', '4,3 mm (35 mm karşılığı 26 mm)'],
    [{ ExposureBiasValue: '-2/3' }, 'Pozlama telafisi', '−0,67 EV'], [{ ExposureBiasValue: '0/1' }, 'Pozlama telafisi', '0 EV'],
    [{ Flash: '16' }, 'Flaş', 'Patlamadı (kapalı)'], [{ Flash: '25' }, 'Flaş', 'Patladı (otomatik)'],
    [{ Flash: '89' }, 'Flaş', 'Patladı (otomatik, kırmızı göz azaltma)'], [{ Flash: '32' }, 'Flaş', 'Flaş yok'],
    [{ WhiteBalance: '1' }, 'Beyaz dengesi', 'Elle'],
    [{ DateTimeOriginal: '2019:07:14 18:03:22' }, 'Çekim tarihi', '14.07.2019 18:03:22'],
    [{ DateTime: '2019:07:14 18:03:22' }, 'Çekim tarihi', undefined],
    [{ Make: 'NIKON CORPORATION', Model: 'NIKON D70' }, 'Kamera', 'NIKON D70'],
    [{ ImageDescription: '      ' }, 'Açıklama', undefined],
    [{ XResolution: '300/1', YResolution: '300/1', ResolutionUnit: '2' }, 'Çözünürlük', '300 dpi'],
    [{ GPSLatitude: '51/1 1/1 3000/100', GPSLatitudeRef: 'N', GPSLongitude: '7/1 35/1 3100/100', GPSLongitudeRef: 'E' },
      'GPS konumu', '51,025° K, 7,59194° D'],
    [{ GPSLatitude: '33/1 52/1 0/1', GPSLatitudeRef: 'S', GPSLongitude: '151/1 12/1 36/1', GPSLongitudeRef: 'E' },
      'GPS konumu', '33,86667° G, 151,21° D'],
    [{ GPSLatitude: '0/1 0/1 0/100', GPSLongitude: '0/1 0/1 0/100' }, 'GPS konumu', undefined],
  ];
  for (const [exif, label, want] of values) assert.equal(rowsOf(exif)[label], want, `${label} of ${JSON.stringify(exif)}`);
  const plain = rowsOf({});
  assert.equal(plain['Dosya boyutu'], '766,0 KB (784.371 bayt)');
  assert.equal(plain.Megapiksel, '3,15 MP');
  assert.equal(plain.Boyutlar, '2048 × 1536');
  // A file the library could not open: no size, no pixel mode, no rows of its own.
  assert.deepEqual(factRows({ name: 'x.jpg', sizeBytes: 0, width: 0, height: 0, megapixels: 0, format: 'JPG', colorMode: '', exif: {}, modified: '01.01.2024 00:00:00', directory: '/f' }).map(([l]) => l),
    ['Ad', 'Dosya boyutu', 'Değiştirilme', 'Biçim', 'Klasör']);
  for (const [mode, want] of [['RGB', 'RGB'], ['L', 'Gri'], ['P', 'Palet'], ['CMYK', 'CMYK'], ['RGBA', 'RGB, saydam'], ['1', 'Siyah-beyaz (1 bit)'],
    ['Vektörel CAD Çizimi', 'Vektörel CAD Çizimi'], ['Scalable Vector Graphics', 'Vektör grafiği (SVG)'], ['', null]]) {
    assert.equal(pixelModeName(mode), want, mode);
  }
  const where = gpsPosition({ GPSLatitude: '40/1 59/1 0/1', GPSLatitudeRef: 'N', GPSLongitude: '73/1 30/1 0/1', GPSLongitudeRef: 'W' });
  assert.ok(Math.abs(where.lat - 40.98333) < 1e-5 && Math.abs(where.lon + 73.5) < 1e-9, JSON.stringify(where));
  assert.equal(rational(''), null);
  assert.equal(rational('5/0'), null);
});

test('the viewer shows the file itself only where the browser draws it as the library does', () => {
  const d = (format, width, height, exif = {}) => ({ format, width, height, exif });
  const cases = [
    ['a.jpg', d('JPEG', 4032, 3024), 'file'],
    ['a.jpg', d('JPEG', 4032, 3024, { Orientation: '6' }), 'file'],
    ['a.png', d('PNG', 4000, 3000), 'file'],
    ['x.jpg', d('PNG', 400, 300), 'file'], // the content decides
    ['a.webp', d('WEBP', 128, 128, { Orientation: '6' }), 'orientation'],
    ['a.avif', d('AVIF', 512, 512, { Orientation: '1' }), 'file'],
    ['a.tif', d('TIFF', 100, 40), 'not-decodable'],
    ['a.heic', d('HEIF', 100, 40), 'not-decodable'],
    ['b.png', d('PNG', 20000, 20000), 'too-large'],
    ['b.png', d('PNG', 40000, 100), 'too-large'],
    ['c.jpg', d('JPG', 0, 0), 'unknown'], // the library could not read it
    ['d.dwg', d('AutoCAD DWG', 0, 0), 'unknown'],
    ['e.svg', d('SVG Vektör', 0, 0), 'file'],
    ['a.jpg', null, 'unknown'],
  ];
  for (const [name, details, want] of cases) {
    const got = sharpestSource(name, details);
    assert.equal(got.source === 'file' ? 'file' : got.reason, want, `${name} ${JSON.stringify(details)}`);
  }
  assert.deepEqual(uprightSize(d('JPEG', 2048, 1536, { Orientation: '6' })), { w: 1536, h: 2048 });
  assert.deepEqual(uprightSize(d('JPEG', 2048, 1536, { Orientation: '3' })), { w: 2048, h: 1536 });
  assert.equal(uprightSize(d('JPG', 0, 0)), null);
  assert.equal(animationType('a.gif', d('GIF', 10, 10)), 'image/gif');
  assert.equal(animationType('a.png', d('PNG', 10, 10)), 'image/png');
  assert.equal(animationType('a.webp', d('WEBP', 10, 10, { Orientation: '8' })), null);
  assert.equal(animationType('a.jpg', d('JPEG', 10, 10)), null);
});

test('drawings and SVG refuse edits with a reason', () => {
  for (const name of ['plan.DWG', 'x.dxf', 'logo.cdr', 'a.cdt', 'b.eps', 'c.ai']) assert.match(editRefusal(name), /^Çizimler/, name);
  assert.match(editRefusal('çizim.svg'), /^SVG/);
  for (const name of ['a.jpg', 'b.png', 'c.tif', 'd.gif']) assert.equal(editRefusal(name), null, name);
});
