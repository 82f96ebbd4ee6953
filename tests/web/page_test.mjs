// The page in a real headless Chromium, against the native program run by
// the same test: the same frames, the same pixels on the canvas, real keys,
// bad addresses, and the page's speed and size. (Its 70 Hz, its layout,
// key files and the page from the disk have files of their own here.)
//
//   node --test tests/web/        (VELMIC_SITE, VELMIC_A, VELMIC_B: where the builds are)
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { decodePng } from './png.mjs';
import {
  KEY_SCRIPT, NATIVE, REPORT, SCREEN_H, SCREEN_W, SITE, checksum, endOf, nativeFrames, servedPage, until,
} from './support.mjs';

const SCRIPT_FRAMES = 300;

const dacTo8bit = level => Math.floor(((level & 63) * 255 + 31) / 63);

const served = servedPage();
const open = served.open;

describe('the same frames as the native program', () => {
  for (const [variant, timing] of [['a', 'display'], ['b', 'vga']]) {
    test(`variant ${variant}, ${SCRIPT_FRAMES} frames of a key script, paced by ${timing}`, async () => {
      const page = await open(`?variant=${variant}&timing=${timing}&frames=${SCRIPT_FRAMES}&keys=${KEY_SCRIPT}&checksums=1`);
      await endOf(page);
      const shown = await page.evaluate(() => ({ checksums: velmic.checksums, report: velmic.report, code: velmic.exitCode }));
      const expected = nativeFrames(variant, ['--frames', String(SCRIPT_FRAMES), '--keys', KEY_SCRIPT]).map(checksum);
      assert.equal(expected.length, SCRIPT_FRAMES);
      assert.deepEqual(shown.checksums, expected);
      assert.match(shown.report, REPORT);
      assert.equal(shown.code, 1);
      assert.deepEqual(page.errors, []);
      await page.close();
    });
  }
});

// Where each device pixel of the letterbox takes its screen pixel: the one
// under its centre. On an exact edge between two either is nearest.
function sourcesOf(i, scaled, screen) {
  const twice = (2 * i + 1) * screen;  // 2 * scaled * (source position)
  const s = Math.floor(twice / (2 * scaled));
  return twice % (2 * scaled) === 0 && s > 0 ? [s, s - 1] : [s];
}

describe('the same pixels on the canvas', () => {
  const PAUSE_AT = 75;
  for (const scale of [1, 2]) {
    test(`device scale ${scale}: the frame shown, palette-expanded, nearest-neighbour at 4:3`, async () => {
      const page = await open(`?variant=b&keys=${KEY_SCRIPT}&pause=${PAUSE_AT}&scale=nearest`,
        { width: 800, height: 600, deviceScaleFactor: scale });
      await until(page, n => velmic.paused && velmic.framesShown === n, PAUSE_AT);
      const shown = await page.evaluate(() => {
        const r = document.getElementById('picture').getBoundingClientRect();
        const s = document.getElementById('stage').getBoundingClientRect();
        const c = document.getElementById('picture');
        return { frame: velmic.lastFrame(), palette: velmic.palette(), backing: [c.width, c.height],
                 rect: [r.left, r.top, r.width, r.height], stage: [s.width, s.height] };
      });
      const frame = nativeFrames('b', ['--frames', String(PAUSE_AT), '--keys', KEY_SCRIPT])[PAUSE_AT - 1];
      assert.deepEqual(shown.frame, Array.from(frame));
      // Variant B's entry 255, the light's marker: white at full scale.
      assert.deepEqual(shown.palette.slice(765), [63, 63, 63]);
      const shot = decodePng(await page.screenshot({ type: 'png' }));
      assert.equal(shot.width, 800 * scale);

      const [x0, y0, w, h] = shown.rect.map(v => Math.round(v * scale));
      const [stageW, stageH] = shown.stage.map(v => Math.round(v * scale));
      // Drawn at the device's pixels, the largest 4:3 that fits, centred.
      assert.deepEqual(shown.backing, [w, h]);
      assert.ok(Math.abs(w * 3 - h * 4) <= 4, `${w} x ${h} is not 4:3`);
      assert.ok(w === stageW || h === stageH, `${w} x ${h} does not fill ${stageW} x ${stageH}`);
      assert.ok(Math.abs(x0 - (stageW - w) / 2) <= 1 && Math.abs(y0 - (stageH - h) / 2) <= 1);

      const colour = index => [0, 1, 2].map(c => dacTo8bit(shown.palette[3 * index + c]));
      let wrong = 0, first = '';
      for (let y = 0; y < stageH; y++) {
        const rows = y >= y0 && y < y0 + h ? sourcesOf(y - y0, h, SCREEN_H) : null;
        for (let x = 0; x < stageW; x++) {
          const at = (y * shot.width + x) * 4;
          const got = [shot.pixels[at], shot.pixels[at + 1], shot.pixels[at + 2]];
          const cols = rows && x >= x0 && x < x0 + w ? sourcesOf(x - x0, w, SCREEN_W) : null;
          const allowed = cols ? rows.flatMap(r => cols.map(c => colour(frame[r * SCREEN_W + c]))) : [[0, 0, 0]];
          if (!allowed.some(c => c.every((v, k) => v === got[k]))) {
            if (wrong++ === 0) first = `(${x}, ${y}) is ${got}, not ${allowed[0]}`;
          }
        }
      }
      assert.equal(wrong, 0, `${wrong} device pixels differ, first ${first}`);
      await page.close();
    });
  }
});

