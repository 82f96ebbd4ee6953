// The page's scales in Chromium: each scale's picture on the screen at known
// sizes against one worked out here from the native frame with the module's
// own geometry (its place for the picture, sharp's factors and taps, crt's
// beam levels), within the browser's rounding; the scale menu changing the
// run on the screen. (choices_test.mjs keeps it for the next visit.)
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { decodePng } from './png.mjs';
import { KEY_SCRIPT, SCREEN_H, SCREEN_W, nativeFrames, servedPage, until } from './support.mjs';

const PAUSE_AT = 75;
const served = servedPage();
const dacTo8bit = level => Math.floor(((level & 63) * 255 + 31) / 63);
// The largest difference in a channel that the browser's own arithmetic
// makes: its blending of the beams in 8 bits, its smoothing's weights.
const TOLERANCE = { nearest: 0, integer: 0, sharp: 3, crt: 2 };  // measured: 2 and 1

// The screen pixel under the centre of output pixel i; on an exact edge
// between two, either.
function sourcesOf(i, scaled, screen) {
  const twice = (2 * i + 1) * screen;
  const s = Math.floor(twice / (2 * scaled));
  return twice % (2 * scaled) === 0 && s > 0 ? [s, s - 1] : [s];
}

const mix = (a, b, weight) => a.map((v, k) => (v * (256 - weight) + b[k] * weight) >> 8);

// What the page shows of `scale` in a stage of width x height device
// pixels: for each pixel the colours it may have ([r, g, b] lists).
function reference(scale, geometry, colourAt, width, height) {
  const { rect: r, taps, beams } = geometry;
  const black = [[0, 0, 0]];
  return (x, y) => {
    if (x < r.x || y < r.y || x >= r.x + r.w || y >= r.y + r.h) return black;
    const i = x - r.x, j = y - r.y;
    if (scale === 'sharp') {
      const tx = taps.x[i], ty = taps.y[j];
      const top = mix(colourAt(tx.first, ty.first), colourAt(tx.second, ty.first), tx.weight);
      const bottom = mix(colourAt(tx.first, ty.second), colourAt(tx.second, ty.second), tx.weight);
      return [mix(top, bottom, ty.weight)];
    }
    const rows = sourcesOf(j, r.h, SCREEN_H), cols = sourcesOf(i, r.w, SCREEN_W);
    const colours = rows.flatMap(row => cols.map(col => colourAt(col, row)));
    return scale === 'crt' ? colours.map(c => mix([0, 0, 0], c, beams[j])) : colours;
  };
}

