// Where the screen refreshes at 70 Hz or less, each of the browser's
// animation frames over three seconds shows the next picture of the loop:
// none skipped, none shown twice. On a faster screen, at most 70 new
// pictures a second, each the next of the loop.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { captureFrames, exactView, refreshAt, rowsOf, sampleEachAnimationFrame, withPage } from './harness.mjs';

// Rows where no two of the twelve frames are alike.
const rows = [50, 100, 150];

const frames = captureFrames().map(frame => rowsOf(frame, rows));

// How many frames of the loop each sample is on from the one before.
function steps(samples) {
  const shown = samples.map(sample => frames.indexOf(sample.rows));
  assert.ok(!shown.includes(-1), 'a picture that is none of the frames');
  return shown.slice(1).map((frame, i) => (frame - shown[i] + 12) % 12);
}

test('the sampled rows tell the twelve frames apart', () => {
  assert.equal(new Set(frames).size, 12);
});

test('each animation frame shows exactly one new picture', async t => {
  await withPage(exactView, async page => {
    const samples = await sampleEachAnimationFrame(page, 3, rows);
    const intervals = samples.slice(1).map((sample, i) => sample.time - samples[i].time).sort((a, b) => a - b);
    const refresh = intervals[intervals.length >> 1];
    if (refresh < 1000 / 70 - 1) {
      t.skip(`the screen refreshes every ${refresh.toFixed(1)} ms, faster than 70 Hz`);
      return;
    }
    const uneven = steps(samples).flatMap((step, i) =>
      (step === 1 ? [] : [`${step} frames on at ${samples[i + 1].time.toFixed(1)} ms`]));
    assert.deepEqual(uneven, [], `over ${samples.length} animation frames`);
  });
});

test('on a 144 Hz screen, at most 70 new pictures a second, each the next of the loop', async () => {
  await withPage(exactView, async page => {
    const samples = await sampleEachAnimationFrame(page, 1, rows);
    const taken = steps(samples);
    assert.ok(taken.every(step => step <= 1), `pictures skipped: ${taken}`);
    const seconds = (samples[samples.length - 1].time - samples[0].time) / 1000;
    const pictures = taken.filter(step => step === 1).length;
    assert.ok(pictures <= 70 * seconds + 1 && pictures >= 66 * seconds,
      `${pictures} new pictures in ${seconds.toFixed(2)} s`);
  }, {initScript: [refreshAt, 144]});
});
