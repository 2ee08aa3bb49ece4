// "Save GIF" downloads the loop of the flag shown, byte for byte what the
// command line writes for the same flag (`flag --output=loop.gif`, run here
// and now, so that the two are the same encoder's at any time): the usual
// flag, stripes from the address, a country's flag of four colours or fewer
// and of more, and a dropped picture of many colours, whose frames each have
// a palette of their own; once however often it is pressed while it is being
// recorded. Without the second module it says so, and the flag goes on.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { countFramesShown, drop, exactView, manyColouredPng, settled, withBrowser } from './harness.mjs';

// Of the flag the options give, or of the picture, a PNG's bytes, where there is one.
function commandLineGif(options, picture) {
  const folder = mkdtempSync(join(tmpdir(), 'flag-gif-'));
  try {
    const output = join(folder, 'loop.gif');
    if (picture) {
      writeFileSync(join(folder, 'picture.png'), picture);
      options = [join(folder, 'picture.png')];
    }
    execFileSync(process.env.FLAG_PROGRAM, [...options, `--output=${output}`], {stdio: ['ignore', 'ignore', 'inherit']});
    return readFileSync(output);
  } finally {
    rmSync(folder, {recursive: true, force: true});
  }
}

async function gifOf(download) {
  const saved = await download;
  assert.equal(saved.suggestedFilename(), 'loop.gif');
  const chunks = [];
  for await (const chunk of await saved.createReadStream()) chunks.push(chunk);
  return Buffer.concat(chunks);
}

async function savedGif(page) {
  const download = page.waitForEvent('download');
  await page.getByRole('button', {name: 'Save GIF'}).click();
  return gifOf(download);
}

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
// more than four.
const flags = [
  {name: 'the usual flag', address: '/'},
  {name: 'stripes', address: '/?stripes=vertical:%230057b7,white,%23ffd700', options: ['--stripes=vertical:#0057b7,white,#ffd700']},
  ...['de', 'pt', 'br'].map(code => ({name: `?flag=${code}`, address: `/?flag=${code}`,
    picture: page => drawnByBrowser(page, code)})),
  {name: 'a dropped picture of many colours', address: '/', dropped: manyColouredPng()},
];

test('Save GIF gives the command line\'s loop of the flag shown', async () => {
  await withBrowser(async open => {
    for (const {name, address, options = [], dropped, picture} of flags) {
      const page = await open({...exactView, acceptDownloads: true, reducedMotion: 'reduce'}, {address});
      const usual = await settled(page);
      if (dropped) {
        await drop(page, 'picture.png', dropped);
        await settled(page, usual);
      }
      const saved = await savedGif(page);
      const expected = commandLineGif(options, dropped ?? (picture && await picture(page)));
      assert.ok(saved.equals(expected), `${name}: ${saved.length} bytes, not the command line's ${expected.length}`);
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
    await savedGif(page);
    const downloads = [];
    page.on('download', download => downloads.push(download));
    const first = page.waitForEvent('download');
    const before = await page.evaluate(() => {
      for (let press = 0; press < 20; press++) document.getElementById('save').click();
      return window.framesShown;
    });
    const saved = await gifOf(first);
    const shown = await page.evaluate(() => window.framesShownByBlob['image/gif']) - before;
    // A press after the download is a recording of its own, which comes
    // after any other the presses had started.
    await savedGif(page);
    assert.equal(downloads.length, 2, `${downloads.length - 1} downloads for 20 presses at once`);
    assert.ok(saved.equals(commandLineGif([])), 'the loop is not the command line\'s');
    assert.ok(shown >= 1, `${shown} frames shown while the loop was recorded`);
  });
});

test('without its program, Save GIF says so and the flag goes on', async () => {
  await withBrowser(async open => {
    // The worker's script, the module's or its code.
    for (const missing of ['making-worker.js', 'making.js', 'making.wasm']) {
      // The browser and the module's loader report the reason on the console.
      const page = await open(exactView, {expectedComplaints: /./,
        beforeNavigation: page => page.route(`**/${missing}`, route => route.fulfill({status: 404, body: ''}))});
      await page.getByRole('button', {name: 'Save GIF'}).click();
      const notice = page.locator('#notice');
      await notice.waitFor();
      assert.equal(await notice.textContent(), 'loop.gif: the page\'s program for it, making.wasm, is missing or damaged.',
        `${missing} missing`);
      assert.equal(await page.evaluate(() => document.getElementById('ended').hidden), true, `${missing} missing`);
    }
  });
});
