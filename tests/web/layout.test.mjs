// The picture in its 4:3 shape, centred, as large as the window allows and
// black around it, its canvas the smallest whole multiple of 320 x 200 that
// covers it in device pixels; laid out again when the window turns.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { PNG } from 'pngjs';
import { frameHeight, frameWidth, withPage } from './harness.mjs';

async function assertLaidOut(page, width, height, ratio) {
  const placed = await page.evaluate(() => {
    const screen = document.getElementById('screen');
    const box = screen.getBoundingClientRect();
    return {left: box.left, top: box.top, width: box.width, height: box.height,
      pixelWidth: screen.width, pixelHeight: screen.height};
  });
  const devicePixel = 1 / ratio;
  const near = (actual, expected, what) =>
    assert.ok(Math.abs(actual - expected) <= devicePixel + 1e-6, `${what}: ${actual}, not ${expected}`);
  const fitsWidth = width * 3 <= height * 4;
  near(placed.width, fitsWidth ? width : height * 4 / 3, 'width');
  near(placed.height, fitsWidth ? width * 3 / 4 : height, 'height');
  near(placed.left, (width - placed.width) / 2, 'left');
  near(placed.top, (height - placed.height) / 2, 'top');
  assert.equal(placed.pixelWidth, Math.ceil(Math.round(placed.width * ratio) / frameWidth) * frameWidth);
  assert.equal(placed.pixelHeight, Math.ceil(Math.round(placed.height * ratio) / frameHeight) * frameHeight);

  const shot = PNG.sync.read(await page.screenshot());
  assert.equal(shot.width, Math.round(width * ratio));
  const inside = (x, y) => x >= placed.left * ratio && x < (placed.left + placed.width) * ratio &&
    y >= placed.top * ratio && y < (placed.top + placed.height) * ratio;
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

const screens = [
  {name: 'a desktop window', viewport: {width: 1280, height: 720}, deviceScaleFactor: 1},
  {name: 'a phone', viewport: {width: 390, height: 844}, deviceScaleFactor: 3, isMobile: true, hasTouch: true},
];

for (const {name, ...contextOptions} of screens) {
  test(`on ${name}, upright and turned`, async () => {
    await withPage(contextOptions, async page => {
      const {width, height} = contextOptions.viewport;
      await assertLaidOut(page, width, height, contextOptions.deviceScaleFactor);
      const upright = await page.evaluate(() => document.getElementById('screen').getBoundingClientRect().width);
      await page.setViewportSize({width: height, height: width});
      await page.waitForFunction(before => document.getElementById('screen').getBoundingClientRect().width !== before,
        upright);
      await assertLaidOut(page, height, width, contextOptions.deviceScaleFactor);
    });
  });
}