describe('each scale draws what the module\'s geometry says', () => {
  const SIZES = [[800, 600, 1], [1000, 700, 1], [640, 520, 2]];
  for (const scale of ['sharp', 'nearest', 'integer', 'crt']) {
    for (const [width, height, ratio] of SIZES) {
      test(`${scale} at ${width} x ${height}, device scale ${ratio}`, async () => {
        const page = await served.open(`?variant=b&keys=${KEY_SCRIPT}&pause=${PAUSE_AT}&scale=${scale}`,
          { width, height, deviceScaleFactor: ratio });
        await until(page, n => velmic.paused && velmic.framesShown === n, PAUSE_AT);
        await new Promise(resolve => setTimeout(resolve, 100));  // the paint after the pause
        const shown = await page.evaluate(s => {
          const box = document.getElementById('stage').getBoundingClientRect();
          const ratio = devicePixelRatio;
          const w = Math.floor(box.width * ratio), h = Math.floor(box.height * ratio);
          // The place the page gave it (the module's, of whole CSS pixels),
          // and its size as the module works it out for those.
          const c = document.getElementById('picture').getBoundingClientRect();
          const g = velmic.geometry, size = velmic.pictureSize;
          const rect = { x: Math.round(c.left * ratio), y: Math.round(c.top * ratio), w: size.w, h: size.h };
          const fitted = g.rect(s, s === 'integer' ? w : w / ratio, s === 'integer' ? h : h / ratio);
          const fx = g.sharpFactor(rect.w, 320), fy = g.sharpFactor(rect.h, 200);
          const taps = {
            x: Array.from({ length: rect.w }, (_, i) => g.sharpTap(i, rect.w, 320, fx)),
            y: Array.from({ length: rect.h }, (_, j) => g.sharpTap(j, rect.h, 200, fy)),
          };
          const beams = Array.from({ length: rect.h }, (_, j) => g.beamLevel(j, rect.h));
          return { stage: [box.left * ratio, box.top * ratio, w, h], rect, taps, beams, fitted, ratio,
                   frame: velmic.lastFrame(), palette: velmic.palette(), scale: velmic.scale };
        }, scale);
        assert.equal(shown.scale, scale);
        // The module's place for it, in device pixels (integer) or in CSS pixels.
        const k = scale === 'integer' ? 1 : shown.ratio;
        assert.deepEqual([shown.fitted.x, shown.fitted.y, shown.fitted.w, shown.fitted.h].map(v => Math.round(v * k)),
          [shown.rect.x, shown.rect.y, shown.rect.w, shown.rect.h]);
        const frame = nativeFrames('b', ['--frames', String(PAUSE_AT), '--keys', KEY_SCRIPT])[PAUSE_AT - 1];
        assert.deepEqual(shown.frame, Array.from(frame));
        const colourAt = (col, row) => [0, 1, 2].map(c => dacTo8bit(shown.palette[3 * frame[row * SCREEN_W + col] + c]));
        const [x0, y0, w, h] = shown.stage;
        const expected = reference(scale, shown, colourAt, w, h);
        const shot = decodePng(await page.screenshot({ type: 'png' }));
        let worst = 0, where = '', over = 0;
        for (let y = 0; y < h; y++) {
          for (let x = 0; x < w; x++) {
            const at = ((y + y0) * shot.width + x + x0) * 4;
            const got = [shot.pixels[at], shot.pixels[at + 1], shot.pixels[at + 2]];
            const off = Math.min(...expected(x, y).map(c => Math.max(...c.map((v, k) => Math.abs(v - got[k])))));
            if (off > TOLERANCE[scale]) over++;
            if (off > worst) { worst = off; where = `(${x}, ${y}) is ${got}, not ${expected(x, y)[0]}`; }
          }
        }
        assert.equal(over, 0, `${over} device pixels off by more than ${TOLERANCE[scale]}; the worst, by ${worst}: ${where}`);
        assert.deepEqual(page.errors, []);
        await page.close();
      });
    }
  }
});

test('the scale menu rescales the run on the screen, and the address keeps it', async () => {
  const page = await served.open('?frames=100000');
  await until(page, () => velmic.framesShown >= 3);
  const seen = [];
  for (const scale of ['crt', 'integer', 'sharp']) {
    await page.select('#scale', scale);
    const frames = await page.evaluate(() => velmic.framesShown);
    await until(page, n => velmic.framesShown > n + 2, frames);
    seen.push(await page.evaluate(() => {
      const canvas = document.getElementById('picture'), beams = document.getElementById('beams');
      return { scale: velmic.scale, runs: velmic.runs, search: location.search, canvas: [canvas.width, canvas.height],
               beams: getComputedStyle(beams).display !== 'none', width: Math.round(canvas.getBoundingClientRect().width) };
    }));
  }
  // 800 x 530 or so of stage: crt at 4:3 with its beams, drawn at the
  // device's pixels; integer at 2 x 2 (640 x 400); sharp from the screen
  // at 2 x 2.
  assert.deepEqual(seen.map(({ width, canvas, ...rest }) => rest), [
    { scale: 'crt', runs: 1, search: '?frames=100000&scale=crt', beams: true },
    { scale: 'integer', runs: 1, search: '?frames=100000&scale=integer', beams: false },
    { scale: 'sharp', runs: 1, search: '?frames=100000', beams: false },
  ]);
  assert.deepEqual(seen.map(s => s.canvas), [[seen[0].width, Math.round(seen[0].width * 3 / 4)], [640, 400], [640, 400]]);
  assert.equal(seen[1].width, 640);
  assert.ok(seen[0].width > 640 && seen[0].width === seen[2].width, `${seen.map(s => s.width)}`);
  assert.deepEqual(page.errors, []);
  await page.close();
});
