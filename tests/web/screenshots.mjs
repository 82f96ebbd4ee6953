// The README's pictures of the page: docs/web-page.png (a desktop browser)
// and docs/web-touch.png (a phone held sideways, with the touch buttons).
//   node tests/web/screenshots.mjs SITE_DIR DOCS_DIR
import path from 'node:path';
import { launch, serve } from './browser.mjs';

const [siteDir, docs] = process.argv.slice(2).map(p => path.resolve(p));
const SHOTS = [
  ['web-page.png', '?keys=20:4B,22:4B,24:4B,26:4B,28:4B,30:48,32:48&pause=120', { width: 960, height: 640, deviceScaleFactor: 1 }],
  ['web-touch.png', '?variant=b&keys=20:4D,22:4D,24:4D,26:4E,28:4E&pause=90',
    { width: 844, height: 390, deviceScaleFactor: 1, hasTouch: true, isMobile: true }],
];
const site = await serve(siteDir);
const browser = await launch();
try {
  for (const [file, query, viewport] of SHOTS) {
    const page = await browser.newPage();
    await page.setViewport(viewport);
    await page.goto(site.url + query);
    await page.waitForFunction(() => velmic.paused, { timeout: 30_000 });
    await page.screenshot({ path: path.join(docs, file) });
    await page.close();
    console.log(path.join(docs, file));
  }
} finally {
  await browser.close();
  await site.close();
}
