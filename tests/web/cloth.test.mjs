// The flag of the reader's choice: ?stripes= in the address, a picture dropped
// on the page, or one chosen from the ended screen, waves as the independent
// model waves its cloth, worked out by hand (expected_frames.cpp), and a
// picture in its own shape or stretched as the command line fits it. A value or
// a picture that cannot be used gets a plain line, and the flag goes on as it
// was.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { PNG } from 'pngjs';
import { captureFrames, commandLineLoop, countFramesShown, drop, exactView, frameHeight, frameWidth, halvesPng,
  patientMilliseconds, rowsOf, sampleEachAnimationFrame, shownNow, withBrowser, withPage } from './harness.mjs';

const everyRow = Array.from({length: frameHeight}, (_, row) => row);
const frameBytes = frameWidth * frameHeight * 4;
const still = {...exactView, reducedMotion: 'reduce'};

// The model's twelve frames of a flag, RGBA, alpha 0 where the background shows.
function expectedFrames(name) {
  const frames = readFileSync(join(process.env.FLAG_WEB_EXPECTED, `${name}.rgba`));
  return Array.from({length: 12}, (_, i) => frames.subarray(i * frameBytes, (i + 1) * frameBytes));
}

// Where a shown picture (base64 RGB, as the sampler gives it) differs from an
// expected frame: its pixels exact, and the background one grey throughout.
function differences(shown, expected) {
  const rgb = Buffer.from(shown, 'base64');
  const found = [];
  let background = null;
  for (let i = 0; i < frameWidth * frameHeight && found.length < 3; i++) {
    const colour = [...rgb.subarray(i * 3, i * 3 + 3)];
    const where = `(${i % frameWidth}, ${Math.floor(i / frameWidth)})`;
    if (expected[i * 4 + 3] === 0) {
      background ??= colour;
      const grey = colour[0] === colour[1] && colour[1] === colour[2];
      if (!grey || colour.some((level, c) => level !== background[c])) found.push(`background ${colour} at ${where}`);
    } else if (colour.some((level, c) => level !== expected[i * 4 + c])) {
      found.push(`${colour} at ${where}, not ${[...expected.subarray(i * 4, i * 4 + 3)]}`);
    }
  }
  return found;
}

// Until the still flag shows the frame.
async function assertShows(page, expected, what) {
  let found = [];
  for (const deadline = Date.now() + patientMilliseconds; Date.now() < deadline;) {
    found = differences(await shownNow(page), expected);
    if (found.length === 0) return;
    await page.waitForTimeout(100);
  }
  assert.deepEqual(found, [], what);
}

function pngOf(width, height, colourAt) {
  const png = new PNG({width, height});
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) png.data.set(colourAt(x, y), (y * width + x) * 4);
  }
  return PNG.sync.write(png);
}

const red = [255, 0, 0, 255];
const white = [255, 255, 255, 255];
const blue = [0, 0, 255, 255];
const clear = [0, 0, 0, 0];
// Red, white / blue, transparent, by quarters.
const quarters = pngOf(400, 240, (x, y) => (y < 120 ? (x < 200 ? red : white) : (x < 200 ? blue : clear)));

const stripes = [
  {address: '/?stripes=vertical:%23ff0000,%23ffff00,%2300ff00,%230000ff', flag: 'vertical-four'},
  {address: '/?stripes=white,black', flag: 'white-black'},
];

test('?stripes= in the address shows the stripes\' first frame', async () => {
  await withBrowser(async open => {
    for (const {address, flag} of stripes) await assertShows(await open(still, {address}), expectedFrames(flag)[0], address);
  });
});

test('a picture dropped on the waving flag waves in its place', async () => {
  const frames = expectedFrames('quarters');
  await withPage(exactView, async page => {
    await drop(page, 'quarters.png', quarters);
    for (const deadline = Date.now() + patientMilliseconds; ;) {
      const shown = await shownNow(page);
      if (frames.some(frame => differences(shown, frame).length === 0)) break;
      assert.ok(Date.now() < deadline, 'the picture never showed');
      await page.waitForTimeout(100);
    }
    const seen = new Set();
    for (const sample of (await sampleEachAnimationFrame(page, 1, everyRow))) {
      const frame = frames.findIndex(expected => differences(sample.rows, expected).length === 0);
      assert.ok(frame >= 0, `a picture that is none of the frames: ${differences(sample.rows, frames[0])}`);
      seen.add(frame);
    }
    assert.ok(seen.size >= 10, `only frames ${[...seen]}`);
  });
});

test('a picture chosen from the ended screen takes the place of the stripes', async () => {
  await withPage(still, async page => {
    await page.keyboard.press('a');
    const chooser = page.waitForEvent('filechooser');
    await page.getByRole('button', {name: 'Choose a picture to wave'}).click();
    await (await chooser).setFiles({name: 'quarters.png', mimeType: 'image/png', buffer: quarters});
    await assertShows(page, expectedFrames('quarters')[0], 'the chosen picture');
  }, {address: '/?stripes=white,black'});
});

