// The MP4 that --record writes plays in the browsers: a <video> plays it to
// its end, with every frame and the duration of 120 frames at 70.086 Hz,
// and a frame drawn from it is near the native frame at the window's 4:3.
import { after, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { haveFirefox, launch, serve } from './browser.mjs';
import { SCREEN_H, SCREEN_W, nativeFrames, runNative, temporaryDirectory } from './support.mjs';

const FRAMES = 120, RATE = 35043 / 500;
const WIDTH = 960, HEIGHT = 720;
const SHOWN = [1, 60, FRAMES - 1];  // the frames drawn from the video (from 0)

// The palette of an indexed PNG (the native program's screenshot), as
// red, green, blue.
function paletteOf(png) {
  for (let at = 8; at < png.length;) {
    const length = png.readUInt32BE(at);
    if (png.toString('latin1', at + 4, at + 8) === 'PLTE') return png.subarray(at + 8, at + 8 + length);
    at += 12 + length;
  }
  throw new Error('no palette');
}

// A native frame as the video holds it: at 960 x 720, each pixel the screen
// pixel under its centre, in the palette's colours; red, green, blue, alpha.
function atFourThree(indices, palette) {
  const out = Buffer.alloc(WIDTH * HEIGHT * 4);
  for (let y = 0; y < HEIGHT; y++) {
    const sy = Math.floor((y + 0.5) * SCREEN_H / HEIGHT);
    for (let x = 0; x < WIDTH; x++) {
      const i = indices[sy * SCREEN_W + Math.floor((x + 0.5) * SCREEN_W / WIDTH)], at = (y * WIDTH + x) * 4;
      out[at] = palette[3 * i], out[at + 1] = palette[3 * i + 1], out[at + 2] = palette[3 * i + 2], out[at + 3] = 255;
    }
  }
  return out;
}

function psnr(decoded, expected) {
  let squares = 0, samples = 0;
  for (let i = 0; i < expected.length; i += 4)
    for (let c = 0; c < 3; c++, samples++) squares += (decoded[i + c] - expected[i + c]) ** 2;
  return squares === 0 ? 99 : 10 * Math.log10(255 * 255 * samples / squares);
}

// In the page: plays the video to its end, then draws the frames asked for.
async function playAndDraw(shown, rate, width, height) {
  const video = document.querySelector('video');
  if (video.readyState < 1) await new Promise(done => video.addEventListener('loadedmetadata', done, { once: true }));
  const duration = video.duration;
  await new Promise((done, failed) => {
    video.addEventListener('ended', done, { once: true });
    video.addEventListener('error', () => failed(new Error(`the video failed: ${video.error?.message}`)), { once: true });
    video.play().catch(failed);
  });
  const { ended } = video, total = video.getVideoPlaybackQuality().totalVideoFrames;
  const canvas = Object.assign(document.createElement('canvas'), { width, height });
  const context = canvas.getContext('2d', { willReadFrequently: true });
  const frames = [];
  for (const f of shown) {
    await new Promise(done => {
      video.addEventListener('seeked', done, { once: true });
      video.currentTime = (f + 0.5) / rate;  // halfway through frame f
    });
    context.drawImage(video, 0, 0, width, height);
    const data = context.getImageData(0, 0, width, height).data;
    let text = '';  // base64: a frame as an array of numbers would be tens of megabytes of JSON
    for (let at = 0; at < data.length; at += 0x8000) text += String.fromCharCode(...data.subarray(at, at + 0x8000));
    frames.push(btoa(text));
  }
  return { duration, ended, size: [video.videoWidth, video.videoHeight], total, frames };
}

describe('the MP4 in a <video>', () => {
  const dir = temporaryDirectory();
  const mp4 = path.join(dir, 'run.mp4'), png = path.join(dir, 'palette.png');
  runNative('a', ['--frames', String(FRAMES), '--record', mp4, '--screenshot', png]);
  const palette = paletteOf(fs.readFileSync(png));
  const native = nativeFrames('a', ['--frames', String(FRAMES)]);
  fs.writeFileSync(path.join(dir, 'index.html'), '<!doctype html><video src="run.mp4" muted preload="auto"></video>\n');

  for (const kind of ['chromium', 'firefox']) {
    const skip = kind === 'firefox' && !haveFirefox() ? 'no Firefox here (Debian\'s firefox-esr)' : false;
    test(`${kind}: plays to the end, ${FRAMES} frames in ${FRAMES} / 70.086 s, each drawn within 40 dB`, { skip }, async () => {
      const site = await serve(dir);
      const browser = await launch(kind);
      try {
        const page = await browser.newPage();
        await page.goto(site.url);
        assert.notEqual(await page.evaluate(() => document.querySelector('video').canPlayType('video/mp4; codecs="avc1.640020"')), '',
          `${kind} cannot play H.264`);
        const played = await page.evaluate(playAndDraw, SHOWN, RATE, WIDTH, HEIGHT);
        assert.ok(played.ended);
        assert.deepEqual(played.size, [WIDTH, HEIGHT]);
        assert.ok(Math.abs(played.duration - FRAMES / RATE) < 1 / RATE, `duration ${played.duration} s`);
        assert.equal(played.total, FRAMES, 'the frames decoded or dropped');
        // Near its own frame, and nearer to it than to the frames on either
        // side: the seek found the right one.
        SHOWN.forEach((f, k) => {
          const drawn = Buffer.from(played.frames[k], 'base64');
          const db = [f - 1, f, f + 1].map(g => g >= 0 && g < FRAMES ? psnr(drawn, atFourThree(native[g], palette)) : 0);
          assert.ok(db[1] > 40, `frame ${f + 1}: ${db[1].toFixed(1)} dB`);
          assert.ok(db[1] > db[0] && db[1] > db[2], `frame ${f + 1} drawn nearer another: ${db.map(d => d.toFixed(1))} dB`);
        });
      } finally {
        await browser.close();
        await site.close();
      }
    });
  }
  after(() => fs.rmSync(dir, { recursive: true, force: true }));
});
