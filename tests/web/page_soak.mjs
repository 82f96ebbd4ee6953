// The page's long run: random harmless keys typed into runs of
// VELMIC_SOAK_PAGE_FRAMES frames (soak.sh: 100,000) in headless Chromium,
// paced at 70 Hz (1,400 frames by default) and without pacing (20,000).
// Their frames are those of the native program replaying the keys they
// typed; their memory, after a collection, does not grow beyond what they
// keep of those keys.
//
//   VELMIC_WEB_TESTS=tests/web/page_soak.mjs scripts/test_web.sh
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { launch, serve } from './browser.mjs';
import { NATIVE, SCREEN_BYTES, SITE, checksum, openPage, temporaryDirectory } from './support.mjs';

const FRAMES_OF = timing => Number(process.env.VELMIC_SOAK_PAGE_FRAMES || (timing === 'vga' ? 1400 : 20000));
// Keys that steer the light or type nothing: none of them ends the run.
const KEYS = ['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'Numpad4', 'Numpad6', 'Numpad8', 'Numpad2',
  'NumpadAdd', 'NumpadSubtract', 'ShiftLeft', 'ShiftRight', 'ControlLeft', 'AltLeft'];
// With a shift key held: Ctrl and Alt with these give no keystroke at all,
// Shift with an arrow steers (Ctrl with Left or Right would end the run).
const HELD = [['Control', 'ArrowUp'], ['Control', 'ArrowDown'], ['Alt', 'ArrowLeft'], ['Alt', 'ArrowRight'],
  ['Alt', 'ArrowUp'], ['Alt', 'Numpad6'], ['Shift', 'ArrowLeft'], ['Shift', 'ArrowDown']];
// What the page may keep for each key it typed (its frame and scan code).
const BYTES_PER_KEY = 200;