// The first frame `flag --frames=1 --output=loop.png` writes of a picture,
// RGBA, every pixel opaque, so that the page must show each one exactly.
const commandLineFrame = (options, picture) => PNG.sync.read(commandLineLoop(['--frames=1', ...options], 'png', picture)).data;

// Red and blue halves, 2:1: in its own shape it is 200 x 100 points, with
// rows of the cloth left out above and below; stretched, all 200 x 120.
const twoToOne = halvesPng(400, 200, [255, 0, 0], [0, 0, 255]);

test('a 2:1 picture waves in its own shape, or stretched with ?fit=stretch or the maker\'s fit, as flag --fit= waves it', async () => {
  const own = commandLineFrame(['--fit=own'], twoToOne);
  const stretched = commandLineFrame(['--fit=stretch'], twoToOne);
  assert.ok(!own.equals(stretched), 'the command line\'s two fits are one frame');
  await withBrowser(async open => {
    for (const {address, expected} of [{address: '/', expected: own}, {address: '/?fit=stretch', expected: stretched}]) {
      const page = await open(still, {address});
      await drop(page, 'two-to-one.png', twoToOne);
      await assertShows(page, expected, `dropped on ${address}`);
    }
    // The picture chosen last is fitted again as the control asks.
    const page = await open(still, {address: '/'});
    await drop(page, 'two-to-one.png', twoToOne);
    await assertShows(page, own, 'dropped before the maker is opened');
    await page.getByRole('button', {name: 'Make a flag'}).click();
    await page.getByRole('combobox', {name: 'A picture\'s fit'}).selectOption('stretch');
    await page.waitForURL(/\?fit=stretch$/);
    await assertShows(page, stretched, 'stretched by the maker');
  });
});

// An SVG drawing HTML through foreignObject, which the browser shows but
// keeps from the page's reading.
const htmlInSvg = Buffer.from('<svg xmlns="http://www.w3.org/2000/svg" width="40" height="30">' +
  '<foreignObject width="40" height="30"><div xmlns="http://www.w3.org/1999/xhtml" ' +
  'style="width:40px;height:30px;background:red"></div></foreignObject></svg>');

const unusable = [
  {name: 'notes.png', bytes: Buffer.from('not a picture\n'), says: /^notes\.png: not a picture this browser can read;/},
  {name: 'huge.png', bytes: halvesPng(8000, 8000, [0, 0, 0], [0, 0, 0]),
    says: /^huge\.png: 8000 x 8000 pixels, more than the 50 million a picture may have;/},
  {name: 'clear.png', bytes: pngOf(4, 4, () => clear), says: /^clear\.png: .+;/},
  {name: 'html.svg', bytes: htmlInSvg, type: 'image/svg+xml',
    says: /^html\.svg: a picture whose pixels this browser keeps from the page;/},
];

test('a picture that cannot be used is said so, and the flag chosen before goes on', async () => {
  const whiteBlack = expectedFrames('white-black')[0];
  await withPage(still, async page => {
    await assertShows(page, whiteBlack, 'the stripes');
    for (const {name, bytes, type, says} of unusable) {
      await drop(page, name, bytes, type);
      const notice = page.locator('#notice');
      await notice.waitFor();
      const line = await notice.textContent();
      assert.match(line, says);
      assert.match(line, / the flag goes on as it was\.$/);
      assert.deepEqual(differences(await shownNow(page), whiteBlack), [], `after ${name}`);
    }
  }, {address: '/?stripes=white,black'});
});

// Decoded and made into the cloth beside the page, a picture of 49 million
// pixels takes the module many of the flag's frames, and the flag waves on
// meanwhile; made in the page, it held them all.
test('the flag waves on while a picture of 7000 x 7000 is made into its place', async () => {
  await withPage(exactView, async page => {
    const before = await page.evaluate(() => window.framesShown);
    await drop(page, 'large.png', halvesPng(7000, 7000, [0, 255, 0], [255, 255, 0]));
    await page.waitForFunction(() => {
      const screen = document.getElementById('screen');
      const row = readScreen(0, screen.height >> 1, screen.width, 1);
      for (let i = 0; i < row.length; i += 4) if (row[i + 1] > 200 && row[i] < 60) return true;
      return false;
    }, null, {timeout: 60000});
    const shown = await page.evaluate(() => window.framesShown) - before;
    assert.ok(shown >= 20, `${shown} frames shown while the picture was made into the flag`);
  }, {initScript: [countFramesShown]});
});

test('stripes that cannot be made are said so, and the usual flag waves', async () => {
  const firstFrame = rowsOf(captureFrames()[0], everyRow);
  await withPage(still, async page => {
    assert.match(await page.locator('#notice').textContent(),
      /^stripes=red,nocolour: .+; the flag goes on as it was\.$/);
    assert.equal(await shownNow(page), firstFrame);
  }, {address: '/?stripes=red,nocolour'});
});
