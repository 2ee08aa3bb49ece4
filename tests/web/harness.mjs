// What the page's tests share: the built page served on a loopback port by
// Python's http.server, headless Chromium through playwright-core, the
// picture read back from the canvas, and the capture display's twelve frames
// to compare it with.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { copyFileSync, mkdtempSync, readdirSync, readFileSync, rmSync, symlinkSync, truncateSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import zlib from 'node:zlib';
import { PNG } from 'pngjs';
import { chromium } from 'playwright-core';

export const frameWidth = 320;
export const frameHeight = 200;
// How long a test waits for what must come: a loaded machine may be slow, and
// only a test that fails waits it out.
export const patientMilliseconds = 60000;

// 800 x 600 at two device pixels to the CSS pixel: the picture fills 1600 x
// 1200, where each of its pixels is exactly 5 x 6 and no smoothing is needed.
export const exactView = {viewport: {width: 800, height: 600}, deviceScaleFactor: 2};
const exactScale = {x: 5, y: 6};

function setting(name) {
  const value = process.env[name];
  assert.ok(value, `${name} is not set`);
  return value;
}

// Serves the page, or another folder; the server picks a free port and says
// which.
export async function servePage(directory = setting('FLAG_WEB_PAGE')) {
  const server = spawn('python3', ['-u', '-m', 'http.server', '--bind', '127.0.0.1',
    '--directory', directory, '0'], {stdio: ['ignore', 'pipe', 'ignore']});
  const port = await new Promise((resolve, reject) => {
    let said = '';
    server.stdout.on('data', data => {
      said += data;
      const match = /port (\d+)/.exec(said);
      if (match) resolve(match[1]);
    });
    server.on('exit', status => reject(new Error(`http.server ended with ${status}`)));
  });
  return {origin: `http://127.0.0.1:${port}`, stop: () => server.kill()};
}

// A copy of the page whose flag.bmp is the usual file followed by zeros to
// `bytes` (a sparse file), for servePage; `remove` deletes it.
export function pageWithLongFlagFile(bytes) {
  const page = setting('FLAG_WEB_PAGE');
  const folder = mkdtempSync(join(tmpdir(), 'flag-page-'));
  for (const file of readdirSync(page)) {
    if (file !== 'flag.bmp') symlinkSync(join(page, file), join(folder, file));
  }
  copyFileSync(join(page, 'flag.bmp'), join(folder, 'flag.bmp'));
  truncateSync(join(folder, 'flag.bmp'), bytes);
  return {folder, remove: () => rmSync(folder, {recursive: true, force: true})};
}

export function launchChromium() {
  return chromium.launch({executablePath: setting('FLAG_CHROMIUM')});
}

