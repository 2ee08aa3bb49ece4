// The page's budgets, measured in headless Chromium: what it transfers, the
// time from navigation to the first frame on the canvas, and the main
// thread's time per frame, from the start of the animation frame that shows
// a picture to the page's request for the next one (drawing the next picture
// included); and the first frame again with a flag.bmp of 100 MB, of which
// the page reads only its start; the bytes fetched for a country's flag of
// many colours and for a picture of many colours dropped on the page; and the
// frames shown while a picture of 7000 x 7000 is made into the flag and while
// "Save GIF", pressed 20 times, records the loop. Optionally writes a
// screenshot of the running page.
//   node measure.mjs [SCREENSHOT.png]
import { writeFileSync } from 'node:fs';
import { countFramesShown, drop, halvesPng, launchChromium, manyColouredPng, pageWithLongFlagFile, servePage } from './harness.mjs';

const navigations = 10;
const frameSeconds = 3;

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[sorted.length >> 1];
}

function percentile(values, fraction) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * fraction))];
}

// A response's body as served; where the page stopped reading it (flag.bmp,
// from a server that sends it whole), the length the server gave.
async function bytesOf(response) {
  const body = await response.body().catch(() => null);
  return body ? body.length : Number(await response.headerValue('content-length'));
}

// Installed before the page's own scripts run.
function watchFrames() {
  window.firstFrameAt = null;
  const putImageData = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function(...data) {
    window.firstFrameAt ??= performance.now();
    return putImageData.apply(this, data);
  };
  window.frameTimes = [];
  let frameStart = null;
  const requestAnimationFrame = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = callback => {
    if (frameStart !== null) window.frameTimes.push(performance.now() - frameStart);
    frameStart = null;
    return requestAnimationFrame(now => {
      frameStart = performance.now();
      callback(now);
    });
  };
}

// Navigations to the site's page, each in a fresh context: the times from
// navigation to the first frame; `atTheEnd` is given the last page.
async function firstFrameTimes(browser, origin, atTheEnd = null) {
  const times = [];
  for (let run = 0; run < navigations; run++) {
    const context = await browser.newContext({viewport: {width: 800, height: 600}});
    const page = await context.newPage();
    await page.addInitScript(watchFrames);
    const sizes = {};
    page.on('response', async response => {
      sizes[new URL(response.url()).pathname] = await bytesOf(response);
    });
    await page.goto(`${origin}/`);
    await page.waitForFunction(() => window.firstFrameAt !== null);
    times.push(await page.evaluate(() => window.firstFrameAt));
    if (atTheEnd && run === navigations - 1) await atTheEnd(page, sizes);
    await context.close();
  }
  return times;
}

// The bytes a page fetches, uncompressed, by path, once the network is idle
// after `then`.
async function fetchedBy(browser, origin, address, then = async () => {}) {
  const context = await browser.newContext({viewport: {width: 800, height: 600}});
  const page = await context.newPage();
  const sizes = {};
  page.on('response', async response => {
    if (response.url().startsWith('blob:')) return;
    sizes[new URL(response.url()).pathname] = await bytesOf(response);
  });
  await page.goto(`${origin}${address}`);
  await page.waitForLoadState('networkidle');
  await then(page);
  await page.waitForLoadState('networkidle');
  await page.waitForTimeout(500);
  await context.close();
  return sizes;
}

function reportFetched(what, sizes) {
  const total = Object.values(sizes).reduce((sum, bytes) => sum + (bytes ?? 0), 0);
  console.log(`${what}: ${total} bytes, ${Object.entries(sizes).map(([path, bytes]) => `${path} ${bytes}`).join(', ')}`);
}

// Frames shown from the start of `operation` to what it waits for.
async function framesDuring(browser, origin, operation) {
  const context = await browser.newContext({viewport: {width: 800, height: 600}, acceptDownloads: true});
  const page = await context.newPage();
  await page.addInitScript(countFramesShown);
  await page.goto(`${origin}/`);
  await page.waitForFunction(() => window.framesShown > 0);
  const before = await page.evaluate(() => window.framesShown);
  const more = await operation(page);
  const shown = await page.evaluate(() => window.framesShown) - before;
  await context.close();
  return {shown, ...more};
}

// Until the flag shows green, as the big picture's left half is.
const greenShows = page => page.waitForFunction(() => {
  const screen = document.getElementById('screen');
  const pixels = readScreenRow(screen.height >> 1);
  for (let i = 0; i < pixels.length; i += 4) if (pixels[i + 1] > 200 && pixels[i] < 60) return true;
  return false;
}, null, {timeout: 60000});

