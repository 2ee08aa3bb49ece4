// "Save GIF" and "Save WebP" download the loop of the flag shown, byte for
// byte what the command line writes for the same flag (`flag
// --output=loop.gif` or `loop.webp`, run here and now, so that the two are
// the same encoder's at any time): the usual flag, stripes and a surround
// from the address. Without the second module it says so, and the flag goes
// on.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { commandLineLoop, exactView, savedLoop, withBrowser } from './harness.mjs';

const flags = [
  {name: 'the usual flag', address: '/', options: []},
  {name: 'stripes', address: '/?stripes=vertical:%230057b7,white,%23ffd700', options: ['--stripes=vertical:#0057b7,white,#ffd700']},
  {name: 'a clear surround', address: '/?background=none', options: ['--background=none']},
  {name: 'stripes on navy', address: '/?stripes=black,red,gold&background=navy',
    options: ['--stripes=black,red,gold', '--background=navy']},
];

test('Save GIF and Save WebP give the command line\'s loops of the flag shown', async () => {
  await withBrowser(async open => {
    for (const {name, address, options} of flags) {
      const page = await open({...exactView, acceptDownloads: true}, {address});
      for (const format of ['gif', 'webp']) {
        const saved = await savedLoop(page, format);
        const expected = commandLineLoop(options, format);
        assert.ok(saved.equals(expected),
          `${name}, ${format}: ${saved.length} bytes, not the command line's ${expected.length}`);
      }
    }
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
