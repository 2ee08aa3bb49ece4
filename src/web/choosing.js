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

// A refusal of what the address asked for, with how to ask for it.
function withHowToAsk(answer, howToAsk) {
  return answer.refusal ? {refusal: `${answer.refusal}; ${howToAsk}`} : answer;
}

// "#" starts the address's fragment: a colour's is written %23, or left out.
export function clothOfStripes(stripes) {
  return withHowToAsk(clothOf(new TextEncoder().encode(`${stripes}\0`), pointer => made._choose_stripes(pointer)),
    'write 2 to 4 colours, names or hex digits, such as ?stripes=black,red,gold or ?stripes=0057b7,ffd700');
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

// The picture chosen last, to fit again.
let lastPicture = null;

// At its own width for its height (`fit` own), or stretched to the cloth;
// as the address asks unless told.
export async function clothOfPicture(file, fit = new URLSearchParams(location.search).get('fit') ?? 'own') {
  if (fit !== 'own' && fit !== 'stretch') return {refusal: `?fit=${fit.slice(0, 60)} is neither own nor stretch`};
  lastPicture = file;
  try {
    const {rgba, width, height} = await pixelsOf(file);
    return clothOf(rgba, pointer => made._choose_picture(pointer, width, height, fit === 'stretch'));
  } catch (error) {
    return {refusal: error.message};
  }
}

// A country's flag from the page's copy of the set, fetched only when asked
// for, by the names the command line's --flag takes.
export async function clothOfFlag(name) {
  return withHowToAsk(await flagCloth(name), 'write a country\'s two-letter code, such as ?flag=fr or ?flag=MX');
}

// The picture chosen last in another fit; nothing where there is none.
export function refit(fit) {
  return lastPicture ? clothOfPicture(lastPicture, fit) : {};
}

async function flagCloth(name) {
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
  const cloth = await clothOfPicture(drawing, 'stretch');
  lastPicture = null;
  return cloth;
}

// The flag chosen, or the usual one, in a surround of "none" (clear in the
// loops, black on the screen) or a colour as a stripe takes it.
export function clothInBackground(colour) {
  return withHowToAsk(clothOf(new TextEncoder().encode(`${colour}\0`), pointer => made._choose_background(pointer)),
    'write a colour as for stripes, or none, such as ?background=navy');
}

// The third module, for the WebP alone, fetched and started when first asked for.
let webpStarted = null;

// The loop of the flag chosen, in the surround chosen, as the command line
// writes loop.gif or loop.webp (`format`): its bytes in the memory of the
// module that made it, or nothing where memory ran out.
async function recorded(format) {
  if (format === 'gif') {
    const size = made._record_gif();
    return size && made.HEAPU8.subarray(made._recorded_loop(), made._recorded_loop() + size);
  }
  webpStarted ??= import('./making-webp.js').then(({default: start}) => start({files: {}}));
  const webp = await webpStarted;
  const woven = made._flag_chosen();
  if (woven) webp.HEAPU8.set(made.HEAPU8.subarray(made._chosen_cloth(), made._chosen_cloth() + made._cloth_size()),
    webp._cloth_to_record());
  const size = webp._record_webp(woven, made._background_clear());
  return size && webp.HEAPU8.subarray(webp._recorded_loop(), webp._recorded_loop() + size);
}

// The loop downloaded as loop.gif or loop.webp (`format`), or why not.
export async function saveLoop(format) {
  let bytes;
  try {
    bytes = await recorded(format);
  } catch {
    return {refusal: 'the page\'s program for it, making-webp.wasm, is missing or damaged'};
  }
  if (!bytes) return {refusal: 'too large for the memory of the page'};
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([bytes], {type: `image/${format}`}));
  link.download = `loop.${format}`;
  link.click();
  // Let go of once the download has surely taken it.
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  return {};
}

// The page's own controls for what the address asks for: a country by its
// name from a list that filters as one types (an input with a datalist, which
// keyboards and screen readers know), stripes, the surround and a picture's
// fit, each as the address has it. Each choice goes to `apply(name, value)`.
// Made when first asked for; asked again, shown or hidden.
let maker = null;
export async function toggleMaker(apply) {
  if (maker) {
    maker.hidden = !maker.hidden;
    return {};
  }
  let countries = [];
  try {
    countries = await (await fetch('flags/names.json')).json();
  } catch {
    // Without the list, a code typed in still works.
  }
  const codeOf = new Map(countries.map(([code, name]) => [name.toLowerCase(), code]));
  const address = new URLSearchParams(location.search);
  maker = document.createElement('form');
  maker.id = 'maker';
  maker.className = 'control';
  maker.setAttribute('aria-label', 'Make a flag');
  Object.assign(maker.style, {position: 'absolute', top: '0', left: '0', display: 'grid', gap: '0.5em',
    gridTemplateColumns: 'auto 1fr', alignItems: 'center', padding: '1em 1ch', cursor: 'auto', margin: '0'});
  const list = document.createElement('datalist');
  list.id = 'countries';
  for (const [code, name] of countries) list.append(new Option(code, name));
  const fields = [
    ['flag', 'Country', 'input', countries.find(([code]) => code === address.get('flag')?.toLowerCase())?.[1]],
    ['stripes', 'Stripes', 'input'],
    ['background', 'Surround', 'input'],
    ['fit', 'A picture\'s fit', 'select'],
  ];
  for (const [name, text, kind, shown] of fields) {
    const label = document.createElement('label');
    label.textContent = text;
    label.htmlFor = `maker-${name}`;
    const field = document.createElement(kind);
    field.id = `maker-${name}`;
    field.className = 'control';
    field.style.margin = '0';
    if (kind === 'select') {
      field.append(new Option('its own shape', 'own'), new Option('stretched', 'stretch'));
    } else {
      field.placeholder = {flag: 'France, fr, …', stripes: 'black,red,gold', background: 'navy, ffd700 or none'}[name];
    }
    if (name === 'flag') field.setAttribute('list', list.id);
    field.value = shown ?? address.get(name) ?? field.value;
    field.addEventListener('change', () => {
      const value = field.value.trim();
      if (value) apply(name, name === 'flag' ? codeOf.get(value.toLowerCase()) ?? value : value);
    });
    maker.append(label, field);
  }
  maker.append(list);
  maker.addEventListener('submit', event => event.preventDefault());
  document.getElementById('text-screen').append(maker);
  maker.querySelector('input').focus();
  return {};
}
