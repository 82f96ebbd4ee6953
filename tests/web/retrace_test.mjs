// The page's 70 Hz retrace (web/retrace.js) against fake browser clocks
// whose timers wake early and late, as the real ones do.
//
//   node --test tests/web/retrace_test.mjs
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';

const { VgaRetrace } = createRequire(import.meta.url)('../../web/retrace.js');
// What the VGA gives in mode 13h, written here and not taken from the file
// under test: 449 lines of 800 dots at 25.175 MHz.
const VGA_HZ = 25_175_000 / (800 * 449);
const VGA_RETRACE_MS = 1000 / VGA_HZ;

// A small seeded generator, so that every run sees the same timings.
function mulberry32(seed) {
  return () => {
    seed = (seed + 0x6d2b79f5) | 0;
    let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// How long setTimeout(ms) really sleeps (`n` counts the sleeps), how finely
// the page's clock moves, and how late after its retrace a frame may show.
// The first two as measured in this machine's browsers: Chromium sleeps whole
// milliseconds (setTimeout(14.27) wakes after 14.2 to 14.5 ms), clamps nested
// timeouts to 4 ms, and its clock moves in steps of 0.1 ms; Firefox sleeps as
// long, up to 1 ms later, with a clock of whole milliseconds (the same
// timeout reads as 13 to 15 ms).
const BROWSERS = [
  { name: 'Chromium', step: 0.1, lateMs: 1, sleep: (ms, random) => Math.max(Math.trunc(ms), 4) + 0.1 + 0.4 * random() },
  { name: 'Firefox', step: 1, lateMs: 2.5, sleep: (ms, random) => Math.max(Math.trunc(ms), 4) + random() },
  { name: 'a timer up to 2 ms early', step: 0.005, lateMs: 0.5, sleep: (ms, random) => Math.max(ms - 2 * random(), 0) },
  { name: 'a busy timer up to 8 ms late', step: 0.005, lateMs: 8.5, sleep: (ms, random) => ms + 8 * random() },
  // Every 70th sleep the page is held up for a tenth of a second: the
  // retraces in it go without a frame, and none is made up for later.
  { name: 'a stall of 100 ms a second', step: 0.1, lateMs: Infinity, stallEvery: 70, stallMs: 100,
    sleep: (ms, random) => Math.trunc(ms) + 0.3 * random() },
];

function fakeBrowser(model, seed) {
  const random = mulberry32(seed);
  let time = 1000 + 100 * random();  // the true time, in ms
  let sleeps = 0;
  const browser = {
    random,
    stalls: 0,
    get time() { return time; },
    work(ms) { time += ms; },
    clock: {
      now: () => Math.floor(time / model.step) * model.step,
      sleep: async ms => {
        time += model.sleep(ms, random);
        if (model.stallEvery && ++sleeps % model.stallEvery === 0) {
          time += model.stallMs;
          browser.stalls++;
        }
      },
      yieldTurn: async () => { time += 0.02 + 0.05 * random(); },
    },
  };
  return browser;
}

// The true times of the frames shown in `seconds`, each frame taking 0.5 to
// 3 ms of work from its retrace to its next wait, and the clock's reading at
// the first: retrace 0.
async function framesShown(model, seconds, seed) {
  const browser = fakeBrowser(model, seed);
  const retrace = new VgaRetrace(browser.clock, VGA_RETRACE_MS);
  const end = browser.time + seconds * 1000;
  const shown = [];
  let origin;
  while (browser.time < end) {
    await retrace.wait();
    origin ??= browser.clock.now();
    shown.push(browser.time);
    browser.work(0.5 + 2.5 * browser.random());
  }
  return { shown, origin, stalls: browser.stalls };
}

describe('the page\'s 70 Hz retrace, with timers that wake early and late', () => {
  for (const model of BROWSERS) {
    test(model.name, async () => {
      for (const seed of [1, 2, 3]) {
        const { shown, origin, stalls } = await framesShown(model, 5, seed);
        // Each frame on a retrace of its own, soon after it.
        let previous = -1;
        for (const [i, at] of shown.entries()) {
          const retrace = Math.floor((at - origin) / VGA_RETRACE_MS);
          const late = at - origin - retrace * VGA_RETRACE_MS;
          assert.ok(retrace > previous, `seed ${seed}: frame ${i} shows on retrace ${retrace} again`);
          assert.ok(late <= model.lateMs, `seed ${seed}: frame ${i} shows ${late.toFixed(2)} ms after its retrace`);
          previous = retrace;
        }
        const rate = (shown.length - 1) / ((shown.at(-1) - shown[0]) / 1000);
        if (model.stallMs) {
          // Each stall takes the retraces it covers, and no more.
          const retraces = previous + 1, lost = retraces - shown.length, covered = model.stallMs / VGA_RETRACE_MS;
          assert.ok(stalls >= 4, `seed ${seed}: ${stalls} stalls`);
          assert.ok(lost >= Math.floor(covered) * stalls && lost <= Math.ceil(covered) * stalls,
            `seed ${seed}: ${lost} retraces without a frame in ${stalls} stalls of ${model.stallMs} ms`);
        } else {
          assert.ok(Math.abs(rate - VGA_HZ) < VGA_HZ * 0.01, `seed ${seed}: ${rate.toFixed(3)} frames a second`);
        }
      }
    });
  }

  // With a clock that moves only when asked and sleeps that end exactly
  // when due, each frame shows on its retrace to the microsecond.
  test('the retraces are 25.175 MHz / (800 x 449) apart', async () => {
    let time = 0;
    const clock = { now: () => time, sleep: async ms => { time += ms; }, yieldTurn: async () => { time += 0.001; } };
    const retrace = new VgaRetrace(clock, VGA_RETRACE_MS);
    for (let k = 0; k <= 700; k++) {
      await retrace.wait();
      const late = time - k * VGA_RETRACE_MS;
      assert.ok(late >= -1e-9 && late < 0.005, `frame ${k} shows ${late.toFixed(4)} ms after retrace ${k}`);
    }
  });

  // Firefox's clock reads whole milliseconds; retrace 1007 falls on one
  // (1007 x 800 x 449 / 25,175 = 14,368 ms), so the wait for it ends with the
  // clock reading that very time. A frame that takes less than a millisecond
  // then asks for its retrace while the clock still reads it: it must wait
  // for the next.
  test('a clock in whole milliseconds and frames of 0.1 ms: never two frames on one retrace', async () => {
    let time = 0;
    const clock = { now: () => Math.floor(time), sleep: async ms => { time += ms; }, yieldTurn: async () => { time += 0.01; } };
    const retrace = new VgaRetrace(clock, VGA_RETRACE_MS);
    let previous = -1;
    for (let i = 0; i < 1010; i++) {
      await retrace.wait();
      const k = Math.floor(time / VGA_RETRACE_MS + 1e-9);
      assert.ok(k > previous, `frame ${i} shows on retrace ${k} again, at ${time.toFixed(3)} ms`);
      previous = k;
      time += 0.1;
    }
  });

  test('the first wait is on a retrace: it returns at once', async () => {
    const browser = fakeBrowser(BROWSERS[0], 7);
    const before = browser.time;
    await new VgaRetrace(browser.clock, VGA_RETRACE_MS).wait();
    assert.equal(browser.time, before);
  });
});
