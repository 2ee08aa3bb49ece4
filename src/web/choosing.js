// What the page asks of its second module (making.cpp), fetched with it only
// when the reader asks for a flag of their own, a surround or a loop: a
// picture as the browser decodes it or stripes made into the cloth, a
// surround's colour, and the loop of the flag chosen as `flag
// --output=loop.gif` or `loop.webp` writes it; a country's flag is one such
// picture. Each answer is a few words of why not, or what was asked for.
import making from './making.js';

// A larger picture is refused before it is drawn out whole, as the program
// on Linux refuses it: 50 million pixels take 200 MB drawn out.
const largestPicture = 50000000;

const made = await making({files: {}});

// Bytes copied into the module's memory for one call, which answers with a
// few words of why it refused them, or with none: then the cloth it made, a
// copy for the page's first module to weave, and whether that needs the first
// module built to show its own colours.
function clothOf(bytes, call) {
  const pointer = made._malloc(bytes.length);
  if (!pointer) return {refusal: 'too large for the memory of the page'};
  try {
    made.HEAPU8.set(bytes, pointer);
    const refusal = made.UTF8ToString(call(pointer));
    if (refusal) return {refusal};
    const woven = made._chosen_cloth();
    return {cloth: made.HEAPU8.slice(woven, woven + made._cloth_size()), ownColours: made._chosen_many_colours()};
  } finally {
    made._free(pointer);
  }
}

export function clothOfStripes(stripes) {
  return clothOf(new TextEncoder().encode(`${stripes}\0`), pointer => made._choose_stripes(pointer));
}

// The picture as the browser decodes it, in 8-bit RGBA, or why not. Its
// size is known before it is drawn out whole.
async function pixelsOf(file) {
  const url = URL.createObjectURL(file);
  try {
    const image = new Image();
    await new Promise((resolve, reject) => {
      image.onload = resolve;
      image.onerror = () => reject(new Error('not a picture this browser can read'));
      image.src = url;
    });
    const width = image.naturalWidth;
    const height = image.naturalHeight;
    if (width * height > largestPicture) {
      throw new Error(`${width} x ${height} pixels, more than the ${largestPicture / 1e6} million a picture may have`);
    }
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext('2d', {willReadFrequently: true});
    context.drawImage(image, 0, 0);
    return {rgba: context.getImageData(0, 0, width, height).data, width, height};
  } finally {
    URL.revokeObjectURL(url);
  }
}

// `stretch`: stretched to the cloth, else at its own width for its height.
export async function clothOfPicture(file, stretch = false) {
  try {
    const {rgba, width, height} = await pixelsOf(file);
    return clothOf(rgba, pointer => made._choose_picture(pointer, width, height, stretch));
  } catch (error) {
    return {refusal: error.message};
  }
}

// A country's flag from the page's copy of the set, fetched only when asked
// for, by the names the command line's --flag takes.
export async function clothOfFlag(name) {
  if (!/^[a-z_]+$/i.test(name)) return {refusal: 'the page has no such flag'};
  let drawing;
  try {
    const response = await fetch(`flags/${name.toLowerCase()}.svg`);
    if (!response.ok) return {refusal: 'the page has no such flag'};
    drawing = new Blob([await response.arrayBuffer()], {type: 'image/svg+xml'});
  } catch {
    return {refusal: 'the page has no such flag'};
  }
  // The set draws every flag at 4:3, no flag's own shape.
  return clothOfPicture(drawing, true);
}

// "none" or a colour as a stripe takes it: its 0-63 red, green and blue for
// the first module, which shows "none" as black, or why not.
export function backgroundOf(colour) {
  const bytes = new TextEncoder().encode(`${colour}\0`);
  const pointer = made._malloc(bytes.length);
  if (!pointer) return {refusal: 'too large for the memory of the page'};
  try {
    made.HEAPU8.set(bytes, pointer);
    const refusal = made.UTF8ToString(made._choose_background(pointer));
    if (refusal) return {refusal};
    const at = made._chosen_background();
    return {background: [...made.HEAPU8.subarray(at, at + 3)]};
  } finally {
    made._free(pointer);
  }
}

// `format`: 'gif' or 'webp'.
export function recordedLoop(format) {
  const size = made._record(format === 'webp');
  if (!size) return {refusal: 'too large for the memory of the page'};
  const at = made._recorded_loop();
  return {loop: new Blob([made.HEAPU8.subarray(at, at + size)], {type: `image/${format}`})};
}
