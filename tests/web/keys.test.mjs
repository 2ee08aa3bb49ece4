// Keys as on the PC: Shift, Control, Alt, the logo key and Caps Lock alone
// make no keystroke; any other key, a tap or a click ends the run; on the
// ended screen a key, tap or click runs it again, but a held key repeating
// does not.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { ended, exactView, running, screenState, withPage } from './harness.mjs';

test('keys end the run and start it again', async () => {
  await withPage({...exactView, hasTouch: true}, async page => {
    for (const key of ['Shift', 'Control', 'Alt', 'Meta', 'CapsLock'])
      await page.keyboard.press(key);
    assert.deepEqual(await screenState(page), running, 'after the shift and lock keys alone');

    await page.keyboard.press('a');
    assert.deepEqual(await screenState(page), ended, 'after "a"');
    await page.keyboard.down('x');
    assert.deepEqual(await screenState(page), running, 'after "x" on the ended screen');
    await page.touchscreen.tap(400, 300);
    assert.deepEqual(await screenState(page), ended, 'after a tap');
    await page.keyboard.down('x');
    assert.deepEqual(await screenState(page), ended, 'after "x" held down repeats');
    await page.keyboard.up('x');
    await page.touchscreen.tap(10, 10);
    assert.deepEqual(await screenState(page), running, 'after a tap on the ended screen');
    await page.mouse.click(400, 300);
    assert.deepEqual(await screenState(page), ended, 'after a click');
    await page.keyboard.press('F1');
    assert.deepEqual(await screenState(page), running, 'after F1 on the ended screen');
  });
});
