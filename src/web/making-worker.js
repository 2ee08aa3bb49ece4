// The page's second module (making.cpp) at work beside the page, so that a
// large picture made into the cloth, or the loop recorded, never holds the
// flag's frames; for the WebP, the third (making-webp.js), started when first
// asked for and handed the cloth chosen here. Questions are answered one at a time, in the order asked,
// as choosing.js asks them: the loop recorded is of the flag chosen last.
import making from './making.js';

const cannotBeHad = {refusal: 'the page\'s program for it, making.wasm, is missing or damaged'};
const made = making({files: {}});
let webpStarted = null;

// Bytes copied into the module's memory for one call, which answers with a
// few words of why it refused them, or with none: then the cloth it made, a
// copy for the page's first module to weave, and whether that needs the first
// module built to show its own colours.
function clothOf(module, bytes, call) {
  const pointer = module._malloc(bytes.length);
  if (!pointer) return {refusal: 'too large for the memory of the page'};
  try {
    module.HEAPU8.set(bytes, pointer);
    const refusal = module.UTF8ToString(call(pointer));
    if (refusal) return {refusal};
    const woven = module._chosen_cloth();
    return {cloth: module.HEAPU8.slice(woven, woven + module._cloth_size()), ownColours: module._chosen_many_colours()};
  } finally {
    module._free(pointer);
  }
}

// The picture's pixels in 8-bit RGBA. A picture drawn from another origin
// (an SVG's foreignObject) is the browser's to show, not the page's to read.
function pixelsOf(bitmap) {
  const {width, height} = bitmap;
  const context = new OffscreenCanvas(width, height).getContext('2d', {willReadFrequently: true});
  context.drawImage(bitmap, 0, 0);
  bitmap.close();
  try {
    return context.getImageData(0, 0, width, height).data;
  } catch {
    return null;
  }
}

const answers = {
  stripes(module, stripes) {
    return clothOf(module, new TextEncoder().encode(`${stripes}\0`), pointer => module._choose_stripes(pointer));
  },

  // `stretch`: stretched to the cloth, else at its own width for its height.
  picture(module, {bitmap, stretch}) {
    const {width, height} = bitmap;
    const rgba = pixelsOf(bitmap);
    if (!rgba) return {refusal: 'a picture whose pixels this browser keeps from the page'};
    return clothOf(module, rgba, pointer => module._choose_picture(pointer, width, height, stretch));
  },

  background(module, colour) {
    return clothOf(module, new TextEncoder().encode(`${colour}\0`), pointer => module._choose_background(pointer));
  },

  // `format`: gif, or webp by the third module.
  async loop(module, format) {
    let recorder = module;
    let size;
    if (format === 'gif') {
      size = module._record_gif();
    } else {
      webpStarted ??= import('./making-webp.js').then(({default: start}) => start({files: {}}));
      try {
        recorder = await webpStarted;
      } catch {
        return {refusal: 'the page\'s program for it, making-webp.wasm, is missing or damaged'};
      }
      const woven = module._flag_chosen();
      if (woven) {
        const cloth = module._chosen_cloth();
        recorder.HEAPU8.set(module.HEAPU8.subarray(cloth, cloth + module._cloth_size()), recorder._cloth_to_record());
      }
      size = recorder._record_webp(woven, module._background_clear());
    }
    if (!size) return {refusal: 'too large for the memory of the page'};
    const start = recorder._recorded_loop();
    return {loop: new Blob([recorder.HEAPU8.subarray(start, start + size)], {type: `image/${format}`})};
  },
};

let answered = Promise.resolve();
onmessage = ({data: {question, detail}}) => {
  answered = answered.then(async () => {
    let module;
    try {
      module = await made;
    } catch {
      postMessage(cannotBeHad);
      return;
    }
    try {
      postMessage(await answers[question](module, detail));
    } catch {
      postMessage({refusal: 'too large for the memory of the page'});
    }
  });
};