// A page of the served site, watched: every console message and failed or
// foreign request is kept for `assertQuiet`. Without the flag file, the
// server answers 404 for it, which the browser reports as it always does;
// complaints that match `expectedComplaints` are the test's own doing.
// Options:
//   address             what follows the origin, '/' unless told
//   flagFileMissing     the flag file answered with 404
//   initScript          a function and its argument, run before the page's own scripts
//   beforeNavigation    called with the page before it is opened
//   expectedComplaints  a regular expression
async function openPage(browser, origin, contextOptions, {address = '/', flagFileMissing = false, initScript = null,
  beforeNavigation = null, expectedComplaints = null}) {
  const context = await browser.newContext(contextOptions);
  if (flagFileMissing) await context.route('**/flag.bmp', route => route.fulfill({status: 404, body: ''}));
  const page = await context.newPage();
  const complaints = [];
  page.on('console', message => {
    if (['error', 'warning'].includes(message.type())) complaints.push(`console ${message.type()}: ${message.text()}`);
  });
  page.on('pageerror', error => complaints.push(`page error: ${error.message}`));
  page.on('request', request => {
    if (new URL(request.url()).origin !== origin) complaints.push(`request to ${request.url()}`);
  });
  // The page stops reading flag.bmp once it has the part the program reads,
  // which a server that ignores the range it asked for sees as an abort.
  page.on('requestfailed', request => {
    const stoppedReading = request.url().endsWith('/flag.bmp') && request.failure()?.errorText === 'net::ERR_ABORTED';
    if (!stoppedReading) complaints.push(`failed request: ${request.url()}`);
  });
  page.on('response', response => {
    if (response.status() >= 400) complaints.push(`${response.status()} for ${response.url()}`);
  });
  const expected = complaint => (flagFileMissing && /flag\.bmp|status of 404/.test(complaint)) ||
    expectedComplaints?.test(complaint);
  page.assertQuiet = () => assert.deepEqual(complaints.filter(complaint => !expected(complaint)), []);
  // Reads the page's canvas through a copy, so that the readings, frequent as
  // they are, are not the page's concern.
  await page.addInitScript(() => {
    const copy = document.createElement('canvas');
    const copyContext = copy.getContext('2d', {willReadFrequently: true});
    window.readScreen = (x, y, width, height) => {
      const screen = document.getElementById('screen');
      copy.width = width;
      copy.height = height;
      copyContext.drawImage(screen, x, y, width, height, 0, 0, width, height);
      return copyContext.getImageData(0, 0, width, height).data;
    };
  });
  if (initScript) await page.addInitScript(...initScript);
  if (beforeNavigation) await beforeNavigation(page);
  await page.goto(`${origin}${address}`);
  return page;
}

// Serves the page (or `directory`) and starts a fresh Chromium for `body`,
// which opens pages with `open(contextOptions, options)`, as openPage takes
// them, each shown once its first frame is on the canvas (unless
// `options.waitForPicture` is false). By the end no page may have said or
// asked anything amiss.
export async function withBrowser(body, directory = undefined) {
  const server = await servePage(directory);
  try {
    const browser = await launchChromium();
    try {
      const pages = [];
      await body(async (contextOptions, options = {}) => {
        const page = await openPage(browser, server.origin, contextOptions, options);
        pages.push(page);
        if (options.waitForPicture !== false) await waitForPicture(page);
        return page;
      });
      for (const page of pages) page.assertQuiet();
    } finally {
      await browser.close();
    }
  } finally {
    server.stop();
  }
}

// One page, as withBrowser opens it, handed to `body` once the flag shows.
export async function withPage(contextOptions, body, options = {}) {
  await withBrowser(async open => body(await open(contextOptions, options)), options.directory);
}

// The picture on the canvas now, every row, base64 RGB.
export const shownNow = async page =>
  (await sampleEachAnimationFrame(page, 0, Array.from({length: frameHeight}, (_, row) => row)))[0].rows;

// What the page shows once it has settled on a picture other than `unlike`.
export async function settled(page, unlike = null) {
  let shown = null;
  for (const deadline = Date.now() + patientMilliseconds; Date.now() < deadline;) {
    const now = await shownNow(page);
    if (now === shown && now !== unlike) return now;
    shown = now;
    await page.waitForTimeout(100);
  }
  return shown;
}

// 200 x 120, a point a pixel: red across, green down, blue in a checker.
export function manyColouredPng() {
  const png = new PNG({width: 200, height: 120});
  for (let y = 0; y < 120; y++) {
    for (let x = 0; x < 200; x++) {
      png.data.set([Math.floor(x * 255 / 199), Math.floor(y * 255 / 119), (Math.floor(x / 8) + Math.floor(y / 8)) % 2 ? 200 : 40, 255],
        (y * 200 + x) * 4);
    }
  }
  return PNG.sync.write(png);
}

