// The page around the picture in Chromium: the touch buttons beside or
// below the picture on phones and tablets held either way, the bar's help
// line at desktop widths, the full-screen button, the icon.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { servedPage, until } from './support.mjs';

const served = servedPage();
const open = served.open;
const inside = (r, box) => r.x >= box.x && r.y >= box.y && r.x + r.w <= box.x + box.w && r.y + r.h <= box.y + box.h;
const overlap = (a, b) => a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
const show = r => `${r.x},${r.y} ${r.w}x${r.h}`;

// The rectangles of the page's parts, in CSS pixels.
function rectangles() {
  const rect = element => {
    const r = element.getBoundingClientRect();
    return { x: r.left, y: r.top, w: r.width, h: r.height };
  };
  const byId = id => rect(document.getElementById(id));
  return {
    viewport: { x: 0, y: 0, w: innerWidth, h: innerHeight },
    stage: byId('stage'), bar: byId('bar'), picture: byId('picture'), help: byId('help'),
    buttons: Array.from(document.querySelectorAll('#touch button'), b => ({ label: b.ariaLabel, ...rect(b) })),
    controls: Array.from(document.querySelectorAll('#bar > :not([hidden])'), c => ({ label: c.id || c.textContent, ...rect(c) })),
  };
}

describe('touch screens: no button covers the picture', () => {
  // CSS pixels of phones and a tablet, held upright; each is tried sideways too.
  const SCREENS = [[360, 640, 3], [375, 667, 2], [390, 844, 3], [412, 915, 2.625], [768, 1024, 2]];
  for (const [width, height, scale] of SCREENS) {
    for (const [w, h] of [[width, height], [height, width]]) {
      test(`${w} x ${h}`, async () => {
        const page = await open('?variant=b', { width: w, height: h, deviceScaleFactor: scale, hasTouch: true, isMobile: true });
        await until(page, () => velmic.framesShown >= 2);
        const r = await page.evaluate(rectangles);
        assert.equal(r.buttons.length, 7);
        for (const button of r.buttons) {
          assert.ok(button.w > 0 && inside(button, r.stage), `${button.label} at ${show(button)} is not on the stage`);
          assert.ok(!overlap(button, r.picture), `${button.label} at ${show(button)} covers the picture at ${show(r.picture)}`);
        }
        assert.ok(inside(r.picture, r.stage), `the picture at ${show(r.picture)} leaves the stage`);
        assert.ok(Math.abs(r.picture.w * 3 - r.picture.h * 4) <= 4, `the picture is ${show(r.picture)}`);
        assert.ok(r.picture.w >= 300, `the picture is only ${show(r.picture)}`);
        for (const control of r.controls) assert.ok(inside(control, r.viewport), `${control.label} at ${show(control)} is cut off`);
        assert.deepEqual(page.errors, []);
        await page.close();
      });
    }
  }
});

describe('the bar', () => {
  for (const width of [1280, 800, 480]) {
    test(`${width} px wide: the help line whole, wrapped where it must be, below the picture`, async () => {
      const page = await open('', { width, height: 600, deviceScaleFactor: 1 });
      await until(page, () => velmic.framesShown >= 1);
      const r = await page.evaluate(rectangles);
      const clipped = await page.evaluate(() => {
        const help = document.getElementById('help');
        return help.scrollWidth > help.clientWidth || help.scrollHeight > help.clientHeight;
      });
      assert.ok(!clipped, 'the help line is cut off');
      assert.ok(inside(r.help, r.bar) && inside(r.bar, r.viewport), `the help line at ${show(r.help)} leaves the bar at ${show(r.bar)}`);
      for (const control of r.controls) assert.ok(inside(control, r.bar), `${control.label} at ${show(control)} leaves the bar`);
      assert.ok(r.stage.y + r.stage.h <= r.bar.y, 'the bar covers the stage');
      assert.ok(inside(r.picture, r.stage));
      await page.close();
    });
  }
});

test('the full-screen button takes the page to the whole screen and back, the demo going on', async () => {
  const page = await open('');
  await until(page, () => velmic.framesShown >= 2);
  await page.click('#fullscreen');
  // The label follows the fullscreenchange event, which comes a little after the element is set.
  await until(page, () => document.fullscreenElement === document.documentElement &&
                          document.getElementById('fullscreen').textContent === 'Leave full screen', undefined, 10_000);
  const frames = await page.evaluate(() => velmic.framesShown);
  await until(page, n => velmic.framesShown > n + 5, frames);
  await page.click('#fullscreen');
  await until(page, () => document.fullscreenElement === null &&
                          document.getElementById('fullscreen').textContent === 'Full screen', undefined, 10_000);
  const after = await page.evaluate(() => ({ state: velmic.state, runs: velmic.runs, label: document.getElementById('fullscreen').textContent }));
  assert.deepEqual(after, { state: 'running', runs: 1, label: 'Full screen' });
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('the page has an icon, and nothing it asks for is missing', async () => {
  const page = await served.browser.newPage();
  const missing = [];
  page.on('response', response => { if (response.status() >= 400) missing.push(`${response.status()} ${response.url()}`); });
  page.on('requestfailed', request => missing.push(`failed ${request.url()}`));
  await page.goto(served.site.url);
  await until(page, () => velmic.framesShown >= 2);
  const icon = await page.evaluate(async () => {
    const link = document.querySelector('link[rel="icon"]');
    const image = new Image();
    image.src = link.href;
    await image.decode();
    return [image.naturalWidth, image.naturalHeight];
  });
  assert.deepEqual(icon, [32, 32]);
  assert.deepEqual(missing, []);
  await page.close();
});
