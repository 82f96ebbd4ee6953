// The page installable and offline: Chromium reads its manifest and finds
// it installable; after one visit its service worker keeps the files, so a
// reload with the server stopped runs the demo to the native frames; and a
// new build is a new worker, whose files replace the old build's.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { launch, serve } from './browser.mjs';
import { KEY_SCRIPT, SITE, checksum, endOf, nativeFrames, openPage, temporaryDirectory } from './support.mjs';

const FRAMES = 200;
const RUN = `?variant=b&frames=${FRAMES}&keys=${KEY_SCRIPT}&checksums=1`;

// The page's worker active, its files kept: the names of the caches then.
// (Without a worker, ready never comes.)
const keptCaches = page => page.evaluate(async () => {
  const late = new Promise((_, reject) => setTimeout(() => reject(new Error('no service worker active in 30 s')), 30_000));
  await Promise.race([navigator.serviceWorker.ready, late]);
  return caches.keys();
});

// `site` served to a new browser for `body(browser, server)`; the server
// may be stopped in it.
async function withServedSite(site, body) {
  const server = await serve(site);
  const browser = await launch();
  let stopped = false;
  const stop = async () => {
    stopped = true;
    await server.close();
  };
  try {
    await body(browser, { url: server.url, stop });
  } finally {
    await browser.close();
    if (!stopped) await server.close();
  }
}

// A reload of `page` with nothing serving it: the demo's frames and report,
// and what answered the page's own request.
async function reloadOffline(page) {
  const response = await page.reload();
  await endOf(page);
  const shown = await page.evaluate(() => ({ checksums: velmic.checksums, state: velmic.state, build: window.velmicBuild }));
  return { ...shown, fromWorker: response.fromServiceWorker(), controlled: await page.evaluate(() => !!navigator.serviceWorker.controller) };
}

describe('installable', () => {
  test('the manifest is read without errors, with the icon, and Chromium finds nothing against installing', async () => {
    await withServedSite(SITE, async (browser, server) => {
      const page = await openPage(browser, server.url);
      await keptCaches(page);
      const cdp = await page.createCDPSession();
      const manifest = await cdp.send('Page.getAppManifest');
      assert.deepEqual(manifest.errors, []);
      assert.equal(manifest.url, server.url + 'velmic.webmanifest');
      const parsed = JSON.parse(manifest.data);
      assert.equal(parsed.start_url, './');
      assert.deepEqual(parsed.icons.map(icon => icon.src), ['velmic.png']);
      const icon = await (await fetch(new URL(parsed.icons[0].src, manifest.url))).arrayBuffer();
      assert.deepEqual(Buffer.from(icon), fs.readFileSync(path.join(SITE, 'velmic.png')));
      const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
      assert.deepEqual(installabilityErrors, []);
      assert.deepEqual(page.errors, []);
    });
  });
});

describe('offline after one visit', () => {
  test(`the server stopped, a reload runs ${FRAMES} frames as the native program's, from the kept files`, async () => {
    const expected = nativeFrames('b', ['--frames', String(FRAMES), '--keys', KEY_SCRIPT]).map(checksum);
    await withServedSite(SITE, async (browser, server) => {
      const page = await openPage(browser, server.url + RUN);
      await endOf(page);
      assert.equal((await keptCaches(page)).length, 1);
      await server.stop();
      const shown = await reloadOffline(page);
      assert.equal(shown.state, 'ended');
      assert.ok(shown.fromWorker && shown.controlled);
      assert.deepEqual(shown.checksums, expected);
      assert.deepEqual(page.errors, []);
    });
  });

  // A rebuild as the build makes one: a file changed, and the worker named
  // by another hash.
  test('a new build: the next visit shows it, and then it is what is kept, the old build\'s files dropped', async () => {
    const site = temporaryDirectory();
    fs.cpSync(SITE, site, { recursive: true });
    try {
      await withServedSite(site, async (browser, server) => {
        const page = await openPage(browser, server.url + RUN);
        await endOf(page);
        const [first] = await keptCaches(page);
        fs.appendFileSync(path.join(site, 'page.js'), "\nwindow.velmicBuild = 'next';\n");
        const worker = path.join(site, 'service-worker.js');
        const source = fs.readFileSync(worker, 'utf8');
        assert.match(source, /const BUILD = '[0-9a-f]{16}';/);
        fs.writeFileSync(worker, source.replace(/const BUILD = '[0-9a-f]{16}';/, "const BUILD = 'next';"));

        await page.reload();
        await endOf(page);
        assert.equal(await page.evaluate(() => window.velmicBuild), 'next');
        await page.waitForFunction(async () => (await caches.keys()).join() === 'velmic-next', { polling: 100, timeout: 30_000 });
        assert.notEqual(first, 'velmic-next');
        await server.stop();
        const shown = await reloadOffline(page);
        assert.equal(shown.state, 'ended');
        assert.equal(shown.build, 'next');
        assert.equal(shown.checksums.length, FRAMES);
        assert.deepEqual(page.errors, []);
      });
    } finally {
      fs.rmSync(site, { recursive: true, force: true });
    }
  });
});
