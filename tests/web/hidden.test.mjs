// A hidden tab draws nothing and does no work; shown again, it goes on. The
// tab is hidden as a user hides it, by opening another tab in front of it,
// which takes Chromium's own protocol: playwright keeps every page visible.
// The work a page can be woken for (animation frames, timers) is counted
// as it runs, which no load on the machine changes, where a budget of busy
// time would be.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { patientMilliseconds, servePage } from './harness.mjs';

// Chromium's protocol over the pipe it reads on descriptor 3 and answers on 4,
// each message JSON ended by a NUL, as playwright speaks it.
async function startChromium() {
  const profile = mkdtempSync(join(tmpdir(), 'flag-chromium-'));
  // What playwright passes for the other tests: nothing that reaches out to
  // the network, which is closed here and is only waited for.
  const options = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--remote-debugging-pipe', `--user-data-dir=${profile}`, 'about:blank'];
  if (process.getuid() === 0) options.unshift('--no-sandbox');
  // In a process group of its own, so that its helper processes end with it.
  const chromium = spawn(process.env.FLAG_CHROMIUM, options,
    {stdio: ['ignore', 'ignore', 'ignore', 'pipe', 'pipe'], detached: true});
  const ended = new Promise(resolve => chromium.on('exit', resolve));
  const [commands, answers] = [chromium.stdio[3], chromium.stdio[4]];
  const replies = new Map();
  const events = [];
  let lastId = 0;
  let unread = '';
  answers.setEncoding('utf8');
  answers.on('data', data => {
    const messages = (unread + data).split('\0');
    unread = messages.pop();
    for (const message of messages) {
      const reply = JSON.parse(message);
      if (replies.has(reply.id)) replies.get(reply.id)(reply);
      else events.push(reply);
    }
  });
  // Written to a pipe that Chromium has let go of, a command fails by its reply.
  commands.on('error', () => {});
  // A reply that never comes is a failure, not a wait for ever.
  const send = (method, params = {}, sessionId = undefined) => new Promise((resolve, reject) => {
    const id = ++lastId;
    const unanswered = setTimeout(() => reject(new Error(`${method}: no reply in 20 s`)), 20000);
    unanswered.unref();
    replies.set(id, reply => {
      clearTimeout(unanswered);
      if (reply.error) reject(new Error(`${method}: ${reply.error.message}`));
      else resolve(reply.result);
    });
    commands.write(`${JSON.stringify({id, method, params, sessionId})}\0`);
  });
  const stop = async () => {
    // A test's own browser with nothing to save: ended at once, all of it,
    // even on a machine too busy for it to shut down in good time.
    if (chromium.exitCode === null && chromium.signalCode === null) process.kill(-chromium.pid, 'SIGKILL');
    await ended;
    rmSync(profile, {recursive: true, force: true, maxRetries: 10, retryDelay: 100});
  };
  return {send, events, stop};
}

const pause = milliseconds => new Promise(resolve => setTimeout(resolve, milliseconds));

test('frames stop while the tab is hidden and go on when it is shown', {timeout: 90000}, async () => {
  const server = await servePage();
  const chromium = await startChromium();
  try {
    const {send} = chromium;
    const {targetId} = await send('Target.createTarget', {url: 'about:blank'});
    const {sessionId} = await send('Target.attachToTarget', {targetId, flatten: true});
    await send('Runtime.enable', {}, sessionId);
    await send('Page.enable', {}, sessionId);
    await send('Page.addScriptToEvaluateOnNewDocument', {source: `(() => {
      const woken = globalThis.flagTestWoken = {animationFrames: 0, timers: 0};
      const counted = (name, kind) => {
        const original = globalThis[name];
        globalThis[name] = (callback, ...rest) => original(
          typeof callback === 'function' ? (...args) => { woken[kind]++; return callback(...args); } : callback,
          ...rest);
      };
      counted('requestAnimationFrame', 'animationFrames');
      counted('setTimeout', 'timers');
      counted('setInterval', 'timers');
    })()`}, sessionId);
    await send('Page.navigate', {url: `${server.origin}/`}, sessionId);
    const evaluate = async expression => (await send('Runtime.evaluate',
      {expression, awaitPromise: true, returnByValue: true}, sessionId)).result.value;
    const picture = () => evaluate(`(() => {
      const screen = document.getElementById('screen');
      if (!screen) return '';
      return screen.toDataURL();
    })()`);
    const woken = () => evaluate('({...flagTestWoken})');
    const changes = async () => {
      const first = await picture();
      await pause(100);
      return (await picture()) !== first;
    };
    const movesWithin = async milliseconds => {
      for (const deadline = Date.now() + milliseconds; Date.now() < deadline;) if (await changes()) return true;
      return false;
    };
    // A frame already on its way when the tab went may still land.
    const stopsWithin = async milliseconds => {
      for (const deadline = Date.now() + milliseconds; Date.now() < deadline;) if (!(await changes())) return true;
      return false;
    };

    assert.ok(await movesWithin(patientMilliseconds), 'the flag never moved');

    const {targetId: inFront} = await send('Target.createTarget', {url: 'about:blank'});
    assert.equal(await evaluate('document.visibilityState'), 'hidden');
    assert.ok(await stopsWithin(patientMilliseconds), 'the flag never stopped while hidden');
    const hiddenPicture = await picture();
    const wokenBefore = await woken();
    await pause(1000);
    assert.deepEqual(await woken(), wokenBefore, 'the hidden tab was woken for work');
    assert.equal(await picture(), hiddenPicture, 'the picture changed while hidden');

    await send('Target.closeTarget', {targetId: inFront});
    await send('Target.activateTarget', {targetId});
    assert.equal(await evaluate('document.visibilityState'), 'visible');
    assert.ok(await movesWithin(patientMilliseconds), 'the flag did not move again once shown');
    assert.ok((await woken()).animationFrames > wokenBefore.animationFrames, 'no animation frame counted once shown');

    const complaints = chromium.events.filter(event =>
      event.method === 'Runtime.exceptionThrown' ||
      (event.method === 'Runtime.consoleAPICalled' && ['error', 'warning'].includes(event.params.type)));
    assert.deepEqual(complaints, []);
  } finally {
    await chromium.stop();
    server.stop();
  }
});
