// Where the screen refreshes at 70 Hz or less, each of the browser's
// animation frames over three seconds shows the next picture of the loop:
// none skipped, none shown twice.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { captureFrames, exactView, rowsOf, sampleEachAnimationFrame, withPage } from './harness.mjs';

// Rows where no two of the twelve frames are alike.
const rows = [50, 100, 150];

test('each animation frame shows exactly one new picture', async t => {
  const frames = captureFrames().map(frame => rowsOf(frame, rows));
  assert.equal(new Set(frames).size, 12, 'the sampled rows tell the frames apart');
  await withPage(exactView, async page => {
    const samples = await sampleEachAnimationFrame(page, 3, rows);
    const intervals = samples.slice(1).map((sample, i) => sample.time - samples[i].time).sort((a, b) => a - b);
    const refresh = intervals[intervals.length >> 1];
    if (refresh < 1000 / 70 - 1) {
      t.skip(`the screen refreshes every ${refresh.toFixed(1)} ms, faster than 70 Hz`);
      return;
    }
    const shown = samples.map(sample => frames.indexOf(sample.rows));
    assert.ok(!shown.includes(-1), 'a picture that is none of the frames');
    const steps = shown.slice(1).map((frame, i) => (frame - shown[i] + 12) % 12);
    const uneven = steps.flatMap((step, i) => (step === 1 ? [] : [`${step} frames on at ${samples[i + 1].time.toFixed(1)} ms`]));
    assert.deepEqual(uneven, [], `over ${samples.length} animation frames`);
  });
});
