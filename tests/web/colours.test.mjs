// The page's flags of the reader's choice as the command line has them:
// stripes in hex with or without "#" (which an address must write %23), a
// country's flag by its code, fetched only when asked for and only from the
// set's names, or stripes in its place, and a picture of
// many colours in each point's own colour, pixel for pixel the command line's
// PNG frame of it.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { PNG } from 'pngjs';
import { drop, exactView, frameHeight, frameWidth, manyColouredPng, rowsOf, settled, shownNow, withBrowser } from './harness.mjs';

const everyRow = Array.from({length: frameHeight}, (_, row) => row);
const still = {...exactView, reducedMotion: 'reduce'};

test('stripes in hex need no "#", and a wrong value says how to write one', async () => {
  await withBrowser(async open => {
    const hashed = await settled(await open(still, {address: '/?stripes=%230057b7,%23ffd700'}));
    const bare = await settled(await open(still, {address: '/?stripes=0057b7,ffd700'}));
    assert.equal(bare, hashed);
    const wrong = await open(still, {address: '/?stripes=red,blu'});
    assert.match(await wrong.locator('#notice').textContent(),
      /^stripes=red,blu: colour 2 .+; write 2 to 4 colours, names or hex digits, such as \?stripes=black,red,gold or \?stripes=0057b7,ffd700; the flag goes on as it was\.$/);
  });
});

// The line that says how to name a flag.
const howToNameAFlag = ': the page has no such flag; write a country\'s two-letter code, such as ?flag=fr or ?flag=MX, ' +
  'another name of the page\'s flags/names.txt, or stripes, such as ?flag=black,red,gold; the flag goes on as it was.';

test('?flag= waves a country\'s flag, fetched only when asked for, or stripes; a name not in the set fetches nothing', async () => {
  await withBrowser(async open => {
    const fetched = [];
    const watched = {beforeNavigation: page => page.on('request', request => fetched.push(new URL(request.url()).pathname))};
    const usual = await settled(await open(still, watched));
    assert.deepEqual(fetched.filter(path => path.startsWith('/flags/')), []);
    const lower = await settled(await open(still, {...watched, address: '/?flag=mx'}), usual);
    const upper = await settled(await open(still, {...watched, address: '/?flag=MX'}), usual);
    assert.notEqual(lower, usual);
    assert.equal(upper, lower);
    assert.deepEqual(fetched.filter(path => path.startsWith('/flags/') && path.endsWith('.svg')), ['/flags/mx.svg', '/flags/mx.svg']);
    // Not in the set, though a file of the name could be: the set is what
    // the command line answers to, and its list is all that is fetched.
    const refusedNames = ['xk', 'XK', '', '..%2Fflag', 'names', 'index.html'];
    const fetchedForRefused = [];
    for (const name of refusedNames) {
      const refused = await open(still, {address: `/?flag=${name}`,
        beforeNavigation: page => page.on('request', request => fetchedForRefused.push(new URL(request.url()).pathname))});
      assert.equal(await refused.locator('#notice').textContent(), `flag=${decodeURIComponent(name)}${howToNameAFlag}`);
      assert.equal(await shownNow(refused), usual);
    }
    assert.deepEqual(fetchedForRefused.filter(path => /^\/(flags|making)/.test(path)),
      refusedNames.map(() => '/flags/names.txt'));

    const stripes = await settled(await open(still, {address: '/?stripes=vertical:red,%230057b7'}), usual);
    assert.equal(await settled(await open(still, {address: '/?flag=vertical:red,%230057b7'}), usual), stripes);
    const wrong = await open(still, {address: '/?flag=red,blu'});
    assert.match(await wrong.locator('#notice').textContent(),
      /^flag=red,blu: colour 2 .+; write 2 to 4 colours, names or hex digits, such as \?flag=black,red,gold or \?flag=0057b7,ffd700; the flag goes on as it was\.$/);
  });
});

test('a picture of many colours shows each point in its own colour, as the command line does', async () => {
  const folder = mkdtempSync(join(tmpdir(), 'flag-colours-'));
  try {
    const picture = manyColouredPng();
    writeFileSync(join(folder, 'many.png'), picture);
    execFileSync(process.env.FLAG_PROGRAM, [join(folder, 'many.png'), `--output=${join(folder, 'out')}`, '--frames=1']);
    const frame = PNG.sync.read(readFileSync(join(folder, 'out', 'frame-0001.png')));
    const rgb = Buffer.alloc(frameWidth * frameHeight * 3);
    for (let i = 0; i < frameWidth * frameHeight; i++) frame.data.copy(rgb, i * 3, i * 4, i * 4 + 3);
    const expected = rowsOf(rgb, everyRow);
    await withBrowser(async open => {
      const page = await open(still);
      const usual = await shownNow(page);
      await drop(page, 'many.png', picture);
      assert.ok(await settled(page, usual) === expected, 'the page shows other colours than the command line');
    });
  } finally {
    rmSync(folder, {recursive: true, force: true});
  }
});
