// The screen and keyboard of the machine the flag runs on: a canvas laid out
// as a VGA monitor shows the 320 x 200 mode, refreshed at most 70 times a
// second in step with the browser's own frames; keys and taps as keystrokes;
// the text-mode screen between runs; and what the address and the reader
// ask for: the rate, a still flag for those who would rather have no motion,
// the flag of their choice (stripes, a country's or a picture), its surround,
// and its loop as a GIF or a WebP. They come from the page's second module
// (choosing.js, making-worker.js, making.js and making.wasm; the WebP's
// encoder in making-webp.js and .wasm), fetched only when one is asked for.
'use strict';

(() => {
  const frameWidth = 320;
  const frameHeight = 200;
  const highestRate = 70;
  // Animation frames arrive a little early or late; a frame this close to its
  // time is shown rather than held back a whole refresh.
  const refreshTolerance = 1;
  // What the program reads of flag.bmp: its two headers (54 bytes), the
  // colour table (1,024) and the 200 x 120 pixels. The rest is never read, so
  // it is never fetched.
  const flagFileBytes = 54 + 1024 + 200 * 120;
  // Of a value in the address, what a line beside the flag quotes.
  const longestQuote = 60;

  const screen = document.getElementById('screen');
  const screenContext = screen.getContext('2d', {alpha: false});
  const textScreen = document.getElementById('text-screen');
  const notice = document.getElementById('notice');
  const failedLine = document.getElementById('failed');
  const endedScreen = document.getElementById('ended');
  const waveButton = document.getElementById('wave');
  const chooseButton = document.getElementById('choose');
  // "Make a flag", "Save GIF" and "Save WebP".
  const saving = document.getElementById('saving');
  const pictureFile = document.getElementById('picture-file');
  const picture = document.createElement('canvas');
  picture.width = frameWidth;
  picture.height = frameHeight;
  const pictureContext = picture.getContext('2d');
  const address = new URLSearchParams(location.search);
  const reducedMotion = matchMedia('(prefers-reduced-motion: reduce)');

  // 'loading' until the module and the flag file are in, then 'running' or
  // 'ended'; 'failed' for good when the module cannot be loaded or started.
  // Keys count only once it has started.
  let state = 'loading';
  let nextRefreshDue = 0;
  let watchedRatio = null;
  let keystrokeTyped = null;
  // Held still, the flag shows its first frame until the reader starts it.
  let waving = !reducedMotion.matches;
  let shownThisRun = false;
  let letGo = null;
  // A flag chosen during a run is shown from a run of its own.
  let runAgain = false;

  // Lines beside the running flag, until the next key, tap or picture.
  function say(line) {
    if (state === 'failed') return;
    notice.textContent = notice.hidden ? line : `${notice.textContent}\n${line}`;
    notice.hidden = false;
  }

  function unsay() {
    notice.hidden = true;
  }

  // In place of the picture, for good.
  function fail(program) {
    if (state === 'failed') return;
    state = 'failed';
    for (const element of [screen, notice, endedScreen, waveButton, saving]) element.hidden = true;
    failedLine.textContent = `The flag could not be started: its program, ${program}, is missing or damaged.`;
    failedLine.hidden = false;
  }

  function quoted(value) {
    return value.length > longestQuote ? `${value.slice(0, longestQuote)}…` : value;
  }

  function rateAsked() {
    const asked = address.get('rate');
    if (asked === null) return highestRate;
    if (/^[0-9]+$/.test(asked) && Number(asked) >= 1 && Number(asked) <= highestRate) return Number(asked);
    say(`rate=${quoted(asked)}: the rate is a whole number of frames a second from 1 to ${highestRate}; ` +
      `the flag waves at ${highestRate}.`);
    return highestRate;
  }
  const refreshInterval = 1000 / rateAsked();

  // The largest 4:3 rectangle in the window, in device pixels, centred, as
  // the style sheet has it from the first paint, but on whole device pixels. The
  // canvas enlarges the picture by whole factors, with no smoothing, to the
  // smallest multiple of 320 x 200 that covers that rectangle; the browser
  // then smooths it down to the rectangle in one pass. Every pixel comes out
  // the same size, with sharp edges.
  function layOut() {
    const ratio = window.devicePixelRatio || 1;
    const windowWidth = Math.floor(window.innerWidth * ratio);
    const windowHeight = Math.floor(window.innerHeight * ratio);
    let width = windowWidth;
    let height = Math.floor(windowWidth * 3 / 4);
    if (windowWidth * 3 > windowHeight * 4) {
      height = windowHeight;
      width = Math.floor(windowHeight * 4 / 3);
    }
    const box = {
      margin: '0',
      left: `${Math.floor((windowWidth - width) / 2) / ratio}px`,
      top: `${Math.floor((windowHeight - height) / 2) / ratio}px`,
      width: `${width / ratio}px`,
      height: `${height / ratio}px`,
    };

    screen.width = Math.ceil(width / frameWidth) * frameWidth;
    screen.height = Math.ceil(height / frameHeight) * frameHeight;
    // Resizing a canvas resets its smoothing.
    screenContext.imageSmoothingEnabled = false;
    Object.assign(screen.style, box);
    Object.assign(textScreen.style, box, {fontSize: `${width / ratio / 80 / 0.6}px`});
    draw();

    // Moved to a screen of another density, the window need not change size.
    if (ratio !== watchedRatio) {
      watchedRatio = ratio;
      matchMedia(`(resolution: ${ratio}dppx)`).addEventListener('change', layOut, {once: true});
    }
  }

  function draw() {
    screenContext.drawImage(picture, 0, 0, screen.width, screen.height);
  }

  function holdStill() {
    return new Promise(resolve => {
      letGo = resolve;
      waveButton.hidden = false;
      waveButton.focus({preventScroll: true});
    });
  }

  function goOn() {
    if (!letGo) return;
    waveButton.hidden = true;
    letGo();
    letGo = null;
  }

  const display = {
    // Resolves on the first animation frame that is due: never more than the
    // rate asked for, and without catching up after a stall or a hidden tab.
    // Held still, the run waits after its first frame.
    async nextRefresh() {
      if (!waving && shownThisRun) await holdStill();
      return new Promise(resolve => {
        const onFrame = now => {
          if (now < nextRefreshDue - refreshTolerance) {
            requestAnimationFrame(onFrame);
            return;
          }
          nextRefreshDue = Math.max(nextRefreshDue + refreshInterval, now);
          resolve();
        };
        requestAnimationFrame(onFrame);
      });
    },

    show(pixels) {
      const rgba = new Uint8ClampedArray(Module.HEAPU8.buffer, pixels, frameWidth * frameHeight * 4);
      pictureContext.putImageData(new ImageData(rgba, frameWidth, frameHeight), 0, 0);
      draw();
      shownThisRun = true;
    },

    clear() {
      pictureContext.fillRect(0, 0, frameWidth, frameHeight);
      draw();
    },

    nextKeystroke() {
      return new Promise(resolve => { keystrokeTyped = resolve; });
    },
  };

  // PC keyboard scan codes, as the BIOS puts them in a keystroke's high byte.
  const scanCodes = {
    Escape: 0x01, Minus: 0x0C, Equal: 0x0D, Backspace: 0x0E, Tab: 0x0F,
    BracketLeft: 0x1A, BracketRight: 0x1B, Enter: 0x1C, Semicolon: 0x27,
    Quote: 0x28, Backquote: 0x29, Backslash: 0x2B, Comma: 0x33, Period: 0x34,
    Slash: 0x35, Space: 0x39, F11: 0x85, F12: 0x86, Home: 0x47, ArrowUp: 0x48,
    PageUp: 0x49, ArrowLeft: 0x4B, ArrowRight: 0x4D, End: 0x4F, ArrowDown: 0x50,
    PageDown: 0x51, Insert: 0x52, Delete: 0x53,
  };
  for (const [prefix, names, first] of [
    ['Digit', '1234567890', 0x02], ['Key', 'QWERTYUIOP', 0x10],
    ['Key', 'ASDFGHJKL', 0x1E], ['Key', 'ZXCVBNM', 0x2C], ['F', '123456789', 0x3B]]) {
    [...names].forEach((name, i) => { scanCodes[prefix + name] = first + i; });
  }
  scanCodes.F10 = 0x44;

  const controlCharacters = {Enter: 13, Escape: 27, Backspace: 8, Tab: 9};
  // Pressed alone, these make no keystroke on the PC.
  const shiftAndLockKeys = new Set([
    'Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'OS', 'Super', 'Hyper', 'Fn',
    'FnLock', 'Symbol', 'SymbolLock', 'CapsLock', 'NumLock', 'ScrollLock']);
  const tapKeystroke = scanCodes.Enter << 8 | controlCharacters.Enter;

  function keystrokeOf(event) {
    let character = controlCharacters[event.key] || 0;
    if (event.key.length === 1 && event.key.charCodeAt(0) < 128) {
      character = event.key.charCodeAt(0);
      if (event.ctrlKey && /[a-z]/i.test(event.key)) character &= 0x1F;
    }
    return (scanCodes[event.code] || 0) << 8 | character;
  }

  function type(keystroke) {
    unsay();
    if (state === 'ended') {
      run();
      return;
    }
    if (state !== 'running') return;
    Module._type_keystroke(keystroke);
    if (keystrokeTyped) {
      keystrokeTyped();
      keystrokeTyped = null;
    }
    // A flag held still takes its keys as a waving one does.
    goOn();
  }

  // The first module as the flag needs it: built to show its own colours
  // (flag-colours.js and .wasm) for a picture of many colours, and from then
  // on; the usual one otherwise. A flag chosen goes into it at the start of
  // the next run.
  let chosenCloth = null;
  let started = null;
  const neededProgram = () => (chosenCloth?.ownColours || started === 'flag-colours' ? 'flag-colours' : 'flag');
  // Either starts it, or fails with the name of the file that cannot be had.
  async function start(program) {
    const {default: startModule} = await import(`./${program}.js`).catch(() => Promise.reject(`${program}.js`));
    const module = await startModule({display}).catch(() => Promise.reject(`${program}.wasm`));
    module.files = await flagFile;
    window.Module = module;
    started = program;
  }

  async function run() {
    for (let program; (program = neededProgram()) !== started;) {
      state = 'loading';
      try {
        await start(program);
      } catch (missing) {
        fail(missing);
        return;
      }
    }
    if (chosenCloth) {
      Module.HEAPU8.set(chosenCloth.cloth, Module._cloth_to_choose());
      Module._choose_cloth();
      chosenCloth = null;
    }
    state = 'running';
    shownThisRun = false;
    endedScreen.hidden = true;
    Module.ccall('main', 'number', [], [], {async: true}).then(() => {
      if (state === 'failed') return;
      if (runAgain) {
        runAgain = false;
        run();
        return;
      }
      state = 'ended';
      endedScreen.hidden = false;
    }, () => fail(`${started}.wasm`));
  }

  // The second module, fetched and started once, when first asked for; its
  // answers as choosing.js gives them, or why it cannot be had.
  let choosingStarted = null;
  async function askChoosing(question, ...details) {
    choosingStarted ??= import('./choosing.js');
    try {
      return (await choosingStarted)[question](...details);
    } catch {
      return {refusal: 'the page\'s program for it, making.wasm, is missing or damaged'};
    }
  }

  // The flag chosen takes the place of the one waving, from the start of a
  // run; a refused one leaves it waving, and the line says why and how to ask.
  // True where it is taken.
  async function choose(what, question, detail) {
    const {refusal, ...chosen} = await askChoosing(question, detail);
    if (refusal) {
      say(`${what}: ${refusal}; the flag goes on as it was.`);
      return false;
    }
    if (!chosen.cloth) return true;
    chosenCloth = chosen;
    if (state === 'running') {
      runAgain = true;
      type(tapKeystroke);
    } else if (state === 'ended') {
      run();
    }
    return true;
  }

  // What the address asks for, each as the second module answers it. "#"
  // starts the address's fragment: it is written %23, or left out. ?flag=
  // takes a country's flag by the names the command line's --flag takes, or
  // stripes; ?background= "none" (clear in the loops, black on the screen) or
  // a colour as a stripe takes it.
  const askedInAddress = {stripes: 'clothOfStripes', flag: 'clothOfFlag', background: 'clothInBackground'};
  async function chooseFromAddress(key) {
    if (address.has(key)) await choose(`${key}=${quoted(address.get(key))}`, askedInAddress[key], address.get(key));
  }

  // Chosen on the page, and put in the address to share: a country's flag
  // in place of stripes, or the other way round.
  async function chooseOnPage(name, value) {
    unsay();
    if (!await choose(`${name}=${quoted(value)}`, askedInAddress[name] ?? 'refit', value)) return;
    address.delete({flag: 'stripes', stripes: 'flag'}[name]);
    address.set(name, value);
    history.replaceState(null, '', `?${address}`);
  }

  function choosePicture(file) {
    unsay();
    choose(file.name, 'clothOfPicture', file);
  }

  // The loop of the flag shown, as `flag --output=loop.gif` (or loop.webp)
  // writes it, downloaded by the second module; a press while it is being
  // recorded asks for the same one, of each format.
  const loopSaved = {};
  async function saveLoop(format) {
    const {refusal} = await askChoosing('saveLoop', format);
    if (refusal) say(`loop.${format}: ${refusal}.`);
  }

  // A held key repeats; only its first press is a keystroke. Enter and Space
  // on a focused control work the control.
  window.addEventListener('keydown', event => {
    if (event.repeat || shiftAndLockKeys.has(event.key) || event.target.closest?.('#maker')) return;
    if (event.target.closest?.('.control') && (event.key === 'Enter' || event.key === ' ')) return;
    type(keystrokeOf(event));
  });
  window.addEventListener('pointerdown', event => {
    if (event.isPrimary && !event.target.closest('.control')) type(tapKeystroke);
  });
  window.addEventListener('resize', layOut);
  waveButton.addEventListener('click', () => {
    waving = true;
    goOn();
  });
  reducedMotion.addEventListener('change', () => {
    waving = !reducedMotion.matches;
    if (waving) goOn();
  });
  chooseButton.addEventListener('click', () => pictureFile.click());
  saving.addEventListener('click', ({target: {id}}) => {
    if (id === 'make') askChoosing('toggleMaker', chooseOnPage);
    if (id !== 'gif' && id !== 'webp') return;
    unsay();
    loopSaved[id] ??= saveLoop(id).finally(() => { loopSaved[id] = null; });
  });
  pictureFile.addEventListener('change', () => {
    if (pictureFile.files.length) choosePicture(pictureFile.files[0]);
    pictureFile.value = '';
  });
  window.addEventListener('dragover', event => event.preventDefault());
  window.addEventListener('drop', event => {
    event.preventDefault();
    if (event.dataTransfer.files.length) choosePicture(event.dataTransfer.files[0]);
  });
  layOut();

  // Without the file the picture is the same: the program holds it, but
  // never draws from it. A server that sends more than the range asked for
  // is read only as far as it is needed.
  async function fetchFlagFile() {
    try {
      const response = await fetch('flag.bmp', {headers: {Range: `bytes=0-${flagFileBytes - 1}`}});
      if (!response.ok) return {};
      const contents = new Uint8Array(flagFileBytes);
      let length = 0;
      const reader = response.body.getReader();
      while (length < flagFileBytes) {
        const {done, value} = await reader.read();
        if (done) break;
        const wanted = value.subarray(0, flagFileBytes - length);
        contents.set(wanted, length);
        length += wanted.length;
      }
      reader.cancel();
      return {'flag.bmp': contents.subarray(0, length)};
    } catch {
      return {};
    }
  }
  const flagFile = fetchFlagFile();
  // The usual module's code, fetched beside its script, unless the address
  // asks for a flag that may need the other.
  if (!address.has('flag')) {
    document.head.append(Object.assign(document.createElement('link'),
      {rel: 'preload', href: 'flag.wasm', as: 'fetch', crossOrigin: ''}));
  }

  // The flag the address asks for is made first, so that only the first
  // module it needs is fetched.
  chooseFromAddress('stripes').then(() => chooseFromAddress('flag')).then(() => chooseFromAddress('background'))
    .then(run);
})();
