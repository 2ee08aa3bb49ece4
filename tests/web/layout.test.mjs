// The picture in its 4:3 shape, centred, as large as the window allows and
// black around it, its canvas the smallest whole multiple of 320 x 200 that
// covers it in device pixels; laid out again when the window turns. The
// places are worked out by hand, in device pixels, for each window. On a
// phone nothing moves from the first paint on, and that paint is held back by
// no style sheet of its own file.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { PNG } from 'pngjs';
import { withPage } from './harness.mjs';

// Chromium places boxes in 64ths of a CSS pixel.
const layoutUnit = 1 / 64;

async function assertLaidOut(page, ratio, expected) {
  const placed = await page.evaluate(() => {
    const screen = document.getElementById('screen');
    const box = screen.getBoundingClientRect();
    return {left: box.left, top: box.top, width: box.width, height: box.height,
      pixelWidth: screen.width, pixelHeight: screen.height};
  });
  for (const side of ['left', 'top', 'width', 'height']) {
    const cssPixels = expected[side] / ratio;
    assert.ok(Math.abs(placed[side] - cssPixels) <= layoutUnit, `${side}: ${placed[side]}, not ${cssPixels}`);
  }
  assert.equal(placed.pixelWidth, expected.pixelWidth);
  assert.equal(placed.pixelHeight, expected.pixelHeight);

  const shot = PNG.sync.read(await page.screenshot());
  const inside = (x, y) => x >= expected.left && x < expected.left + expected.width &&
    y >= expected.top && y < expected.top + expected.height;
  let litOutside = 0;
  let litInside = 0;
  for (let y = 0; y < shot.height; y++) {
    for (let x = 0; x < shot.width; x++) {
      const at = (y * shot.width + x) * 4;
      if (shot.data[at] + shot.data[at + 1] + shot.data[at + 2] === 0) continue;
      if (inside(x, y)) litInside++;
      else litOutside++;
    }
  }
  assert.equal(litOutside, 0, 'pixels lit outside the picture');
  assert.ok(litInside > 0, 'nothing lit inside the picture');
}

// In device pixels. 1280 x 720: the height decides, 960 x 720, 160 either
// side; the canvas 3 x 320 by 4 x 200. Turned, 720 x 1280: the width
// decides, 720 x 540, (1280 - 540) / 2 = 370 above; the canvas 3 x 320 by
// 3 x 200. The phone, 1170 x 2532: 1170 x 877 (877.5 rounded down), 827
// above (827.5 down); the canvas 4 x 320 by 5 x 200. Turned, 2532 x 1170:
// 1560 x 1170, 486 either side; the canvas 5 x 320 by 6 x 200.
const screens = [
  {name: 'a desktop window', viewport: {width: 1280, height: 720}, deviceScaleFactor: 1,
    upright: {left: 160, top: 0, width: 960, height: 720, pixelWidth: 960, pixelHeight: 800},
    turned: {left: 0, top: 370, width: 720, height: 540, pixelWidth: 960, pixelHeight: 600}},
  {name: 'a phone', viewport: {width: 390, height: 844}, deviceScaleFactor: 3, isMobile: true, hasTouch: true,
    upright: {left: 0, top: 827, width: 1170, height: 877, pixelWidth: 1280, pixelHeight: 1000},
    turned: {left: 486, top: 0, width: 1560, height: 1170, pixelWidth: 1600, pixelHeight: 1200}},
];

for (const {name, upright, turned, ...contextOptions} of screens) {
  test(`on ${name}, upright and turned`, async () => {
    await withPage(contextOptions, async page => {
      const {width, height} = contextOptions.viewport;
      const ratio = contextOptions.deviceScaleFactor;
      await assertLaidOut(page, ratio, upright);
      const uprightWidth = await page.evaluate(() => document.getElementById('screen').getBoundingClientRect().width);
      await page.setViewportSize({width: height, height: width});
      await page.waitForFunction(before => document.getElementById('screen').getBoundingClientRect().width !== before,
        uprightWidth);
      await assertLaidOut(page, ratio, turned);
    });
  });
}

test('on a phone nothing moves after the first paint, and text is its largest contentful paint', async () => {
  const phone = screens.find(({name}) => name === 'a phone');
  await withPage({viewport: phone.viewport, deviceScaleFactor: 3, isMobile: true, hasTouch: true}, async page => {
    // What the browser has reported by a while after the first frame: a
    // layout shift is reported by the next frame at the latest.
    const seen = await page.evaluate(() => new Promise(resolve => {
      const reported = {'layout-shift': [], 'largest-contentful-paint': []};
      for (const type of Object.keys(reported)) {
        new PerformanceObserver(list => reported[type].push(...list.getEntries())).observe({type, buffered: true});
      }
      requestAnimationFrame(() => setTimeout(() => {
        const paints = reported['largest-contentful-paint'];
        resolve({
          shifts: reported['layout-shift'].map(shift => `${shift.value} at ${shift.startTime} ms`),
          largest: paints.length ? paints[paints.length - 1].element?.textContent : null,
          styleSheets: document.querySelectorAll('link[rel~="stylesheet"]').length,
        });
      }, 500));
    }));
    assert.deepEqual(seen.shifts, [], 'layout shifts');
    assert.equal(seen.largest, 'Make a flag');
    assert.equal(seen.styleSheets, 0, 'a style sheet that holds back the first paint');
  });
});