describe('real keys', () => {
  test('arrows steer the light, Shift alone does nothing, Esc ends with the report', async () => {
    const page = await open('?checksums=1');
    await until(page, () => velmic.framesShown >= 5);
    // What the browser would have done with each key: scroll, for one.
    await page.evaluate(() => {
      window.allowed = [];
      addEventListener('keydown', event => { if (!event.defaultPrevented) window.allowed.push(event.code); });
    });
    const startedAt = Date.now();
    for (let i = 0; i < 10; i++) {
      await page.keyboard.press(i % 2 ? 'ArrowLeft' : 'Numpad4');
      await new Promise(r => setTimeout(r, 60));
    }
    for (const shift of ['ShiftLeft', 'ShiftRight']) {
      await page.keyboard.down(shift);
      await new Promise(r => setTimeout(r, 60));
      await page.keyboard.up(shift);
    }
    const beforeEsc = await page.evaluate(() => ({ frame: velmic.lastFrame(), state: velmic.state }));
    assert.equal(beforeEsc.state, 'running');
    await new Promise(r => setTimeout(r, 1000));
    await page.keyboard.press('Escape');
    await endOf(page);
    const seconds = (Date.now() - startedAt) / 1000;
    const end = await page.evaluate(() => ({
      typed: velmic.typedKeys, report: velmic.report, lines: velmic.textLines, frames: velmic.framesShown,
      checksums: velmic.checksums, code: velmic.exitCode, frameMs: velmic.frameMs,
      allowed: window.allowed,
      canvasHidden: document.getElementById('picture').hidden,
    }));
    // Ten steps to the left, nothing from Shift, then Esc.
    assert.deepEqual(end.typed.map(([, scan]) => scan), [...Array(10).fill(0x4b), 0x01]);
    // The light's marker (colour 255, the only pixel of it) has left the
    // centre towards the left.
    const marker = beforeEsc.frame.indexOf(255);
    assert.equal(beforeEsc.frame.lastIndexOf(255), marker);
    assert.equal(Math.floor(marker / SCREEN_W), 100);
    assert.ok(marker % SCREEN_W < 150, `the marker is at x = ${marker % SCREEN_W}`);
    // The text screen: the report as written, on its second line.
    assert.match(end.report, REPORT);
    assert.ok(end.canvasHidden);
    assert.equal(end.lines.length, 25);
    assert.ok(end.lines.every(line => line.length === 80));
    assert.equal(end.lines[1].trimEnd(), end.report.slice(2));
    // A rate the page's pacing explains: the frames it showed in the time
    // they took, within the report's resolution of one 55 ms tick.
    const rate = Number(end.report.slice(2, 8));
    const shownRate = 1000 / end.frameMs;
    assert.ok(Math.abs(rate - shownRate) < shownRate * 0.15, `reported ${rate}, shown at ${shownRate.toFixed(2)}/s`);
    assert.ok(end.frames > 20 && end.frames < seconds * 250, `${end.frames} frames in ${seconds} s`);
    assert.equal(end.code, 1);
    assert.deepEqual(end.allowed, []);
    // The keys as the program got them, typed into the native program in
    // the same frames, give the same frames.
    const keys = end.typed.map(([frame, scan]) => `${frame}:${scan.toString(16).padStart(2, '0')}`).join(',');
    assert.deepEqual(end.checksums, nativeFrames('a', ['--keys', keys]).map(checksum));
    // Enter on the text screen starts it again.
    await page.keyboard.press('Enter');
    await until(page, () => velmic.state === 'running' && velmic.framesShown >= 3);
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});

describe('the page around the program', () => {
  test('the touch screen\'s buttons type the control keys and end the demo', async () => {
    const page = await open('?variant=b', { width: 844, height: 390, deviceScaleFactor: 2, hasTouch: true, isMobile: true });
    await until(page, () => velmic.framesShown >= 5);
    const codes = ['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'NumpadAdd', 'NumpadSubtract'];
    for (const code of codes) {
      await page.tap(`#touch button[data-code="${code}"]`);
      await new Promise(r => setTimeout(r, 80));
    }
    assert.equal(await page.evaluate(() => velmic.state), 'running');
    await page.tap('#touch button[data-code="Escape"]');
    await endOf(page);
    const typed = await page.evaluate(() => velmic.typedKeys.map(([, scan]) => scan));
    assert.deepEqual(typed, [0x4b, 0x4d, 0x48, 0x50, 0x4e, 0x4a, 0x01]);
    await page.close();
  });

  test('Pause, the key or the button, holds the run until a key it does not type', async () => {
    const page = await open('?checksums=1');
    await until(page, () => velmic.framesShown >= 5);
    await page.focus('#stage');
    for (const resume of ['key', 'button']) {
      if (resume === 'key') await page.keyboard.press('Pause');
      else await page.click('#pause');
      await until(page, () => velmic.held);
      const held = await page.evaluate(() => velmic.framesShown);
      assert.equal(await page.evaluate(() => document.getElementById('pause').textContent), 'Resume');
      await new Promise(r => setTimeout(r, 300));
      assert.equal(await page.evaluate(() => velmic.framesShown), held);
      if (resume === 'key') await page.keyboard.press('KeyQ');
      else await page.click('#pause');
      await until(page, n => !velmic.held && velmic.framesShown > n + 5, held);
      assert.equal(await page.evaluate(() => velmic.state), 'running');
    }
    assert.deepEqual(await page.evaluate(() => velmic.typedKeys), []);
    await page.keyboard.press('Escape');
    await endOf(page);
    // Held for over half a second of about two: the ticks went on.
    assert.ok(Number((await page.evaluate(() => velmic.report)).trim().split(' ')[0]) < 66,
      await page.evaluate(() => velmic.report));
    await page.close();
  });

  test('a run without pacing leaves nothing behind its breaths', async () => {
    const page = await open('?timing=none&frames=20000&pause=1000');
    const cdp = await page.createCDPSession();
    const listeners = async () => {
      await cdp.send('HeapProfiler.collectGarbage');
      return (await cdp.send('Memory.getDOMCounters')).jsEventListeners;
    };
    await until(page, () => velmic.paused);
    const early = await listeners();
    await page.evaluate(() => velmic.pause(false));
    await endOf(page);
    assert.equal(await page.evaluate(() => velmic.framesShown), 20000);
    assert.equal(await listeners(), early);
    await page.close();
  });

  test('no touch buttons where there is a keyboard and a mouse', async () => {
    const page = await open('');
    await until(page, () => velmic.framesShown >= 1);
    assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('touch')).display), 'none');
    await page.close();
  });

  test('choosing the other variant ends the run through its exit and starts that one', async () => {
    const page = await open('?frames=100000');
    await until(page, () => velmic.framesShown >= 5);
    await page.select('#variant', 'b');
    // The address changes first; the new run starts once the old one has gone through its exit.
    await until(page, () => location.search.includes('variant=b') && velmic.runs === 2 && velmic.state === 'running' &&
                            velmic.framesShown >= 3);
    const shown = await page.evaluate(() => ({ search: location.search, palette: velmic.palette(), frame: velmic.lastFrame(),
                                               runs: velmic.runs }));
    assert.equal(shown.runs, 2);
    assert.deepEqual(new URLSearchParams(shown.search).get('frames'), '100000');
    assert.deepEqual(shown.palette.slice(765), [63, 63, 63]);  // variant B's white
    assert.equal(shown.frame[319], 0);                         // and its clear colour
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});

describe('bad addresses', () => {
  const CASES = [
    ['?keys=1:4', 'keys: entry 1: the scan code must be two hex digits'],
    ['?keys=5:4B,2:4D', 'keys: entry 2: frames must not decrease'],
    ['?frames=abc', "frames: 'abc' is not a positive whole number"],
    ['?frames=0', "frames: '0' is not a positive whole number"],
    ['?variant=c', "variant: 'c' is not a or b"],
    ['?pause=0', "pause: '0' is not a frame number from 1"],
    ['?scale=crisp', "scale: 'crisp' is not sharp, nearest, integer or crt"],
    ['?frame=10', "unknown parameter 'frame'"],
    ['?keys=1:%1b%5b2J', 'keys: entry 1: the scan code must be two hex digits'],
    // Markup, a line end and a C1 control in a quoted value: shown as text, escaped.
    ['?variant=%3Cb%3Ex%3C%2Fb%3E%0a%c2%9b', "variant: '<b>x</b>\\x0A\\xC2\\x9B' is not a or b"],
  ];
  for (const [query, message] of CASES) {
    test(`${query} shows what is wrong`, async () => {
      const page = await open(query);
      await endOf(page);
      const shown = await page.evaluate(() => ({
        state: velmic.state, message: velmic.message, frames: velmic.framesShown,
        canvas: !document.getElementById('picture').hidden,
        visible: getComputedStyle(document.getElementById('message')).display !== 'none',
        elements: document.getElementById('message').children.length,
      }));
      assert.equal(shown.state, 'refused');
      assert.ok(shown.message.includes(message), shown.message);
      assert.equal(shown.elements, 0, 'the message holds markup');
      assert.ok(shown.visible && !shown.canvas);
      assert.equal(shown.frames, 0);
      await page.close();
    });
  }
});

describe('speed and size', () => {
  const FRAMES = 1000;
  test(`a headless run of ${FRAMES} frames, against the native x87 build`, async t => {
    // The best of three runs on each side: the machine may be busy.
    let pageMs = Infinity;
    for (let i = 0; i < 3; i++) {
      const page = await open(`?timing=none&frames=${FRAMES}`);
      await endOf(page);
      const shown = await page.evaluate(() => ({ frames: velmic.framesShown, ms: velmic.frameMs, report: velmic.report }));
      assert.equal(shown.frames, FRAMES);
      assert.match(shown.report, REPORT);
      pageMs = Math.min(pageMs, shown.ms);
      await page.close();
    }
    // The native frame without the process's start and end: the time that
    // ten thousand more frames add, the best of three.
    const nativeRun = frames => {
      let best = Infinity;
      for (let i = 0; i < 3; i++) {
        const start = process.hrtime.bigint();
        const run = spawnSync(NATIVE.a, ['--headless', '--frames', String(frames)]);
        best = Math.min(best, Number(process.hrtime.bigint() - start) / 1e6);
        assert.equal(run.status, 1);
      }
      return best;
    };
    const nativeMs = (nativeRun(FRAMES + 10_000) - nativeRun(FRAMES)) / 10_000;
    const line = `page frame ${pageMs.toFixed(3)} ms, native ${nativeMs.toFixed(3)} ms: ${(pageMs / nativeMs).toFixed(2)}x (goal: at most 4x)`;
    t.diagnostic(line);
    console.log(line);
  });

  // velmic.html, the page in one file for the disk, is no file the page
  // loads: it has a limit of its own.
  test('the page is at most 250 KB before compression, and the page in one file 350 KB', t => {
    const files = fs.readdirSync(SITE).filter(name => fs.statSync(path.join(SITE, name)).isFile());
    const sizes = files.filter(name => name !== 'velmic.html').map(name => [name, fs.statSync(path.join(SITE, name)).size]);
    const total = sizes.reduce((sum, [, size]) => sum + size, 0);
    const oneFile = fs.statSync(path.join(SITE, 'velmic.html')).size;
    t.diagnostic(sizes.map(([name, size]) => `${name} ${size}`).join(', ') + `: ${total} bytes; velmic.html ${oneFile}`);
    for (const name of ['index.html', 'retrace.js', 'page.js', 'page.css', 'velmic.js', 'velmic.wasm']) {
      assert.ok(files.includes(name), name);
    }
    assert.ok(total <= 250_000, `${total} bytes`);
    assert.ok(oneFile <= 350_000, `velmic.html: ${oneFile} bytes`);
  });
});
