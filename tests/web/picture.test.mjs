// The picture on the canvas is the capture display's, exactly: sampled on
// every animation frame for a second, each sample is one of the twelve
// frames in the colours of their palette, and nearly all twelve show. The
// flag file, read but never drawn from, makes no difference.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { captureFrames, exactView, frameHeight, rowsOf, sampleEachAnimationFrame, withPage } from './harness.mjs';

const everyRow = Array.from({length: frameHeight}, (_, row) => row);

for (const flagFileMissing of [false, true]) {
  test(`with flag.bmp ${flagFileMissing ? 'missing' : 'served'}, each picture shown is one of the twelve frames, ` +
    'and at least ten of them show in a second', async () => {
    const frames = captureFrames().map(frame => rowsOf(frame, everyRow));
    await withPage(exactView, async page => {
      const samples = await sampleEachAnimationFrame(page, 1, everyRow);
      const seen = samples.map(sample => frames.indexOf(sample.rows));
      assert.ok(!seen.includes(-1), `a picture that is none of the frames, at samples ${seen.flatMap((n, i) => (n < 0 ? [i] : []))}`);
      assert.ok(new Set(seen).size >= 10, `only frames ${[...new Set(seen)]} in ${samples.length} samples`);
    }, {flagFileMissing});
  });
}