// The capture display's frames 1 to 12, each as RGB bytes through its palette.
export function captureFrames() {
  const frames = [];
  for (let number = 1; number <= 12; number++) {
    const file = join(setting('FLAG_WEB_FRAMES'), `frame-${String(number).padStart(4, '0')}.png`);
    const image = PNG.sync.read(readFileSync(file));
    assert.equal(image.width, frameWidth);
    assert.equal(image.height, frameHeight);
    const rgb = Buffer.alloc(frameWidth * frameHeight * 3);
    for (let i = 0; i < frameWidth * frameHeight; i++) image.data.copy(rgb, i * 3, i * 4, i * 4 + 3);
    frames.push(rgb);
  }
  return frames;
}

// Whether the canvas changes over a few refreshes, and whether it is all black,
// once a key just typed has had the next refresh to be acted on.
export async function screenState(page) {
  return page.evaluate(async () => {
    for (let i = 0; i < 3; i++) await new Promise(resolve => requestAnimationFrame(resolve));
    const screen = document.getElementById('screen');
    const fingerprint = () => {
      const pixels = readScreen(0, 0, screen.width, screen.height);
      let sum = 0;
      let lit = false;
      for (let i = 0; i < pixels.length; i += 4) {
        sum = (sum * 31 + pixels[i] + pixels[i + 1] * 7 + pixels[i + 2] * 13) % 1000000007;
        lit ||= pixels[i] + pixels[i + 1] + pixels[i + 2] > 0;
      }
      return {sum, lit};
    };
    const samples = [];
    for (let i = 0; i < 4; i++) {
      samples.push(fingerprint());
      await new Promise(resolve => setTimeout(resolve, 70));
    }
    return {
      changing: new Set(samples.map(sample => sample.sum)).size > 1,
      black: samples.every(sample => !sample.lit),
      endedLineShown: !document.getElementById('ended').hidden,
    };
  });
}

export const running = {changing: true, black: false, endedLineShown: false};
export const ended = {changing: false, black: true, endedLineShown: true};

// Until the first frame is on the canvas.
async function waitForPicture(page) {
  await page.waitForFunction(() => {
    const screen = document.getElementById('screen');
    const pixels = readScreen(0, screen.height >> 1, screen.width, 1);
    return pixels.some((value, i) => i % 4 !== 3 && value > 0);
  });
}

// On each of the browser's animation frames for `seconds`, the picture pixels
// of rows `rows` (at the exact scale) as base64 RGB, with the frame's time.
export async function sampleEachAnimationFrame(page, seconds, rows) {
  return page.evaluate(({seconds, rows, width, scale}) => new Promise(resolve => {
    const screen = document.getElementById('screen');
    const samples = [];
    let start = null;
    const sample = now => {
      start ??= now;
      let bytes = '';
      for (const row of rows) {
        const pixels = readScreen(0, row * scale.y + (scale.y >> 1), screen.width, 1);
        for (let x = 0; x < width; x++) {
          const at = (x * scale.x + (scale.x >> 1)) * 4;
          bytes += String.fromCharCode(pixels[at], pixels[at + 1], pixels[at + 2]);
        }
      }
      samples.push({time: now, rows: btoa(bytes)});
      if (now - start < seconds * 1000) requestAnimationFrame(sample);
      else resolve(samples);
    };
    requestAnimationFrame(sample);
  }), {seconds, rows, width: frameWidth, scale: exactScale});
}

// The same rows of a whole picture, encoded as the sampler encodes them.
export function rowsOf(picture, rows) {
  return Buffer.concat(rows.map(row => picture.subarray(row * frameWidth * 3, (row + 1) * frameWidth * 3)))
    .toString('base64');
}

// Animation frames as a screen of `hertz` has them: each of the browser's
// frames stands for one, with that screen's times. For `initScript`.
export function refreshAt(hertz) {
  const requestFrame = window.requestAnimationFrame.bind(window);
  let now = 0;
  let waiting = [];
  window.requestAnimationFrame = callback => {
    waiting.push(callback);
    if (waiting.length === 1) {
      requestFrame(() => {
        const due = waiting;
        waiting = [];
        now += 1000 / hertz;
        for (const run of due) run(now);
      });
    }
    return waiting.length;
  };
}

