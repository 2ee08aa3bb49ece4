// The page's own controls ("Make a flag"): a country picked by its name from
// a list that filters as one types, stripes and the surround, each waved at
// once and written into the address, whose link gives the same loops again;
// "Save GIF" and "Save WebP" give the command line's loops of stripes and a
// surround chosen, byte for byte (a country's flag is drawn by the browser
// here and by librsvg there).
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { commandLineLoop, exactView, savedLoop, withBrowser } from './harness.mjs';

async function expectLoops(page, options) {
  for (const format of ['gif', 'webp']) {
    const saved = await savedLoop(page, format);
    const expected = commandLineLoop(options, format);
    assert.ok(saved.equals(expected), `${options}, ${format}: ${saved.length} bytes, not the command line's ${expected.length}`);
  }
}

test('a country, stripes and the surround chosen on the page are waved, shared and saved', async () => {
  await withBrowser(async open => {
    const page = await open({...exactView, acceptDownloads: true}, {address: '/'});
    await page.getByRole('button', {name: 'Make a flag'}).click();

    // The list a screen reader announces as a combobox, filtered by what is typed.
    const country = page.getByRole('combobox', {name: 'Country'});
    await country.waitFor();
    assert.ok(await page.locator('#countries option[value="France"]').count() === 1);
    await country.fill('France');
    await country.press('Tab');
    await page.waitForURL(/\?flag=fr$/);

    const surround = page.getByRole('textbox', {name: 'Surround'});
    await surround.fill('none');
    await surround.press('Tab');
    await page.waitForURL(/\?flag=fr&background=none$/);
    const shared = await open({...exactView, acceptDownloads: true}, {address: '/?flag=fr&background=none'});
    for (const format of ['gif', 'webp']) {
      assert.ok((await savedLoop(page, format)).equals(await savedLoop(shared, format)), `the shared link's ${format}`);
    }

    // Stripes take the country's place in the address; the surround stays.
    const stripes = page.getByRole('textbox', {name: 'Stripes'});
    await stripes.fill('black,red,gold');
    await stripes.press('Tab');
    await page.waitForURL(/\?background=none&stripes=black%2Cred%2Cgold$/);
    await expectLoops(page, ['--stripes=black,red,gold', '--background=none']);

    // A refused colour says why and changes neither the flag nor the address.
    await surround.fill('nocolour');
    await surround.press('Tab');
    const notice = page.locator('#notice');
    await notice.waitFor();
    assert.match(await notice.textContent(), /^background=nocolour: .+; the flag goes on as it was\.$/);
    assert.match(page.url(), /\?background=none&stripes=black%2Cred%2Cgold$/);
  });
});
