// The screen and keyboard of the machine the flag runs on: a canvas laid out
// as a VGA monitor shows the 320 x 200 mode, refreshed at most 70 times a
// second in step with the browser's own frames; keys and taps as keystrokes;
// and the text-mode screen between runs.
'use strict';

(() => {
  const frameWidth = 320;
  const frameHeight = 200;
  const refreshInterval = 1000 / 70;
  // Animation frames arrive a little early or late; a frame this close to its
  // time is shown rather than held back a whole refresh.
  const refreshTolerance = 1;

  const screen = document.getElementById('screen');
  const screenContext = screen.getContext('2d', {alpha: false});
  const endedLine = document.getElementById('ended');
  const picture = document.createElement('canvas');
  picture.width = frameWidth;
  picture.height = frameHeight;
  const pictureContext = picture.getContext('2d');

  // 'loading' until the module and the flag file are in, then 'running' or
  // 'ended'; keys count only once it has started.
  let state = 'loading';
  let nextRefreshDue = 0;
  let watchedRatio = null;
  let keystrokeTyped = null;

  // The largest 4:3 rectangle in the window, in device pixels, centred. The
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
    const left = `${Math.floor((windowWidth - width) / 2) / ratio}px`;
    const top = `${Math.floor((windowHeight - height) / 2) / ratio}px`;

    screen.width = Math.ceil(width / frameWidth) * frameWidth;
    screen.height = Math.ceil(height / frameHeight) * frameHeight;
    // Resizing a canvas resets its smoothing.
    screenContext.imageSmoothingEnabled = false;
    Object.assign(screen.style, {left, top, width: `${width / ratio}px`, height: `${height / ratio}px`});
    // Text mode has 80 columns; a monospace character is about 0.6 em wide.
    Object.assign(endedLine.style, {left, top, fontSize: `${width / ratio / 80 / 0.6}px`});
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

  const display = {
    // Resolves on the first animation frame that is due: never more than 70
    // a second, and without catching up after a stall or a hidden tab.
    nextRefresh() {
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
  }

  function run() {
    state = 'running';
    endedLine.hidden = true;
    Module.ccall('main', 'number', [], [], {async: true}).then(() => {
      state = 'ended';
      endedLine.hidden = false;
    });
  }

  // A key held down repeats; only its first press is a keystroke.
  window.addEventListener('keydown', event => {
    if (!event.repeat && !shiftAndLockKeys.has(event.key)) type(keystrokeOf(event));
  });
  window.addEventListener('pointerdown', event => {
    if (event.isPrimary) type(tapKeystroke);
  });
  window.addEventListener('resize', layOut);
  layOut();

  // Without the file the picture is the same: the program holds it, but
  // never draws from it.
  const flagFile = fetch('flag.bmp')
    .then(response => (response.ok ? response.arrayBuffer() : null))
    .then(contents => (contents ? {'flag.bmp': new Uint8Array(contents)} : {}), () => ({}));
  const runtimeReady = new Promise(resolve => {
    window.Module = {display, onRuntimeInitialized: resolve};
  });
  Promise.all([flagFile, runtimeReady]).then(([files]) => {
    Module.files = files;
    run();
  });
})();
