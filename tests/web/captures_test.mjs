// The page's screenshot and recording (Chromium), from their buttons and
// their keys: the screenshot decodes (in Python's PIL) to the native frame
// on the screen in the native screenshot's palette, the recording to a run
// of consecutive native frames, the first of them the frame after the start,
// each 500/35043 s; both are named as the window names its captures, and
// the program never sees their keys.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { ROOT, SCREEN_BYTES, nativeFrames, runNative, servedPage, temporaryDirectory, until } from './support.mjs';

const served = servedPage({ downloads: true });

const KEYS = '5:4B,9:48,30:4E,31:4E,70:4D';
const CAPTURE_NAME = /^velmic-[ab]-\d{4}-\d\d-\d\d-\d{6}(-\d+)?\.png$/;
// The keys the address typed by frame `frame`: all the program saw.
const typedBy = frame => KEYS.split(',').map(k => k.split(':')).map(([f, scan]) => [Number(f), parseInt(scan, 16)])
  .filter(([f]) => f <= frame);
const pause = ms => new Promise(resolve => setTimeout(resolve, ms));

// The file the browser saved after `act`, as its name and its bytes.
const download = act => served.saved(act);

// A PNG as Debian's PIL decodes it (tests/support/pil_frames.py), every frame whole,
// as palette indices, the palette, and each frame's duration.
function decodeWithPil(bytes) {
  const dir = temporaryDirectory(), file = path.join(dir, 'image.png'), out = path.join(dir, 'indices');
  try {
    fs.writeFileSync(file, bytes);
    const run = spawnSync('/usr/bin/python3', [path.join(ROOT, 'tests/support/pil_frames.py'), file, out], { encoding: 'latin1' });
    assert.equal(run.status, 0, run.stderr);
    const [size, palette, durations] = run.stdout.split('\n');
    const [width, height, count] = size.split(' ').map(Number);
    const indices = fs.readFileSync(out);
    assert.deepEqual([width, height, indices.length], [320, 200, count * SCREEN_BYTES]);
    return {
      palette: Buffer.from(palette, 'hex'),
      frames: Array.from({ length: count }, (_, f) => indices.subarray(f * SCREEN_BYTES, (f + 1) * SCREEN_BYTES)),
      durations: durations.split(' ').map(Number),
    };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// Each frame control chunk's delay, as numerator and denominator.
function delays(png) {
  const found = [];
  for (let at = 8; at < png.length; at += 12 + png.readUInt32BE(at)) {
    if (png.toString('latin1', at + 4, at + 8) === 'fcTL') found.push([png.readUInt16BE(at + 28), png.readUInt16BE(at + 30)]);
  }
  return found;
}

// The native --screenshot of frame `frame` of the same run, decoded.
function nativeScreenshot(variant, frame) {
  const dir = temporaryDirectory(), file = path.join(dir, 'shot.png');
  try {
    runNative(variant, ['--frames', String(frame), '--keys', KEYS, '--screenshot', file]);
    return decodeWithPil(fs.readFileSync(file));
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

const click = selector => page => page.click(selector);
const keys = (key, modifier) => async page => {
  await page.focus('#stage');
  await page.keyboard.down(modifier);
  await page.keyboard.press(key);
  await page.keyboard.up(modifier);
};

describe('the page\'s captures', () => {
  for (const { variant, how, shoot } of [
    { variant: 'a', how: 'the button', shoot: click('#screenshot') },
    { variant: 'b', how: 'Alt+F12', shoot: keys('F12', 'Alt') },
  ]) {
    test(`a screenshot by ${how} is the native frame on the screen in its palette`, async () => {
      const frame = 40;
      const page = await served.open(`?variant=${variant}&keys=${KEYS}&pause=${frame}`);
      await until(page, n => velmic.paused && velmic.framesShown === n, frame);
      const shot = await download(() => shoot(page));
      assert.match(shot.name, CAPTURE_NAME);
      assert.ok(shot.name.startsWith(`velmic-${variant}-`), shot.name);
      const decoded = decodeWithPil(shot.bytes), native = nativeScreenshot(variant, frame);
      assert.equal(decoded.frames.length, 1);
      assert.ok(decoded.frames[0].equals(nativeFrames(variant, ['--frames', String(frame), '--keys', KEYS])[frame - 1]));
      assert.ok(decoded.frames[0].equals(native.frames[0]));
      assert.ok(decoded.palette.equals(native.palette));
      // The program never saw it: no key typed but the address's, the run goes on.
      assert.deepEqual(await page.evaluate(() => [velmic.typedKeys, velmic.state]), [typedBy(frame), 'running']);
      await page.close();
    });
  }

  for (const { how, start, stop } of [
    { how: 'the button', start: click('#record'), stop: click('#record') },
    { how: 'Shift+F12', start: keys('F12', 'Shift'), stop: keys('F12', 'Shift') },
  ]) {
    test(`a recording by ${how} is the native frames shown while it ran, at 70.086 Hz`, async () => {
      const from = 20;
      const page = await served.open(`?keys=${KEYS}&pause=${from}`);
      await until(page, n => velmic.paused && velmic.framesShown === n, from);
      await start(page);
      await until(page, () => velmic.recording);
      await page.evaluate(() => velmic.pause(false));
      await until(page, () => velmic.framesShown >= 80);
      await page.evaluate(() => velmic.pause(true));
      await pause(200);  // held at its next retrace wait
      const to = await page.evaluate(() => velmic.framesShown);
      const recording = await download(() => stop(page));
      assert.match(recording.name, CAPTURE_NAME);
      const shown = to - from;
      assert.equal(await page.evaluate(() => velmic.status), `Recorded ${shown} frames: ${recording.name}`);
      // The sphere turns every frame: no frame repeats the one before.
      const decoded = decodeWithPil(recording.bytes);
      const native = nativeFrames('a', ['--frames', String(to), '--keys', KEYS]).slice(from, to);
      assert.equal(decoded.frames.length, shown);
      decoded.frames.forEach((f, n) => assert.ok(f.equals(native[n]), `frame ${from + n + 1}`));
      assert.deepEqual(delays(recording.bytes), Array(shown).fill([500, 35043]));
      assert.deepEqual(await page.evaluate(() => [velmic.typedKeys, velmic.state]), [typedBy(to), 'running']);
      await page.close();
    });
  }

  test('a recording still going when the run ends is saved, up to its last frame', async () => {
    const page = await served.open(`?keys=${KEYS}&pause=10&frames=50`);
    await until(page, () => velmic.paused && velmic.framesShown === 10);
    await page.click('#record');
    const recording = await download(() => page.evaluate(() => velmic.pause(false)));
    assert.equal(await page.evaluate(() => velmic.state), 'ended');
    const decoded = decodeWithPil(recording.bytes);
    const native = nativeFrames('a', ['--frames', '50', '--keys', KEYS]).slice(10);
    assert.equal(decoded.frames.length, native.length);
    decoded.frames.forEach((f, n) => assert.ok(f.equals(native[n]), `frame ${11 + n}`));
    await page.close();
  });
});
