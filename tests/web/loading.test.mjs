// What the page loads: the usual flag at most 40 KB besides the flag file,
// none of it the second module, which comes only when stripes are asked for;
// a country's flag only the one first module it needs.
// A module that cannot be had, or that will not start,
// leaves a plain line in place of the picture, which stays whatever the
// reader does. Of a flag file of 100 MB only the part the program reads is
// taken: the first frame shows as with the usual file, and the browser stops
// fetching it soon after.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { captureFrames, exactView, frameHeight, pageWithLongFlagFile, rowsOf, sampleEachAnimationFrame, withBrowser,
  withPage } from './harness.mjs';

const pageFolder = process.env.FLAG_WEB_PAGE;
const wasm = readFileSync(join(pageFolder, 'flag.wasm'));
const wasmAnswer = body => route => route.fulfill({status: 200, contentType: 'application/wasm', body});
const notFound = route => route.fulfill({status: 404, body: ''});

const brokenModules = [
  {name: 'flag.wasm missing', path: 'flag.wasm', answer: notFound, program: 'flag.wasm'},
  {name: 'flag.wasm cut short', path: 'flag.wasm', answer: wasmAnswer(wasm.subarray(0, wasm.length >> 1)), program: 'flag.wasm'},
  {name: 'flag.wasm not a module', path: 'flag.wasm', answer: wasmAnswer(Buffer.from('<html>moved</html>')), program: 'flag.wasm'},
  {name: 'flag.js missing', path: 'flag.js', answer: notFound, program: 'flag.js'},
  // Mexico's flag, of many colours, asks for the module that shows them.
  {name: 'flag-colours.wasm missing', address: '/?flag=mx', path: 'flag-colours.wasm', answer: notFound, program: 'flag-colours.wasm'},
  {name: 'flag-colours.js missing', address: '/?flag=mx', path: 'flag-colours.js', answer: notFound, program: 'flag-colours.js'},
];

test('a module that cannot be loaded leaves a plain line in place of the picture', async () => {
  await withBrowser(async open => {
    for (const {name, address, path, answer, program} of brokenModules) {
      // The browser and the module's loader report the reason on the console.
      const page = await open(exactView, {address, waitForPicture: false, expectedComplaints: /./,
        beforeNavigation: page => page.route(`**/${path}`, answer)});
      const failedLine = page.locator('#failed');
      await failedLine.waitFor({timeout: 10000});
      const expected = `The flag could not be started: its program, ${program}, is missing or damaged.`;
      assert.equal(await failedLine.textContent(), expected, name);
      await page.keyboard.press('a');
      await page.mouse.click(400, 300);
      assert.deepEqual(await page.evaluate(() => ['screen', 'ended', 'failed'].map(id => document.getElementById(id).hidden)),
        [true, true, false], `${name}: after a key and a click`);
    }
  });
});

test('of a 100 MB flag.bmp only the start is fetched, and the flag waves as with the usual file', async () => {
  const longFile = pageWithLongFlagFile(100 * 1024 * 1024);
  try {
    const everyRow = Array.from({length: frameHeight}, (_, row) => row);
    const frames = captureFrames().map(frame => rowsOf(frame, everyRow));
    let flagFileBytes = 0;
    const countFlagFileBytes = async page => {
      const session = await page.context().newCDPSession(page);
      const flagFileRequests = new Set();
      session.on('Network.requestWillBeSent', event => {
        if (new URL(event.request.url).pathname === '/flag.bmp') flagFileRequests.add(event.requestId);
      });
      session.on('Network.dataReceived', event => {
        if (flagFileRequests.has(event.requestId)) flagFileBytes += event.dataLength;
      });
      await session.send('Network.enable');
    };
    // The page stops reading the file, which ends its request.
    await withPage(exactView, async page => {
      const samples = await sampleEachAnimationFrame(page, 1, everyRow);
      assert.ok(samples.every(sample => frames.includes(sample.rows)), 'a picture that is none of the frames');
      await page.waitForTimeout(500);
      // Chromium's network service reads ahead of the page by its buffer of
      // a few megabytes, no more.
      assert.ok(flagFileBytes < 8 * 1024 * 1024, `${flagFileBytes} bytes of flag.bmp fetched`);
    }, {directory: longFile.folder, beforeNavigation: countFlagFileBytes, expectedComplaints: /failed request: .*\/flag\.bmp$/});
  } finally {
    longFile.remove();
  }
});

// HTML, CSS, JS and WebAssembly as served, uncompressed. The first module as
// built to show a picture's own colours is for such a picture alone, and
// takes the usual one's place.
const budget = 40000;
const secondModule = ['/choosing.js', '/making-worker.js', '/making.js', '/making.wasm'];
const usualModule = ['/flag.js', '/flag.wasm'];
const ownColoursModule = ['/flag-colours.js', '/flag-colours.wasm'];

test('the usual flag fetches at most 40 KB besides flag.bmp, the second module only for stripes, ' +
  'and a country\'s flag only the first module it needs', async () => {
  const fetchedBy = async (open, address) => {
    const sizes = new Map();
    const page = await open(exactView, {address, beforeNavigation: page => page.on('response', async response => {
      const path = new URL(response.url()).pathname;
      if (path !== '/flag.bmp') sizes.set(path, (await response.body()).length);
    })});
    await page.waitForLoadState('networkidle');
    return sizes;
  };
  const missing = (paths, fetched) => paths.filter(path => !fetched.has(path));
  const among = (paths, fetched) => paths.filter(path => fetched.has(path));
  await withBrowser(async open => {
    const usual = await fetchedBy(open, '/');
    const total = [...usual.values()].reduce((sum, bytes) => sum + bytes, 0);
    assert.ok(total <= budget, `${total} bytes: ${[...usual].map(([path, bytes]) => `${path} ${bytes}`).join(', ')}`);
    assert.deepEqual(among(secondModule, usual), [], 'the second module with the usual flag');
    const striped = await fetchedBy(open, '/?stripes=black,red,gold');
    assert.deepEqual(missing(secondModule, striped), [], 'the second module missing for stripes');
    for (const fetched of [usual, striped]) {
      assert.deepEqual(missing(usualModule, fetched), []);
      assert.deepEqual(among(ownColoursModule, fetched), [], 'the module for own colours without a picture of many colours');
    }
    // Brazil's flag has many colours; Germany's is three stripes.
    const manyColours = await fetchedBy(open, '/?flag=br');
    assert.deepEqual(missing(ownColoursModule, manyColours), [], '?flag=br without the module for own colours');
    assert.deepEqual(among(usualModule, manyColours), [], '?flag=br with the usual module as well');
    const threeColours = await fetchedBy(open, '/?flag=de');
    assert.deepEqual(missing(usualModule, threeColours), [], '?flag=de without the usual module');
    assert.deepEqual(among(ownColoursModule, threeColours), [], '?flag=de with the module for own colours');
  });
});
