// What the page's tests share: where the builds are, the native program's
// frames for a run, and a page opened in a browser.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before } from 'node:test';
import { fileURLToPath } from 'node:url';

import { launch, serve } from './browser.mjs';

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const SITE = path.resolve(process.env.VELMIC_SITE ?? path.join(ROOT, 'build-web/web/site'));
export const NATIVE = {
  a: process.env.VELMIC_A ?? path.join(ROOT, 'build/velmic-a'),
  b: process.env.VELMIC_B ?? path.join(ROOT, 'build/velmic-b'),
};
export const SCREEN_W = 320, SCREEN_H = 200, SCREEN_BYTES = SCREEN_W * SCREEN_H;
export const REPORT = /^\r\n\d{3}\.\d{2} klatek\/sek$/;
// Every control key, keys behind a control key in one frame (flushed with
// it), a hundred frames of nothing, then more steps.
export const KEY_SCRIPT = '3:4B,5:4B,5:4D,9:48,12:50,12:01,20:4E,21:4E,22:4E,30:4A,40:4D,41:4D,42:4D,43:4B,' +
  '150:48,151:48,152:48,160:4E,200:50,201:50,202:4B,250:4A,280:4D';
export const DESKTOP = { width: 800, height: 600, deviceScaleFactor: 1 };

// FNV-1a, 32 bits: the page keeps one per frame shown, in the same way.
export function checksum(bytes) {
  let h = 0x811c9dc5;
  for (let i = 0; i < bytes.length; i++) h = Math.imul(h ^ bytes[i], 0x01000193);
  return (h >>> 0).toString(16).padStart(8, '0');
}

export const temporaryDirectory = () => fs.mkdtempSync(path.join(os.tmpdir(), 'velmic-web-'));

// The native program run headless with `args`: its result, as spawnSync's.
// A run that has not ended in a minute (a key file without an end, say)
// is killed, and fails.
export function runNative(variant, args) {
  const run = spawnSync(NATIVE[variant], ['--headless', ...args], { encoding: 'latin1', timeout: 60_000 });
  assert.equal(run.error, undefined, `${NATIVE[variant]} ${args.join(' ')}: ${run.error}`);
  assert.equal(run.status, 1, run.stderr);
  assert.match(run.stdout, REPORT);
  return run;
}

// The native program's frames for the same run, from its --dump.
export function nativeFrames(variant, args) {
  const dir = temporaryDirectory(), dump = path.join(dir, 'frames.raw');
  let bytes;
  try {
    runNative(variant, ['--dump', dump, ...args]);
    bytes = fs.readFileSync(dump);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
  assert.equal(bytes.length % SCREEN_BYTES, 0);
  return Array.from({ length: bytes.length / SCREEN_BYTES }, (_, f) => bytes.subarray(f * SCREEN_BYTES, (f + 1) * SCREEN_BYTES));
}

// A new tab of `browser` (or of a browser context) at `url`; its uncaught
// errors are kept in page.errors.
export async function openPage(browser, url, viewport = DESKTOP) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', error => errors.push(error.message));
  page.errors = errors;
  await page.setViewport(viewport);
  await page.goto(url);
  return page;
}

export async function until(page, condition, arg, timeout = 60_000) {
  await page.waitForFunction(condition, { timeout, polling: 50 }, arg);
}

export const endOf = page => until(page, () => velmic.state === 'ended' || velmic.state === 'refused');

// The built page served and a browser started for one test file's tests
// (the hooks are registered here); `served.open(query, viewport)` opens the
// page with that address in a new tab. With `downloads`, what the page
// saves goes into a folder of the tests' own, and `served.saved(act)` is
// the one file saved after `act`, as its name and its bytes (taken away, so
// that the next one is new again).
export function servedPage({ downloads = false } = {}) {
  const served = { site: null, browser: null, context: null, downloads: null };
  before(async () => {
    assert.ok(fs.existsSync(path.join(SITE, 'velmic.wasm')), `no page built in ${SITE}`);
    served.site = await serve(SITE);
    served.browser = await launch();
    if (!downloads) return;
    served.downloads = temporaryDirectory();
    served.context = await served.browser.createBrowserContext({
      downloadBehavior: { policy: 'allow', downloadPath: served.downloads },
    });
  });
  after(async () => {
    await served.browser?.close();
    await served.site?.close();
    if (served.downloads) fs.rmSync(served.downloads, { recursive: true, force: true });
  });
  served.open = (query, viewport = DESKTOP) =>
    openPage(served.context ?? served.browser, served.site.url + query, viewport);
  served.saved = async act => {
    await act();
    for (let i = 0; i < 400; i++) {
      const saved = fs.readdirSync(served.downloads).filter(name => !name.endsWith('.crdownload'));
      if (saved.length === 1) {
        const file = path.join(served.downloads, saved[0]);
        await new Promise(resolve => setTimeout(resolve, 100));  // written whole
        const bytes = fs.readFileSync(file);
        fs.rmSync(file);
        return { name: saved[0], bytes };
      }
      await new Promise(resolve => setTimeout(resolve, 50));
    }
    throw new Error(`nothing was saved in ${served.downloads}: ${fs.readdirSync(served.downloads)}`);
  };
  return served;
}
