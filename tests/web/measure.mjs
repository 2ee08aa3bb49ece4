// The page's budgets, measured in headless Chromium: what it transfers, the
// time from navigation to the first frame on the canvas, and the main
// thread's time per frame, from the start of the animation frame that shows
// a picture to the page's request for the next one (drawing the next picture
// included); and the first frame again with a flag.bmp of 100 MB, of which
// the page reads only its start. Optionally writes a screenshot of the
// running page.
//   node measure.mjs [SCREENSHOT.png]
import { writeFileSync } from 'node:fs';
import { launchChromium, pageWithLongFlagFile, servePage } from './harness.mjs';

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
      sizes[new URL(response.url()).pathname] = (await response.body().catch(() => null))?.length;
    });
    await page.goto(`${origin}/`);
    await page.waitForFunction(() => window.firstFrameAt !== null);
    times.push(await page.evaluate(() => window.firstFrameAt));
    if (atTheEnd && run === navigations - 1) await atTheEnd(page, sizes);
    await context.close();
  }
  return times;
}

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

  const page = ['/', '/page.js', '/flag.js', '/flag.wasm'];
  const pageBytes = page.reduce((sum, path) => sum + transfer[path], 0);
  console.log('transfer, uncompressed:');
  for (const [path, bytes] of Object.entries(transfer)) console.log(`  ${path.padEnd(16)} ${bytes} bytes`);
  console.log(`  page (HTML with its CSS + JS + WASM): ${pageBytes} bytes = ${(pageBytes / 1024).toFixed(1)} KiB`);
  console.log(`navigation to first frame, ${navigations} navigations: median ${median(firstFrames).toFixed(1)} ms, ` +
    `slowest ${Math.max(...firstFrames).toFixed(1)} ms`);
  console.log(`the same with a flag.bmp of 100 MB: median ${median(longFileFirstFrames).toFixed(1)} ms, ` +
    `slowest ${Math.max(...longFileFirstFrames).toFixed(1)} ms`);
  console.log(`main thread per frame, ${frameTimes.length} frames: median ${median(frameTimes).toFixed(3)} ms, ` +
    `mean ${(frameTimes.reduce((sum, time) => sum + time, 0) / frameTimes.length).toFixed(3)} ms, ` +
    `95th percentile ${percentile(frameTimes, 0.95).toFixed(3)} ms`);
} finally {
  await browser.close();
  server.stop();
  longFileServer.stop();
  longFile.remove();
}