// The checksums of the native program's frames for `args`, read from its
// --dump through a FIFO as they come: a long run's frames are gigabytes.
async function nativeChecksums(args) {
  const dir = temporaryDirectory();
  const fifo = path.join(dir, 'frames.fifo');
  assert.equal(spawnSync('mkfifo', [fifo]).status, 0);
  const run = spawn(NATIVE.a, ['--headless', '--dump', fifo, ...args], { stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  run.stderr.on('data', data => { stderr += data; });
  const exited = new Promise(resolve => run.on('exit', code => resolve(code)));
  const sums = [];
  let partial = Buffer.alloc(0);
  for await (const chunk of fs.createReadStream(fifo)) {
    partial = Buffer.concat([partial, chunk]);
    let at = 0;
    for (; at + SCREEN_BYTES <= partial.length; at += SCREEN_BYTES) sums.push(checksum(partial.subarray(at, at + SCREEN_BYTES)));
    partial = partial.subarray(at);
  }
  assert.equal(await exited, 1, stderr);
  fs.rmSync(dir, { recursive: true });
  return sums;
}

let site, browser;
before(async () => {
  assert.ok(fs.existsSync(path.join(SITE, 'velmic.wasm')), `no page built in ${SITE}`);
  site = await serve(SITE);
  browser = await launch();
});
after(async () => {
  await browser?.close();
  await site?.close();
});

// Paced at 70 Hz the page takes keys between any two frames, several in one
// frame at times; without pacing it runs frames as fast as it can and
// takes a breath every 50 ms, between far more frames.
for (const timing of ['vga', 'none']) {
  const FRAMES = FRAMES_OF(timing);
  test(`timing=${timing}: ${FRAMES} frames of random keys, the native replay's frames, memory flat`, { timeout: 3_600_000 }, async t => {
  const page = await openPage(browser, `${site.url}?timing=${timing}&frames=${FRAMES}&checksums=1`);
  await page.waitForFunction(() => velmic.state === 'running', { polling: 50 });
  const cdp = await page.createCDPSession();
  const shown = [];
  // Measured with the run paused, its checksums taken, after a collection.
  const memory = async () => {
    await page.evaluate(() => velmic.pause(true));
    shown.push(...await page.evaluate(() => velmic.takeChecksums()));
    await cdp.send('HeapProfiler.collectGarbage');
    const { usedSize } = await cdp.send('Runtime.getHeapUsage');
    const { nodes, jsEventListeners } = await cdp.send('Memory.getDOMCounters');
    const { framesShown, keys } = await page.evaluate(() => ({ framesShown: velmic.framesShown, keys: velmic.typedKeys.length }));
    await page.evaluate(() => velmic.pause(false));
    return { usedSize, nodes, jsEventListeners, framesShown, keys };
  };

  let early = null, late = null, pressed = 0;
  let seed = 24;  // xorshift32, for a run that can be repeated
  const random = n => {
    seed ^= seed << 13; seed ^= seed >>> 17; seed ^= seed << 5;
    return (seed >>> 0) % n;
  };
  for (let round = 0; ; round++) {
    const state = await page.evaluate(() => ({ running: velmic.state === 'running', frames: velmic.framesShown }));
    if (!state.running) break;
    if (round % 20 === 0) shown.push(...await page.evaluate(() => velmic.takeChecksums()));
    if (!early && state.frames >= FRAMES / 10) early = await memory();
    else if (early && !late && state.frames >= FRAMES * 0.9) late = await memory();
    for (let n = 1 + random(3); n > 0; n--) {
      if (random(8) === 0) {
        const [held, key] = HELD[random(HELD.length)];
        await page.keyboard.down(held);
        await page.keyboard.press(key);
        await page.keyboard.up(held);
      } else {
        await page.keyboard.press(KEYS[random(KEYS.length)]);
      }
      pressed++;
    }
    await new Promise(resolve => setTimeout(resolve, random(3)));
  }
  shown.push(...await page.evaluate(() => velmic.takeChecksums()));
  const end = await page.evaluate(() => ({ state: velmic.state, typed: velmic.typedKeys, report: velmic.report }));
  assert.equal(end.state, 'ended');
  assert.deepEqual(page.errors, []);
  assert.equal(shown.length, FRAMES, `ended early; the last keys typed: ${JSON.stringify(end.typed.slice(-3))}`);

  const line = `timing=${timing}: ${FRAMES} frames, ${pressed} keys pressed, ${end.typed.length} typed; JS heap ${early?.usedSize} bytes ` +
    `at frame ${early?.framesShown}, ${late?.usedSize} at frame ${late?.framesShown}; DOM nodes ${early?.nodes}, ` +
    `${late?.nodes}; listeners ${early?.jsEventListeners}, ${late?.jsEventListeners}`;
  t.diagnostic(line);
  console.log(line);
  assert.ok(early && late, 'memory measured twice');
  assert.ok(late.usedSize - early.usedSize <= 256 * 1024 + BYTES_PER_KEY * (late.keys - early.keys),
    `the heap grew by ${late.usedSize - early.usedSize} bytes for ${late.keys - early.keys} keys`);
  assert.ok(late.nodes <= early.nodes, 'DOM nodes grew');
  assert.ok(late.jsEventListeners <= early.jsEventListeners, 'event listeners grew');

  const file = path.join(temporaryDirectory(), 'typed.keys');
  fs.writeFileSync(file, end.typed.map(([frame, scan]) => `${frame}:${scan.toString(16).padStart(2, '0')}\n`).join(''));
  const keys = end.typed.length > 0 ? ['--keys', `@${file}`] : [];
  const expected = await nativeChecksums(['--frames', String(FRAMES), ...keys]);
  fs.rmSync(path.dirname(file), { recursive: true });
  assert.equal(expected.length, FRAMES);
  const first = shown.findIndex((sum, i) => sum !== expected[i]);
  assert.equal(first, -1, `frame ${first + 1} differs from the native replay`);
  await page.close();
});
}