// The PNG chunks' CRC-32, as the format defines it: the bits from the
// lowest, by the polynomial 0xEDB88320.
const crcTable = Array.from({length: 256}, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
const crc32 = bytes => (bytes.reduce((c, byte) => crcTable[(c ^ byte) & 0xFF] ^ (c >>> 8), 0xFFFFFFFF) ^ 0xFFFFFFFF) >>> 0;

// A PNG of one bit a pixel, its left half in one RGB colour and its right
// half in another, written by hand so that a picture of any size is a few
// kilobytes: its header alone says how large it is.
export function halvesPng(width, height, left, right) {
  const chunk = (type, data) => {
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const typed = Buffer.concat([Buffer.from(type), data]);
    const check = Buffer.alloc(4);
    check.writeUInt32BE(crc32(typed));
    return Buffer.concat([length, typed, check]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 1;
  header[9] = 3;
  const rowBytes = 1 + Math.ceil(width / 8);
  const row = Buffer.alloc(rowBytes);
  for (let x = width >> 1; x < width; x++) row[1 + (x >> 3)] |= 0x80 >> (x & 7);
  const rows = Buffer.alloc(rowBytes * height);
  for (let y = 0; y < height; y++) row.copy(rows, y * rowBytes);
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', header),
    chunk('PLTE', Buffer.from([...left, ...right])), chunk('IDAT', zlib.deflateSync(rows)), chunk('IEND', Buffer.alloc(0))]);
}

// A file dropped on the page's picture.
export async function drop(page, name, bytes, type = 'image/png') {
  const dataTransfer = await page.evaluateHandle(([name, contents, type]) => {
    const transfer = new DataTransfer();
    const bytes = Uint8Array.from(atob(contents), character => character.charCodeAt(0));
    transfer.items.add(new File([bytes], name, {type}));
    return transfer;
  }, [name, bytes.toString('base64'), type]);
  await page.dispatchEvent('#screen', 'drop', {dataTransfer});
}

// For `initScript`: counts in window.framesShown each picture the page puts
// on its canvas, and keeps in window.framesShownByBlob that count as it was
// when the page made a URL for a blob of each type (a download's, or a
// picture's to decode).
export function countFramesShown() {
  window.framesShown = 0;
  window.framesShownByBlob = {};
  const putImageData = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function(...data) {
    window.framesShown++;
    return putImageData.apply(this, data);
  };
  const createObjectURL = URL.createObjectURL;
  URL.createObjectURL = blob => {
    window.framesShownByBlob[blob.type] = window.framesShown;
    return createObjectURL(blob);
  };
}

// The loop the command line writes with `options`, as loop.gif or loop.webp
// (`format`), of the picture of a PNG's bytes where there is one.
export function commandLineLoop(options, format, picture = null) {
  const folder = mkdtempSync(join(tmpdir(), 'flag-loop-'));
  try {
    const output = join(folder, `loop.${format}`);
    if (picture) {
      writeFileSync(join(folder, 'picture.png'), picture);
      options = [...options, join(folder, 'picture.png')];
    }
    execFileSync(setting('FLAG_PROGRAM'), [...options, `--output=${output}`], {stdio: ['ignore', 'ignore', 'inherit']});
    return readFileSync(output);
  } finally {
    rmSync(folder, {recursive: true, force: true});
  }
}

// The bytes of a download of loop.gif or loop.webp (`format`).
export async function loopOf(download, format) {
  const saved = await download;
  assert.equal(saved.suggestedFilename(), `loop.${format}`);
  const chunks = [];
  for await (const chunk of await saved.createReadStream()) chunks.push(chunk);
  return Buffer.concat(chunks);
}

// The loop the page downloads by "Save GIF" or "Save WebP".
export async function savedLoop(page, format) {
  const download = page.waitForEvent('download');
  await page.getByRole('button', {name: `Save ${format === 'gif' ? 'GIF' : 'WebP'}`}).click();
  return loopOf(download, format);
}
