// "Save GIF" downloads the loop of the flag shown, byte for byte what the
// command line writes for the same flag (`flag --output=loop.gif`, run here
// and now, so that the two are the same encoder's at any time): the usual
// flag, stripes from the address, a country's flag of four colours or fewer
// and of more, and a dropped picture of many colours, whose frames each have
// a palette of their own; once however often it is pressed while it is being
// recorded. Without the second module it says so, and the flag goes on.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { commandLineLoop, countFramesShown, drop, exactView, loopOf, manyColouredPng, savedLoop, settled, withBrowser } from './harness.mjs';

// A country's flag as this browser draws it, a PNG for the command line: its
// drawing differs from librsvg's at the edges, which the cloth keeps.
async function drawnByBrowser(page, code) {
  const url = await page.evaluate(async code => {
    const image = new Image();
    image.src = `flags/${code}.svg`;
    await image.decode();
    const canvas = document.createElement('canvas');
    canvas.width = image.naturalWidth;
    canvas.height = image.naturalHeight;
    canvas.getContext('2d').drawImage(image, 0, 0);
    return canvas.toDataURL('image/png');
  }, code);
  return Buffer.from(url.slice(url.indexOf(',') + 1), 'base64');
}

// Germany's flag has three colours, as drawn too; Portugal's and Brazil's
// more than four. The set draws every flag at 4:3, which the page stretches
// to the cloth.
const flags = [
  {name: 'the usual flag', address: '/'},
  {name: 'stripes', address: '/?stripes=vertical:%230057b7,white,%23ffd700', options: ['--stripes=vertical:#0057b7,white,#ffd700']},
  {name: 'a clear surround', address: '/?background=none', options: ['--background=none']},
  {name: 'stripes on navy', address: '/?stripes=black,red,gold&background=navy',
    options: ['--stripes=black,red,gold', '--background=navy']},
  ...['de', 'pt', 'br'].map(code => ({name: `?flag=${code}`, address: `/?flag=${code}`, options: ['--fit=stretch'],
    picture: page => drawnByBrowser(page, code)})),
  {name: 'a dropped picture of many colours', address: '/', dropped: manyColouredPng()},
];

test('Save GIF and Save WebP give the command line\'s loops of the flag shown', async () => {
  await withBrowser(async open => {
    for (const {name, address, options = [], dropped, picture} of flags) {
      const page = await open({...exactView, acceptDownloads: true, reducedMotion: 'reduce'}, {address});
      const usual = await settled(page);
      if (dropped) {
        await drop(page, 'picture.png', dropped);
        await settled(page, usual);
      }
      const drawn = dropped ?? (picture && await picture(page));
      for (const format of ['gif', 'webp']) {
        const saved = await savedLoop(page, format);
        const expected = commandLineLoop(options, format, drawn);
        assert.ok(saved.equals(expected),
          `${name}, ${format}: ${saved.length} bytes, not the command line's ${expected.length}`);
      }
    }
  });
});

// The recording is made beside the page, and a press while it runs asks
// for the same loop: the presses, at once, are one download, and the flag's
// frames went on until the loop was there to download (made in the page, 20
// loops held them from the presses on).
test('Save GIF pressed 20 times at once gives one loop, and the flag waves on meanwhile', async () => {
  await withBrowser(async open => {
    const page = await open({...exactView, acceptDownloads: true}, {initScript: [countFramesShown]});
    // Its program is fetched by the first press.
    await savedLoop(page, 'gif');
    const downloads = [];
    page.on('download', download => downloads.push(download));
    const first = page.waitForEvent('download');
    const before = await page.evaluate(() => {
      for (let press = 0; press < 20; press++) document.getElementById('gif').click();
      return window.framesShown;
    });
    const saved = await loopOf(first, 'gif');
    const shown = await page.evaluate(() => window.framesShownByBlob['image/gif']) - before;
    // A press after the download is a recording of its own, which comes
    // after any other the presses had started.
    await savedLoop(page, 'gif');
    assert.equal(downloads.length, 2, `${downloads.length - 1} downloads for 20 presses at once`);
    assert.ok(saved.equals(commandLineLoop([], 'gif')), 'the loop is not the command line\'s');
    assert.ok(shown >= 1, `${shown} frames shown while the loop was recorded`);
  });
});

test('without its program, Save GIF or Save WebP says so and the flag goes on', async () => {
  const missing = [
    {program: 'making.wasm', button: 'Save GIF', line: 'loop.gif: the page\'s program for it, making.wasm, is missing or damaged.'},
    {program: 'making-webp.wasm', button: 'Save WebP',
      line: 'loop.webp: the page\'s program for it, making-webp.wasm, is missing or damaged.'},
  ];
  await withBrowser(async open => {
    for (const {program, button, line} of missing) {
      // The browser and the module's loader report the reason on the console.
      const page = await open(exactView, {expectedComplaints: /./,
        beforeNavigation: page => page.route(`**/${program}`, route => route.fulfill({status: 404, body: ''}))});
      await page.getByRole('button', {name: button}).click();
      const notice = page.locator('#notice');
      await notice.waitFor();
      assert.equal(await notice.textContent(), line);
      assert.equal(await page.evaluate(() => document.getElementById('ended').hidden), true);
    }
  });
});
