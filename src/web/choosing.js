// What the page asks of its second module, fetched with it only when the
// reader asks for a flag of their own, a surround or a loop: a picture as the
// browser decodes it or stripes made into the cloth, a surround, and the loop
// of the flag chosen as `flag --output=loop.gif` or `loop.webp` writes it; a
// country's flag is one such picture. With them come the page's own
// controls. The module works beside the page (making-worker.js), so that the
// flag's frames go on meanwhile. Each answer is a few words of why not, and
// how to ask, or what was asked for.

// A larger picture is refused before it is drawn out whole, as the program
// on Linux refuses it: 50 million pixels take 200 MB drawn out.
const largestPicture = 50000000;
const cannotBeHad = {refusal: 'the page\'s program for it, making.wasm, is missing or damaged'};

// The worker, started when first asked, with what it has yet to answer.
let worker = null;
const waiting = [];
let workerLost = false;
function startedWorker() {
  if (!worker) {
    worker = new Worker('making-worker.js', {type: 'module'});
    worker.addEventListener('message', ({data}) => waiting.shift()(data));
    // Its script or the module's could not be had.
    worker.addEventListener('error', () => {
      workerLost = true;
      for (const answer of waiting.splice(0)) answer(cannotBeHad);
    });
  }
  return worker;
}

// The worker's answer; what cannot be handed to it throws.
function ask(question, detail, transfer = []) {
  if (workerLost) return cannotBeHad;
  return new Promise(answer => {
    startedWorker().postMessage({question, detail}, transfer);
    waiting.push(answer);
  });
}

function withHowToAsk(answer, howToAsk) {
  return answer.refusal ? {refusal: `${answer.refusal}; ${howToAsk}`} : answer;
}

// Stripes, from the address's ?stripes= or ?flag=, which takes them as the
// command line's --flag does.
async function clothOfStripesIn(key, stripes) {
  return withHowToAsk(await ask('stripes', stripes),
    `write 2 to 4 colours, names or hex digits, such as ?${key}=black,red,gold or ?${key}=0057b7,ffd700`);
}

export function clothOfStripes(stripes) {
  return clothOfStripesIn('stripes', stripes);
}

// The picture as the browser decodes it, or why not. Its size is known
// before it is drawn out whole; it is then decoded away from the page's
// frames, where the browser can (an SVG it draws only here).
async function bitmapOf(file) {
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
    return await createImageBitmap(file).catch(() => createImageBitmap(image)).catch(() => {
      throw new Error('not a picture this browser can read');
    });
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
  let bitmap;
  try {
    bitmap = await bitmapOf(file);
  } catch (error) {
    return {refusal: error.message};
  }
  try {
    return await ask('picture', {bitmap, stretch: fit === 'stretch'}, [bitmap]);
  } catch {
    return {refusal: 'a picture whose pixels this browser keeps from the page'};
  }
}

// The names the page's copy of the set answers to, one a line, as
// `flag --flag=list` prints them; fetched once, when first asked for.
let flagNames = null;
async function namedFlag(name) {
  flagNames ??= fetch('flags/names.txt').then(response => (response.ok ? response.text() : ''), () => '')
    .then(names => new Set(names.split('\n').filter(Boolean)));
  return (await flagNames).has(name.toLowerCase());
}

// A country's flag by the names the command line's --flag takes, fetched
// only once it is known to be there, or stripes.
export async function clothOfFlag(name) {
  if (name.includes(',')) return clothOfStripesIn('flag', name);
  const noSuchFlag = {refusal: 'the page has no such flag; write a country\'s two-letter code, such as ?flag=fr or ' +
    '?flag=MX, another name of the page\'s flags/names.txt, or stripes, such as ?flag=black,red,gold'};
  if (!await namedFlag(name)) return noSuchFlag;
  let drawing;
  try {
    const response = await fetch(`flags/${name.toLowerCase()}.svg`);
    if (!response.ok) return noSuchFlag;
    drawing = new Blob([await response.arrayBuffer()], {type: 'image/svg+xml'});
  } catch {
    return noSuchFlag;
  }
  // The set draws every flag at 4:3, no flag's own shape.
  const cloth = await clothOfPicture(drawing, 'stretch');
  lastPicture = null;
  return cloth;
}

// The picture chosen last in another fit; nothing where there is none.
export function refit(fit) {
  return lastPicture ? clothOfPicture(lastPicture, fit) : {};
}

// The flag chosen, or the usual one, in a surround of "none" (clear in the
// loops, black on the screen) or a colour as a stripe takes it.
export async function clothInBackground(colour) {
  return withHowToAsk(await ask('background', colour),
    'write a colour as for stripes, or none, such as ?background=navy');
}

// The loop downloaded as loop.gif or loop.webp (`format`), or why not.
export async function saveLoop(format) {
  const {refusal, loop} = await ask('loop', format);
  if (refusal) return {refusal};
  const link = document.createElement('a');
  link.href = URL.createObjectURL(loop);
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