const server = await servePage();
const longFile = pageWithLongFlagFile(100 * 1024 * 1024);
const longFileServer = await servePage(longFile.folder);
const browser = await launchChromium();
try {
  let transfer = null;
  let frameTimes = null;
  const firstFrames = await firstFrameTimes(browser, server.origin, async (page, sizes) => {
    await page.evaluate(() => { window.frameTimes = []; });
    await page.waitForTimeout(frameSeconds * 1000);
    frameTimes = await page.evaluate(() => window.frameTimes);
    transfer = sizes;
    if (process.argv[2]) writeFileSync(process.argv[2], await page.screenshot());
  });
  const longFileFirstFrames = await firstFrameTimes(browser, longFileServer.origin);
  const usualFetched = await fetchedBy(browser, server.origin, '/');
  const countryFetched = await fetchedBy(browser, server.origin, '/?flag=br');
  const picture = manyColouredPng();
  const droppedFetched = await fetchedBy(browser, server.origin, '/', page => drop(page, 'many.png', picture));
  const bigPicture = halvesPng(7000, 7000, [0, 255, 0], [255, 255, 0]);
  const whileDropped = await framesDuring(browser, server.origin, async page => {
    await page.evaluate(() => {
      const copy = document.createElement('canvas');
      const context = copy.getContext('2d', {willReadFrequently: true});
      window.readScreenRow = y => {
        const screen = document.getElementById('screen');
        copy.width = screen.width;
        copy.height = 1;
        context.drawImage(screen, 0, y, screen.width, 1, 0, 0, screen.width, 1);
        return context.getImageData(0, 0, screen.width, 1).data;
      };
    });
    await drop(page, 'big.png', bigPicture);
    await greenShows(page);
    return {};
  });
  const whileSaved = await framesDuring(browser, server.origin, async page => {
    const button = page.getByRole('button', {name: 'Save GIF'});
    const warmed = page.waitForEvent('download', {timeout: 60000});
    await button.click();
    await warmed;
    let downloads = 0;
    page.on('download', () => downloads++);
    const saved = page.waitForEvent('download', {timeout: 60000});
    const start = await page.evaluate(() => {
      for (let press = 0; press < 20; press++) document.getElementById('gif').click();
      return window.framesShown;
    });
    await saved;
    const shownByOne = await page.evaluate(() => window.framesShownByBlob['image/gif']) - start;
    await page.waitForTimeout(3000);
    return {downloads, shownByOne};
  });
  const page = ['/', '/page.js', '/flag.js', '/flag.wasm'];
  const pageBytes = page.reduce((sum, path) => sum + transfer[path], 0);
  console.log('transfer, uncompressed:');
  for (const [path, bytes] of Object.entries(transfer)) console.log(`  ${path.padEnd(16)} ${bytes} bytes`);
  console.log(`  page (HTML with its CSS + JS + WASM): ${pageBytes} bytes = ${(pageBytes / 1024).toFixed(1)} KiB`);
  console.log(`navigation to first frame, ${navigations} navigations: median ${median(firstFrames).toFixed(1)} ms, ` +
    `slowest ${Math.max(...firstFrames).toFixed(1)} ms`);
  console.log(`the same with a flag.bmp of 100 MB: median ${median(longFileFirstFrames).toFixed(1)} ms, ` +
    `slowest ${Math.max(...longFileFirstFrames).toFixed(1)} ms`);
  reportFetched('the usual flag fetches', usualFetched);
  reportFetched('?flag=br fetches', countryFetched);
  reportFetched('a picture of many colours dropped on the usual flag fetches', droppedFetched);
  console.log(`frames shown while a 7000 x 7000 PNG dropped becomes the flag: ${whileDropped.shown}`);
  console.log(`Save GIF pressed 20 times at once, its program fetched before: ${whileSaved.downloads} downloads ` +
    `in the next 3 s, ${whileSaved.shownByOne} frames shown until the first loop was made`);
  console.log(`main thread per frame, ${frameTimes.length} frames: median ${median(frameTimes).toFixed(3)} ms, ` +
    `mean ${(frameTimes.reduce((sum, time) => sum + time, 0) / frameTimes.length).toFixed(3)} ms, ` +
    `95th percentile ${percentile(frameTimes, 0.95).toFixed(3)} ms`);
} finally {
  await browser.close();
  server.stop();
  longFileServer.stop();
  longFile.remove();
}
