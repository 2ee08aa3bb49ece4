// What the page asks of its second module, fetched with it only when the
// reader asks for a flag of their own or for the GIF: a picture as the
// browser decodes it or stripes made into the cloth, and the loop of the flag
// chosen as `flag --output=loop.gif` writes it; a country's flag is one such
// picture. The module works beside the page (making-worker.js), so that the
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

export async function clothOfPicture(file) {
  let bitmap;
  try {
    bitmap = await bitmapOf(file);
  } catch (error) {
    return {refusal: error.message};
  }
  try {
    return await ask('picture', bitmap, [bitmap]);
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
  return clothOfPicture(drawing);
}

export function recordedLoop() {
  return ask('loop');
}
