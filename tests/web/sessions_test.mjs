// Key files in the page (Chromium): a session saved in the page replays in
// the native program to the same frames, and one the native program saved
// replays in the page, loaded through the file picker or dropped on it.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { checksum, endOf, nativeFrames, runNative, servedPage, temporaryDirectory, until } from './support.mjs';

const served = servedPage({ downloads: true });

const open = query => served.open(query);
const pause = ms => new Promise(resolve => setTimeout(resolve, ms));

// Clicks "Save keys" and returns the name and the text of the file the
// browser saved (taken away, so that the next one is new again).
async function saveKeys(page) {
  const { name, bytes } = await served.saved(() => page.click('#save-keys'));
  return { name, text: bytes.toString('latin1') };
}

// A key file given to the page, `how`: through the file picker, or dropped.
async function giveKeyFile(page, file, how) {
  if (how === 'picker') {
    const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#load-keys')]);
    await chooser.accept([file]);
    return;
  }
  await page.evaluate((name, text) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([text], name, { type: 'text/plain' }));
    const stage = document.getElementById('stage');
    stage.dispatchEvent(new DragEvent('dragover', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    stage.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, path.basename(file), fs.readFileSync(file, 'latin1'));
}

describe('a session saved in the page', () => {
  test('replays natively to the same frames, and the replay saves the same file', async () => {
    // Paused on frame 5 with its two keys taken: those are held back until
    // the next frame, and the session so far has them too. The run goes on,
    // so the file ends it from outside in frame 5, as a hang-up there would
    // (Esc ahead of that frame's keys): its replay ends in frame 5.
    const page = await open('?keys=5:4B,5:4D&pause=5&checksums=1');
    await until(page, () => velmic.paused && velmic.framesShown === 5);
    const early = await saveKeys(page);
    assert.equal(early.name, 'velmic-a-keys.txt');
    assert.match(early.text, /^# velmic-a: .*\n# .*\n# ended from outside\n5:01\n5:4B\n5:4D\n$/);
    const dir = temporaryDirectory();
    const earlyFile = path.join(dir, 'early.txt');
    fs.writeFileSync(earlyFile, early.text, 'latin1');
    // (--frames bounds the replay of a file that would never end.)
    assert.deepEqual(nativeFrames('a', ['--frames', '1000', '--keys', '@' + earlyFile]).map(checksum),
      await page.evaluate(() => velmic.checksums));
    await page.evaluate(() => velmic.pause(false));
    await page.focus('#stage');
    for (const key of ['ArrowUp', 'ArrowUp', 'NumpadAdd', 'ArrowRight']) {
      await page.keyboard.press(key);
      await pause(80);
    }
    await page.keyboard.press('KeyQ');
    await endOf(page);
    const shown = await page.evaluate(() => ({ checksums: velmic.checksums, keyFile: velmic.keyFile, typed: velmic.typedKeys }));
    const saved = await saveKeys(page);
    assert.equal(saved.text, shown.keyFile);
    assert.deepEqual(shown.typed.map(([, scan]) => scan), [0x4b, 0x4d, 0x48, 0x48, 0x4e, 0x4d, 0x10]);

    const file = path.join(dir, 'session.txt'), again = path.join(dir, 'again.txt');
    fs.writeFileSync(file, saved.text, 'latin1');
    assert.deepEqual(nativeFrames('a', ['--keys', '@' + file, '--save-keys', again]).map(checksum), shown.checksums);
    assert.equal(fs.readFileSync(again, 'latin1'), saved.text);
    fs.rmSync(dir, { recursive: true });
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});

describe('a session saved natively, replayed in the page', () => {
  const KEYS = '2:4B,2:4B,9:48,30:4E,31:4E,60:4D,61:4A,90:50';
  for (const how of ['picker', 'drop']) {
    test(`given ${how === 'picker' ? 'through the file picker' : 'by a drop on the page'}: the same frames`, async () => {
      const dir = temporaryDirectory();
      const file = path.join(dir, 'native.txt');
      const frames = nativeFrames('b', ['--frames', '120', '--keys', KEYS, '--save-keys', file]).map(checksum);
      const page = await open('?variant=b&checksums=1');
      await until(page, () => velmic.framesShown >= 3);
      await giveKeyFile(page, file, how);
      // The run on the screen ends through its exit; the replay is a run of
      // its own, and its session is the file's.
      await until(page, () => velmic.runs === 2 && velmic.state === 'ended');
      const shown = await page.evaluate(() => ({ checksums: velmic.checksums, keyFile: velmic.keyFile, status: velmic.status }));
      assert.deepEqual(shown.checksums, frames);
      assert.equal(shown.keyFile, fs.readFileSync(file, 'latin1'));
      assert.equal(shown.status, 'Replaying native.txt');
      fs.rmSync(dir, { recursive: true });
      assert.deepEqual(page.errors, []);
      await page.close();
    });
  }

  test('"Start again" after a replay runs the address afresh, not the file again', async () => {
    const dir = temporaryDirectory();
    const file = path.join(dir, 'native.txt');
    nativeFrames('b', ['--frames', '120', '--keys', KEYS, '--save-keys', file]);
    const page = await open('?variant=b&frames=40&checksums=1');
    await endOf(page);
    await giveKeyFile(page, file, 'drop');
    await until(page, () => velmic.runs === 2 && velmic.state === 'ended');
    assert.equal(await page.evaluate(() => velmic.status), 'Replaying native.txt');
    await page.click('#again');
    await until(page, () => velmic.runs === 3 && velmic.state === 'ended');
    const shown = await page.evaluate(() => ({ checksums: velmic.checksums, status: velmic.status }));
    assert.equal(shown.status, '');
    assert.deepEqual(shown.checksums, nativeFrames('b', ['--frames', '40']).map(checksum));
    fs.rmSync(dir, { recursive: true });
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('a bad key file is named with its line, and the run on the screen goes on unharmed', async () => {
    const dir = temporaryDirectory();
    const file = path.join(dir, 'bad.txt');
    fs.writeFileSync(file, '# two keys\n3:4B\n4:4\n');
    const page = await open(`?frames=150&keys=${KEYS}&checksums=1`);
    await until(page, () => velmic.framesShown >= 20);
    await giveKeyFile(page, file, 'drop');
    await until(page, () => velmic.status !== '');
    assert.equal(await page.evaluate(() => velmic.status), 'Cannot replay bad.txt: line 3: the scan code must be two hex digits');
    await endOf(page);
    const shown = await page.evaluate(() => ({ checksums: velmic.checksums, runs: velmic.runs }));
    assert.equal(shown.runs, 1);
    assert.deepEqual(shown.checksums, nativeFrames('a', ['--frames', '150', '--keys', KEYS]).map(checksum));
    fs.rmSync(dir, { recursive: true });
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});
