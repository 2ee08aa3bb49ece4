// How fast the flag waves, and whether it does. `?rate=N` in the address
// gives N new pictures a second, each the next of the loop, from 1 to 70; any
// other value gives a plain line and the usual 70. A reader who asks for
// reduced motion sees the first frame held still, with a control that starts
// the waving; keys end the run as ever, and the setting is followed as it
// changes.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { captureFrames, ended, exactView, frameHeight, refreshAt, rowsOf, sampleEachAnimationFrame, screenState,
  withBrowser, withPage } from './harness.mjs';

// Rows where no two of the twelve frames are alike.
const rows = [50, 100, 150];
const frames = captureFrames().map(frame => rowsOf(frame, rows));

// New pictures over the samples, each the next of the loop.
function newPictures(samples) {
  const shown = samples.map(sample => frames.indexOf(sample.rows));
  assert.ok(!shown.includes(-1), 'a picture that is none of the frames');
  const steps = shown.slice(1).map((frame, i) => (frame - shown[i] + 12) % 12);
  assert.ok(steps.every(step => step <= 1), `pictures skipped: ${steps}`);
  return steps.filter(step => step === 1).length;
}

// Waving: a few new pictures in the samples, where a still flag has none.
const waves = samples => newPictures(samples) >= 5;

// On a screen of 60 Hz, over 3 s of its time.
for (const rate of [1, 24, 35]) {
  test(`at ?rate=${rate}, ${rate} new pictures a second`, async () => {
    await withPage(exactView, async page => {
      const samples = await sampleEachAnimationFrame(page, 3, rows);
      const seconds = (samples[samples.length - 1].time - samples[0].time) / 1000;
      const pictures = newPictures(samples);
      assert.ok(Math.abs(pictures - rate * seconds) <= 1, `${pictures} new pictures in ${seconds.toFixed(2)} s`);
    }, {address: `/?rate=${rate}`, initScript: [refreshAt, 60]});
  });
}

test('a rate that is not a whole number from 1 to 70 is said so, and the flag waves at 70', async () => {
  await withBrowser(async open => {
    for (const value of ['0', '71', '35.5', '-5', 'fast', '']) {
      const page = await open(exactView, {address: `/?rate=${encodeURIComponent(value)}`, initScript: [refreshAt, 70]});
      assert.equal(await page.locator('#notice').textContent(),
        `rate=${value}: the rate is a whole number of frames a second from 1 to 70; the flag waves at 70.`);
      const samples = await sampleEachAnimationFrame(page, 0.5, rows);
      assert.equal(newPictures(samples), samples.length - 1, `?rate=${value}: not a new picture on every frame`);
    }
  });
});

const everyRow = Array.from({length: frameHeight}, (_, row) => row);
const firstFrame = rowsOf(captureFrames()[0], everyRow);

async function stillPictures(page) {
  return new Set((await sampleEachAnimationFrame(page, 0.5, everyRow)).map(sample => sample.rows));
}

test('with reduced motion, the first frame held still until the reader starts the waving', async () => {
  await withPage({...exactView, reducedMotion: 'reduce'}, async page => {
    assert.deepEqual(await stillPictures(page), new Set([firstFrame]));
    const wave = page.getByRole('button', {name: 'Wave the flag'});
    assert.ok(await wave.isVisible());
    await wave.click();
    assert.ok(!(await wave.isVisible()), 'the control stays once the flag waves');
    assert.ok(waves(await sampleEachAnimationFrame(page, 0.5, rows)), 'the flag does not wave');

    // The reader's setting, changed while it runs, is followed.
    await page.emulateMedia({reducedMotion: 'no-preference'});
    assert.ok(waves(await sampleEachAnimationFrame(page, 0.5, rows)), 'the flag stops waving');
    await page.emulateMedia({reducedMotion: 'reduce'});
    await wave.waitFor();
    assert.equal((await stillPictures(page)).size, 1, 'the flag waves on after motion is reduced again');
    await page.emulateMedia({reducedMotion: 'no-preference'});
    await wave.waitFor({state: 'hidden'});
    assert.ok(waves(await sampleEachAnimationFrame(page, 0.5, rows)), 'the flag does not wave again');
  });
});

test('with reduced motion, a key ends the still flag\'s run, the run after it is still again, ' +
  'and Enter on the control, which has the focus, starts the waving', async () => {
  await withPage({...exactView, reducedMotion: 'reduce'}, async page => {
    await page.keyboard.press('a');
    assert.deepEqual(await screenState(page), ended);
    await page.keyboard.press('b');
    await page.getByRole('button', {name: 'Wave the flag'}).waitFor();
    assert.deepEqual(await stillPictures(page), new Set([firstFrame]));
    await page.keyboard.press('Enter');
    assert.ok(waves(await sampleEachAnimationFrame(page, 0.5, rows)), 'the flag does not wave');
  });
});
