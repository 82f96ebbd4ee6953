// The page's choices kept in the browser's storage: the palette menu, the
// scale menu and the "70 Hz" box, chosen in one visit, are those of the next visit where
// its address says nothing of them; where it does, the address wins, and
// what is kept stays. A kept value the page does not know is ignored.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { launch, serve } from './browser.mjs';
import { SITE, openPage, until } from './support.mjs';

let site, browser;
before(async () => {
  site = await serve(SITE);
  browser = await launch();
});
after(async () => {
  await browser?.close();
  await site?.close();
});

// What a visit at `query` runs, from its first frames: the clear colour
// tells the palette (A clears to 32, B to 0).
async function visit(query) {
  const page = await openPage(browser, site.url + query);
  await until(page, () => velmic.state === 'running' && velmic.framesShown >= 3);
  const shown = await page.evaluate(() => ({
    search: location.search, pacing: velmic.pacing, clear: velmic.lastFrame()[319],
    menu: document.getElementById('variant').value, box: document.getElementById('vga').checked,
    scale: velmic.scale, scaleMenu: document.getElementById('scale').value,
  }));
  assert.deepEqual(page.errors, []);
  await page.close();
  const variant = { 32: 'a', 0: 'b' }[shown.clear];
  assert.equal(shown.menu, variant, `the menu shows ${shown.menu}, the demo runs ${variant}`);
  assert.equal(shown.box, shown.pacing === 'vga');
  assert.equal(shown.scaleMenu, shown.scale);
  return { search: shown.search, variant, pacing: shown.pacing, scale: shown.scale };
}

describe('the choices kept for the next visit', () => {
  before(async () => {
    const page = await openPage(browser, site.url + '?frames=100000');
    await until(page, () => velmic.framesShown >= 3);
    await page.select('#variant', 'b');
    await until(page, () => velmic.runs === 2 && velmic.state === 'running');
    await page.click('#vga');
    await page.select('#scale', 'crt');
    await page.close();
  });

  const CASES = [
    ['', { search: '?variant=b&timing=display&scale=crt', variant: 'b', pacing: 'display', scale: 'crt' }],
    ['?variant=a', { search: '?variant=a&timing=display&scale=crt', variant: 'a', pacing: 'display', scale: 'crt' }],
    ['?timing=vga', { search: '?timing=vga&variant=b&scale=crt', variant: 'b', pacing: 'vga', scale: 'crt' }],
    ['?timing=none&frames=100000',
      { search: '?timing=none&frames=100000&variant=b&scale=crt', variant: 'b', pacing: 'none', scale: 'crt' }],
    ['?scale=sharp', { search: '?scale=sharp&variant=b&timing=display', variant: 'b', pacing: 'display', scale: 'sharp' }],
    ['?scale=integer', { search: '?scale=integer&variant=b&timing=display', variant: 'b', pacing: 'display', scale: 'integer' }],
    // What the address chose above was not kept.
    ['?frames=100000',
      { search: '?frames=100000&variant=b&timing=display&scale=crt', variant: 'b', pacing: 'display', scale: 'crt' }],
  ];
  for (const [query, expected] of CASES) {
    test(`a visit at '${query}' runs palette ${expected.variant}, paced by ${expected.pacing}, scaled ${expected.scale}`, async () => {
      assert.deepEqual(await visit(query), expected);
    });
  }

  test('kept values the page does not know: the defaults', async () => {
    const page = await openPage(browser, site.url + '?frames=1');
    await page.evaluate(() => {
      localStorage.setItem('velmic.variant', 'c');
      localStorage.setItem('velmic.timing', '<none>');
      localStorage.setItem('velmic.scale', 'blurry');
    });
    await page.close();
    assert.deepEqual(await visit(''), { search: '', variant: 'a', pacing: 'vga', scale: 'sharp' });
  });
});
