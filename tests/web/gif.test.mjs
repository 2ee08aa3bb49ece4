// "Save GIF" downloads the loop of the flag shown, byte for byte what the
// command line writes for the same flag (`flag --output=loop.gif`, run here
// and now, so that the two are the same encoder's at any time): the usual
// flag, stripes from the address, a country's flag of four colours or fewer
// and of more, and a dropped picture of many colours, whose frames each have
// a palette of their own. Without the second module it says so, and the flag
// goes on.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { dropPicture, exactView, manyColouredPng, settled, withBrowser } from './harness.mjs';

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

async function savedGif(page) {
  const download = page.waitForEvent('download');
  await page.getByRole('button', {name: 'Save GIF'}).click();
  const saved = await download;
  assert.equal(saved.suggestedFilename(), 'loop.gif');
  const chunks = [];
  for await (const chunk of await saved.createReadStream()) chunks.push(chunk);
  return Buffer.concat(chunks);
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
        await dropPicture(page, 'picture.png', dropped);
        await settled(page, usual);
      }
      const saved = await savedGif(page);
      const expected = commandLineGif(options, dropped ?? (picture && await picture(page)));
      assert.ok(saved.equals(expected), `${name}: ${saved.length} bytes, not the command line's ${expected.length}`);
    }
  });
});

test('without its program, Save GIF says so and the flag goes on', async () => {
  await withBrowser(async open => {
    // The browser and the module's loader report the reason on the console.
    const page = await open(exactView, {expectedComplaints: /./,
      beforeNavigation: page => page.route('**/making.wasm', route => route.fulfill({status: 404, body: ''}))});
    await page.getByRole('button', {name: 'Save GIF'}).click();
    const notice = page.locator('#notice');
    await notice.waitFor();
    assert.equal(await notice.textContent(), 'loop.gif: the page\'s program for it, making.wasm, is missing or damaged.');
    assert.equal(await page.evaluate(() => document.getElementById('ended').hidden), true);
  });
});
