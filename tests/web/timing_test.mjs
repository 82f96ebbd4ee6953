// The page's "70 Hz" box (timing=vga) in the real browsers: five seconds of
// frames at mode 13h's rate, and the report the program makes of them.
// Chromium's timeouts wake up to a millisecond early, Firefox's clock moves
// in whole milliseconds; retrace_test.mjs has both as fake clocks too.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { haveFirefox, launch, serve } from './browser.mjs';
import { SITE, endOf, openPage } from './support.mjs';

const VGA_HZ = 25_175_000 / (800 * 449);
const FRAMES = 351;  // five seconds

let site;
before(async () => { site = await serve(SITE); });
after(async () => { await site?.close(); });

describe('timing=vga', () => {
  for (const kind of ['chromium', 'firefox']) {
    const skip = kind === 'firefox' && !haveFirefox() ? 'no Firefox here (Debian\'s firefox-esr)' : false;
    test(`${kind}: ${FRAMES} frames at ${VGA_HZ.toFixed(3)} a second, and a report of about 070`, { skip }, async t => {
      const browser = await launch(kind);
      try {
        const page = await openPage(browser, `${site.url}?timing=vga&frames=${FRAMES}`);
        await endOf(page);
        const shown = await page.evaluate(() => ({ frames: velmic.framesShown, ms: velmic.frameMs, report: velmic.report }));
        const rate = 1000 / shown.ms, reported = Number(shown.report.slice(2, 8));
        t.diagnostic(`${kind}: ${rate.toFixed(3)} frames a second shown, ${reported} reported`);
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
