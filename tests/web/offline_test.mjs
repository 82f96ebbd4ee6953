// The page opened from the disk: index.html cannot load its module from
// there and says what to do instead; velmic.html, the page in one file,
// runs from the disk alone, offline, in Chromium and Firefox.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

import { haveFirefox, launch } from './browser.mjs';
import { KEY_SCRIPT, SITE, checksum, endOf, nativeFrames, openPage, temporaryDirectory, until } from './support.mjs';

const FRAMES = 200;

describe('from the disk', () => {
  test('index.html (Chromium) says to open velmic.html or to serve the folder', async () => {
    const browser = await launch();
    try {
      const page = await openPage(browser, pathToFileURL(path.join(SITE, 'index.html')).href);
      await until(page, () => velmic.message !== '', undefined, 20_000);
      const shown = await page.evaluate(() => ({ message: velmic.message, state: velmic.state }));
      assert.match(shown.message, /Open velmic\.html instead/);
      assert.match(shown.message, /\.\/web\.sh, then http:\/\/127\.0\.0\.1:8000\//);
      assert.equal(shown.state, 'loading');
      assert.deepEqual(page.errors, []);
    } finally {
      await browser.close();
    }
  });

  for (const kind of ['chromium', 'firefox']) {
    const skip = kind === 'firefox' && !haveFirefox() ? 'no Firefox here (Debian\'s firefox-esr)' : false;
    test(`velmic.html alone in a folder (${kind}): the same frames as the native program, and nothing fetched`, { skip }, async () => {
      const dir = temporaryDirectory();
      fs.copyFileSync(path.join(SITE, 'velmic.html'), path.join(dir, 'velmic.html'));
      const browser = await launch(kind);
      try {
        const page = await browser.newPage();
        const requests = [];
        page.on('request', request => requests.push(request.url()));
        if (kind === 'chromium') await page.setOfflineMode(true);
        const errors = [];
        page.on('pageerror', error => errors.push(error.message));
        await page.goto(`${pathToFileURL(path.join(dir, 'velmic.html')).href}?variant=b&frames=${FRAMES}&keys=${KEY_SCRIPT}&checksums=1`);
        await endOf(page);
        const shown = await page.evaluate(() => ({ checksums: velmic.checksums, state: velmic.state }));
        assert.equal(shown.state, 'ended');
        assert.deepEqual(shown.checksums, nativeFrames('b', ['--frames', String(FRAMES), '--keys', KEY_SCRIPT]).map(checksum));
        const fetched = requests.filter(url => !url.startsWith('file:') && !url.startsWith('data:'));
        assert.deepEqual(fetched, []);
        assert.deepEqual(errors, []);
      } finally {
        await browser.close();
        fs.rmSync(dir, { recursive: true });
      }
    });
  }
});
