// The page's pace in the real browsers: by default the 70 Hz of mode 13h
// (the "70 Hz" box, timing=vga), five seconds of frames at that rate and the
// report the program makes of them; and the box turned off and on again in
// a run, which goes on at the display's rate and then at 70 Hz again.
// Chromium's timeouts wake up to a millisecond early, Firefox's clock moves
// in whole milliseconds; retrace_test.mjs has both as fake clocks too.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { haveFirefox, launch, serve } from './browser.mjs';
import { SITE, endOf, openPage, until } from './support.mjs';

// What the VGA gives, written here: 449 lines of 800 dots at 25.175 MHz.
const VGA_HZ = 25_175_000 / (800 * 449);
const FRAMES = 351;  // five seconds

let site;
before(async () => { site = await serve(SITE); });
after(async () => { await site?.close(); });

describe('the default pace: 70 Hz', () => {
  for (const kind of ['chromium', 'firefox']) {
    const skip = kind === 'firefox' && !haveFirefox() ? 'no Firefox here (Debian\'s firefox-esr)' : false;
    test(`${kind}: ${FRAMES} frames at ${VGA_HZ.toFixed(3)} a second, and a report of about 070`, { skip }, async t => {
      const browser = await launch(kind);
      try {
        const page = await openPage(browser, `${site.url}?frames=${FRAMES}`);
        await endOf(page);
        const shown = await page.evaluate(() => ({
          frames: velmic.framesShown, ms: velmic.frameMs, report: velmic.report, box: document.getElementById('vga').checked,
        }));
        const rate = 1000 / shown.ms, reported = Number(shown.report.slice(2, 8));
        t.diagnostic(`${kind}: ${rate.toFixed(3)} frames a second shown, ${reported} reported`);
        assert.ok(shown.box, 'the "70 Hz" box is not ticked');
        assert.equal(shown.frames, FRAMES);
        assert.ok(Math.abs(rate - VGA_HZ) < VGA_HZ * 0.01, `${rate.toFixed(3)} frames a second`);
        // The report counts whole ticks of the timer, about 91 in the run:
        // one more or less is 1.1%.
        assert.ok(Math.abs(reported - VGA_HZ) < VGA_HZ * 0.02, shown.report);
        assert.deepEqual(page.errors, []);
      } finally {
        await browser.close();
      }
    });
  }
});

// The frames a second shown over two seconds of the page's clock, and the
// frames shown before and after them.
const measure = page => page.evaluate(() => new Promise(resolve => {
  const from = velmic.framesShown, at = performance.now();
  setTimeout(() => resolve({ from, to: velmic.framesShown, rate: (velmic.framesShown - from) / ((performance.now() - at) / 1000) }),
    2000);
}));

describe('the "70 Hz" box', () => {
  test('turned off and on in a run: the display\'s rate, then 70 Hz again, and the run goes on', async t => {
    const browser = await launch();
    try {
      const page = await openPage(browser, `${site.url}?frames=100000`);
      await until(page, () => velmic.framesShown >= 10);
      const vga = await measure(page);
      await page.click('#vga');
      const off = await page.evaluate(() => ({ search: location.search, pacing: velmic.pacing, box: document.getElementById('vga').checked }));
      const display = await measure(page);
      await page.click('#vga');
      const on = await page.evaluate(() => ({ search: location.search, pacing: velmic.pacing }));
      const again = await measure(page);
      const end = await page.evaluate(() => ({ runs: velmic.runs, state: velmic.state }));
      t.diagnostic(`${vga.rate.toFixed(2)}, then ${display.rate.toFixed(2)} (the display's), then ${again.rate.toFixed(2)} frames a second`);
      assert.deepEqual(off, { search: '?frames=100000&timing=display', pacing: 'display', box: false });
      assert.deepEqual(on, { search: '?frames=100000', pacing: 'vga' });
      // One run throughout: its frames go on counting.
      assert.deepEqual(end, { runs: 1, state: 'running' });
      assert.ok(vga.to <= display.from && display.to <= again.from, JSON.stringify([vga, display, again]));
      for (const { rate } of [vga, again]) assert.ok(Math.abs(rate - VGA_HZ) < VGA_HZ * 0.03, `${rate.toFixed(2)} frames a second at 70 Hz`);
      // Headless Chromium paints at 60 Hz.
      assert.ok(Math.abs(display.rate - 60) < 60 * 0.05, `${display.rate.toFixed(2)} frames a second at the display's rate`);
      assert.deepEqual(page.errors, []);
    } finally {
      await browser.close();
    }
  });
});
