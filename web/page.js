'use strict';
// The page around the program: the machine's screen, keyboard and clock for
// the browser backend (src/machine/page/web_page.cpp calls the methods marked
// "machine"), the page's controls, and a window.velmic that shows its state.
(() => {
  const SCREEN_W = 320, SCREEN_H = 200, SCREEN_BYTES = SCREEN_W * SCREEN_H;
  const TEXT_COLS = 80, TEXT_ROWS = 25;
  const MODE_GRAPHICS = 0x13;
  const BREATHE_EVERY_MS = 50;               // timing=none still lets the page draw and take keys
  const MAX_PENDING_KEYS = 64;               // while paused; the PC's own buffer holds 15
  const REPEAT_DELAY_MS = 500, REPEAT_EVERY_MS = 1000 / 30;  // a held touch button, as typematic
  const PICTURE_GAP = 8;                     // between the picture and a touch button
  // The choices kept in the browser's storage for the next visit, by the
  // address's parameter that holds each: its values, the default first.
  const KEPT_CHOICES = {
    variant: ['a', 'b'],         // the palette menu
    timing: ['vga', 'display'],  // the "70 Hz" box
    scale: ['sharp', 'nearest', 'integer', 'crt'],  // the scale menu, in the module's order (SCALE_NAMES)
  };
  const SCALES = KEPT_CHOICES.scale;
  // The module in its own file cannot be fetched by a page opened from the
  // disk (Chromium allows no such request); the page in one file can.
  const FROM_DISK_HINT = 'This page was opened from the disk, and the browser does not let it load its program ' +
    '(velmic.wasm) from there. Open velmic.html instead, beside this file: the same page in one file, made to be ' +
    'opened from the disk. Or serve this folder: ./web.sh, then http://127.0.0.1:8000/.';

  const nextAnimationFrame = () => new Promise(resolve => requestAnimationFrame(resolve));
  const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));
  // A turn for the browser without the clamped delay of setTimeout: a
  // message to ourselves. One channel for every turn, since a port that
  // listens stays alive, garbage or not, as long as it is open.
  const breathChannel = new MessageChannel();
  let breathTaken = null;
  breathChannel.port1.onmessage = () => breathTaken();
  const yieldToBrowser = () => new Promise(resolve => {
    breathTaken = resolve;
    breathChannel.port2.postMessage(0);
  });
  // The page's clock and timers, for the 70 Hz retrace (retrace.js).
  const BROWSER_CLOCK = { now: () => performance.now(), sleep, yieldTurn: yieldToBrowser };
  const isControl = target => target instanceof Element && target.closest('#bar') !== null;
  // The browser's deflate: a zlib stream, as a PNG's image data is.
  const deflate = bytes => new Response(new Blob([bytes]).stream().pipeThrough(new CompressionStream('deflate')))
    .arrayBuffer().then(buffer => new Uint8Array(buffer));
  const two = n => String(n).padStart(2, '0');

  // FNV-1a, 32 bits, of one frame's palette indices.
  function checksum(bytes) {
    let h = 0x811c9dc5;
    for (let i = 0; i < bytes.length; i++) h = Math.imul(h ^ bytes[i], 0x01000193);
    return (h >>> 0).toString(16).padStart(8, '0');
  }

  // The browser may refuse its storage (a setting, some private windows):
  // then nothing is kept.
  function keepChoice(parameter, value) {
    try { localStorage.setItem('velmic.' + parameter, value); } catch { /* kept nowhere */ }
  }
  function keptChoice(parameter) {
    try { return localStorage.getItem('velmic.' + parameter); } catch { return null; }
  }

  const clamp = (value, low, high) => Math.max(low, Math.min(value, high));
  const overlaps = (a, b) => a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;

  // The picture in a stage of width x height with touch buttons in `pads`
  // (rectangles in the stage, in its lower corners), `gap` from them: the
  // largest, centred, where no button covers it; else the largest between
  // the left and the right buttons or above them all, as near the centre as
  // it goes. `pictureRect(width, height)` is the module's fit.
  function pictureAround(width, height, pads, gap, pictureRect) {
    const whole = pictureRect(width, height);
    if (!pads.some(pad => overlaps(pad, whole))) return whole;
    const left = pads.filter(pad => pad.x + pad.w / 2 < width / 2);
    const right = pads.filter(pad => pad.x + pad.w / 2 >= width / 2);
    const from = Math.max(0, ...left.map(pad => pad.x + pad.w + gap));
    const to = Math.min(width, ...right.map(pad => pad.x - gap));
    const beside = pictureRect(to - from, height);
    beside.x = clamp(whole.x + Math.floor((whole.w - beside.w) / 2), from, to - beside.w);
    const top = Math.min(height, ...pads.map(pad => pad.y - gap));
    const above = pictureRect(width, top);
    above.y = clamp(whole.y + Math.floor((whole.h - above.h) / 2), 0, top - above.h);
    return beside.w >= above.w ? beside : above;
  }

  // The PC's text mode 03h: 80 x 25 characters, a cursor, CR and LF.
  class TextScreen {
    constructor(element) {
      this.element = element;
      this.clear();
    }
    clear() {
      this.rows = Array.from({ length: TEXT_ROWS }, () => ' '.repeat(TEXT_COLS));
      this.row = 0;
      this.col = 0;
      this.render();
    }
    write(text) {
      for (const c of text) {
        if (c === '\r') this.col = 0;
        else if (c === '\n') this.lineFeed();
        else {
          if (this.col === TEXT_COLS) { this.col = 0; this.lineFeed(); }
          const line = this.rows[this.row];
          this.rows[this.row] = line.slice(0, this.col) + c + line.slice(this.col + 1);
          this.col++;
        }
      }
      this.render();
    }
    lineFeed() {
      if (this.row < TEXT_ROWS - 1) this.row++;
      else this.rows = [...this.rows.slice(1), ' '.repeat(TEXT_COLS)];
    }
    render() {
      const before = this.rows.slice(0, this.row).map(line => line + '\n').join('');
      const line = this.rows[this.row];
      const col = Math.min(this.col, TEXT_COLS - 1);
      const after = this.rows.slice(this.row + 1).map(line => '\n' + line).join('');
      this.element.replaceChildren(before + line.slice(0, col));
      const cursor = document.createElement('span');
      cursor.className = 'cursor';
      cursor.textContent = '_';
      this.element.append(cursor, line.slice(col + 1) + after);
    }
    lines() { return this.rows.slice(); }
  }

  class Page {
    constructor() {
      this.stage = document.getElementById('stage');
      this.canvas = document.getElementById('picture');
      this.context = this.canvas.getContext('2d', { alpha: false });
      this.beams = document.getElementById('beams');  // crt's, over the picture
      this.scale = SCALES[0];
      this.factors = [1, 1];  // the canvas's pixels a screen pixel, across and down
      this.drawnAs = null;    // the scale the canvas was made for
      this.picture = { w: 1, h: 1 };  // its size in device pixels
      this.frame = document.createElement('canvas');  // the 320 x 200 screen itself
      this.frame.width = SCREEN_W;
      this.frame.height = SCREEN_H;
      this.frameContext = this.frame.getContext('2d', { alpha: false });
      this.paintPending = false;
      this.textElement = document.getElementById('text');
      this.text = new TextScreen(this.textElement);
      this.message = document.getElementById('message');
      this.touch = document.getElementById('touch');
      this.again = document.getElementById('again');
      this.pauseButton = document.getElementById('pause');
      this.saveButton = document.getElementById('save-keys');
      this.screenshotButton = document.getElementById('screenshot');
      this.recordButton = document.getElementById('record');
      this.recording = null;  // { at: the module's, name, frames, deflations, failed } while one runs
      this.captureNames = new Set();
      this.fullscreenButton = document.getElementById('fullscreen');
      this.status = document.getElementById('status');
      this.state = 'loading';  // loading, running, ended, refused, failed
      this.module = null;
      this.runs = 0;
      this.replay = null;      // { name, bytes } of a key file for the next run
      this.resetRun();
    }

    resetRun() {
      this.variant = 'a';
      this.pacing = 'vga';
      this.pauseAt = 0;
      this.paused = false;
      this.isHeld = false;   // the machine held by Pause
      this.keepChecksums = false;
      this.checksums = [];
      this.typedKeys = [];   // [frame, scan code] of every key the key buffer took
      this.keyFile = '';     // the session as a key file: the lines made final,
      this.keyFileHeld = ''; // and those of the frame on the screen
      this.keys = [];        // presses not yet taken by the machine
      this.report = '';      // all the program wrote to standard output
      this.exitCode = null;
      this.framesShown = 0;
      this.firstFrameAt = 0;
      this.lastFrameAt = 0;
      this.lastBreath = 0;
      this.retrace = this.module && new velmicRetrace.VgaRetrace(BROWSER_CLOCK, this.module._velmic_retrace_ms());
      this.stopAsked = false;
      this.rgba = null;         // where the module holds the canvas pixels, while the run lasts
      this.image = null;        // those pixels, seen as an ImageData
      this.dirtyTop = SCREEN_H; // the rows of it not yet painted
      this.dirtyEnd = 0;
      this.shown = null;        // where the module holds the picture shown: { indices, palette }
      this.kept = { frame: new Uint8Array(SCREEN_BYTES), palette: new Uint8Array(768) };  // once the run has ended
    }

    // machine: the page options as the address gave them (the scale by its
    // place in SCALES).
    configure(variant, pacing, scale, pauseAt, keepChecksums) {
      this.variant = variant;
      this.pacing = pacing;
      if (SCALES[scale] !== this.scale) this.useScale(SCALES[scale]);
      this.pauseAt = pauseAt;
      this.keepChecksums = keepChecksums;
    }

    // machine: INT 10h. The canvas for mode 13h, the text screen for 03h.
    setMode(mode) {
      const graphics = mode === MODE_GRAPHICS;
      this.canvas.hidden = !graphics;
      this.textElement.hidden = graphics;
      if (!graphics) this.text.clear();
      this.layout();
    }

    // machine: port 3DAh. No return while paused; then the next of the 70 Hz
    // retraces, or the next animation frame, or nothing. The pace is read
    // at each wait: the "70 Hz" box changes it in the run.
    async waitRetrace() {
      while (this.paused && !this.stopAsked) await nextAnimationFrame();
      if (this.pacing === 'display') await nextAnimationFrame();
      else if (this.pacing === 'vga') await this.retrace.wait();
      else await this.breathe();
    }

    // machine: Pause holds the machine (true) until the next key (false).
    held(on) {
      this.isHeld = on;
      this.showPauseButton();
    }

    // machine: while held, the browser's turn (the key that ends the hold
    // comes here).
    async waitHeld() {
      if (this.stopAsked) return;
      await nextAnimationFrame();
    }

    // machine: whether waitRetrace() has anything to wait for; without
    // pacing, only a breath every BREATHE_EVERY_MS.
    retraceWaits() {
      return this.pacing !== 'none' || this.paused || this.stopAsked ||
        performance.now() - this.lastBreath >= BREATHE_EVERY_MS;
    }

    async breathe() {
      this.lastBreath = performance.now();
      await yieldToBrowser();
    }

    // machine: segment A000h, in the module's memory: at `rgba` the screen
    // as the canvas takes it, of which rows top..end - 1 are new, and the
    // palette indices and the DAC behind it. `number` counts the frames
    // shown (0: the cleared screen). The canvas shows the newest frame at the
    // browser's next paint: frames that come faster than the display would
    // never be seen, and are not drawn.
    present(rgba, top, end, indices, palette, number) {
      this.shown = { indices, palette };
      if (number === 0) return;
      const now = performance.now();
      if (number === 1) this.firstFrameAt = now;
      this.lastFrameAt = now;
      this.framesShown = number;
      if (this.recording) this.record(indices, palette, top, end);
      if (this.keepChecksums) this.checksums.push(checksum(this.module.HEAPU8.subarray(indices, indices + SCREEN_BYTES)));
      if (number === this.pauseAt) this.setPaused(true);
    }

    // machine: the canvas's pixels at `rgba` are new in rows top..end - 1:
    // the module expands a frame's pixels only when the browser is about
    // to have its turn, so frames that come and go between two turns cost
    // nothing here.
    canvasRows(rgba, top, end) {
      if (window.devicePixelRatio !== this.layoutRatio) this.layout();
      this.rgba = rgba;
      if (top >= end) return;
      this.dirtyTop = Math.min(this.dirtyTop, top);
      this.dirtyEnd = Math.max(this.dirtyEnd, end);
      this.paintSoon();
    }

    paintSoon() {
      if (this.paintPending) return;
      this.paintPending = true;
      requestAnimationFrame(() => {
        this.paintPending = false;
        this.paint();
      });
    }

    // An ImageData over the module's pixels at `rgba`, made when it is
    // read, and again only when they move or the module's memory has grown
    // (which leaves a view of the memory before empty).
    viewPixels(rgba) {
      const buffer = this.module.HEAPU8.buffer;
      if (this.image && this.image.data.buffer === buffer && this.image.data.byteOffset === rgba) return;
      this.image = new ImageData(new Uint8ClampedArray(buffer, rgba, SCREEN_BYTES * 4), SCREEN_W, SCREEN_H);
    }

    // The newest frame's new rows onto the screen, and that onto the canvas.
    paint() {
      if (this.rgba === null || this.dirtyTop >= this.dirtyEnd) return;
      this.viewPixels(this.rgba);
      const top = this.dirtyTop, rows = this.dirtyEnd - top;
      this.dirtyTop = SCREEN_H;
      this.dirtyEnd = 0;
      this.frameContext.putImageData(this.image, 0, 0, 0, top, SCREEN_W, rows);
      this.drawPicture(top, rows);
    }

    // Rows top..top + rows - 1 of the screen onto the canvas: for sharp
    // copied at whole factors, which the browser scales smoothly; else the
    // whole screen nearest-neighbour at the device's pixels (the browser's
    // own pixelated scaling mixes rows in bands at some sizes).
    drawPicture(top, rows) {
      const [fx, fy] = this.factors;
      this.context.imageSmoothingEnabled = false;  // reset by every resize
      if (this.scale === 'sharp') {
        this.context.drawImage(this.frame, 0, top, SCREEN_W, rows, 0, top * fy, SCREEN_W * fx, rows * fy);
      } else {
        this.context.drawImage(this.frame, 0, 0, this.canvas.width, this.canvas.height);
      }
    }

    // The picture shown last, from the module's memory while the run lasts.
    shownBytes(which, size) {
      if (!this.shown) return this.kept[which];
      const at = which === 'frame' ? this.shown.indices : this.shown.palette;
      return this.module.HEAPU8.subarray(at, at + size);
    }

    // machine: the oldest key pressed on the page and not yet taken.
    nextKey() { return this.keys.shift() ?? null; }
    // machine: a key the key buffer took, in the frame it was typed in.
    typed(frame, scan) { this.typedKeys.push([frame, scan]); }
    // machine: the session's key file grew.
    keyFileLines(finalLines, held) {
      this.keyFile += finalLines;
      this.keyFileHeld = held;
    }
    // machine: what is wrong with the key file just read ('' for nothing).
    keyFileRead(error) { this.keyFileError = error; }
    // machine: INT 21h function 09h.
    writeText(text) {
      this.report += text;
      this.text.write(text);
    }
    // machine: the program has ended. Its memory goes with the run: what is
    // still to be painted is painted now, and the picture kept for view().
    ended(code) {
      this.exitCode = code;
      this.paint();
      this.rgba = null;
      if (this.shown) {
        this.kept = { frame: this.shownBytes('frame', SCREEN_BYTES).slice(), palette: this.shownBytes('palette', 768).slice() };
      }
      this.shown = null;
      if (this.recording) this.stopRecording();
    }
    // machine: a recording's frame `frame` to deflate: its filtered rows.
    deflate(frame, rows, size) {
      this.recording.deflations[frame] = deflate(this.module.HEAPU8.slice(rows, rows + size));
    }
    // machine: whether the page wants the run to end.
    breakRequested() { return this.stopAsked; }
    // machine: the address (or the key file with it) cannot be run, and the
    // parameters it could have had.
    refuse(message, parameters) {
      this.refused = true;
      this.failed('This address cannot be run: ' + message + '.\n\nThe page takes ' + parameters + '.');
    }

    failed(text) {
      this.canvas.hidden = true;
      this.textElement.hidden = true;
      this.message.hidden = false;
      this.message.textContent = text;  // text, never markup: it may quote the address
    }

    press(code, event = {}) {
      if (this.state !== 'running' || this.keys.length >= MAX_PENDING_KEYS) return;
      this.keys.push({ code, shift: !!event.shiftKey, ctrl: !!event.ctrlKey, alt: !!event.altKey });
    }

    setPaused(paused) {
      this.paused = paused;
      this.showPauseButton();
    }

    showPauseButton() {
      this.pauseButton.textContent = this.paused || this.isHeld ? 'Resume' : 'Pause';
    }

    // The Pause button is the Pause key, and while the machine is held, a
    // key that ends the hold (which the BIOS does not type). A picture held
    // by the address's pause=N it lets go.
    pauseOrResume() {
      if (this.paused) this.setPaused(false);
      else this.press(this.isHeld ? 'Space' : 'Pause');
    }

    // The picture where the module's geometry puts it for the scale, in
    // whole CSS pixels (the browser would snap it there, and resample it),
    // but integer's whole factors, which are of the device's pixels; the
    // canvas's own pixels the device's. The text mode in the 4:3 of nearest.
    layout() {
      if (!this.module) return;  // its geometry is the module's; nothing is shown before
      const ratio = window.devicePixelRatio || 1;
      this.layoutRatio = window.devicePixelRatio;
      const box = this.stage.getBoundingClientRect();
      const fitOf = scale => scale !== 'integer' ? (w, h) => this.fit(scale, w, h) : (w, h) => {
        const r = this.fit(scale, Math.floor(w * ratio), Math.floor(h * ratio));
        return { x: r.x / ratio, y: r.y / ratio, w: r.w / ratio, h: r.h / ratio };
      };
      const place = scale => pictureAround(Math.floor(box.width), Math.floor(box.height), this.touchPads(box),
        PICTURE_GAP, fitOf(scale));
      const r = place(this.scale), t = place('nearest');
      for (const [element, at] of [[this.canvas, r], [this.beams, r], [this.textElement, t]]) {
        element.style.left = at.x + 'px';
        element.style.top = at.y + 'px';
        element.style.width = at.w + 'px';
        element.style.height = at.h + 'px';
      }
      this.picture = { w: Math.max(Math.round(r.w * ratio), 1), h: Math.max(Math.round(r.h * ratio), 1) };
      this.makeCanvas(this.picture);
      // The text mode's 80 x 25 cells fill the same 4:3.
      this.textElement.style.fontSize = t.h / TEXT_ROWS / 1.2 + 'px';
      this.textElement.style.lineHeight = t.h / TEXT_ROWS + 'px';
      this.textElement.style.letterSpacing = '0px';
      this.fitTextWidth(t.w);
    }

    // The canvas's own pixels for the scale at `r`: the device's, or for
    // sharp the screen's at whole factors. Crt lays the beams over the
    // nearest picture.
    makeCanvas(r) {
      const sharp = this.scale === 'sharp', module = this.module;
      this.factors = sharp ? [module._velmic_sharp_factor(r.w, SCREEN_W), module._velmic_sharp_factor(r.h, SCREEN_H)] : [1, 1];
      this.canvas.style.imageRendering = sharp ? 'auto' : 'pixelated';
      const w = sharp ? SCREEN_W * this.factors[0] : r.w, h = sharp ? SCREEN_H * this.factors[1] : r.h;
      if (this.canvas.width !== w || this.canvas.height !== h || this.drawnAs !== this.scale) {
        this.canvas.width = w;
        this.canvas.height = h;
        this.drawnAs = this.scale;
        this.drawPicture(0, SCREEN_H);
      }
      this.beams.hidden = this.scale !== 'crt';
      if (!this.beams.hidden && this.beams.height !== r.h) this.drawBeams(r.h);
    }

    // Crt's beam lines, once a size: a column of `rows` device rows, each
    // black at the opacity that leaves the picture under it at the module's
    // beam level, stretched across the picture.
    drawBeams(rows) {
      const image = new ImageData(1, rows);
      for (let y = 0; y < rows; y++) image.data[4 * y + 3] = Math.round(255 * (256 - this.module._velmic_beam_level(y, rows)) / 256);
      this.beams.width = 1;
      this.beams.height = rows;
      this.beams.getContext('2d').putImageData(image, 0, 0);
    }

    // The module's place for the picture under `scale` in width x height
    // device pixels.
    fit(scale, width, height) {
      const module = this.module;
      module._velmic_scaled_rect(SCALES.indexOf(scale), width, height, this.fitOut);
      const [x, y, w, h] = module.HEAP32.subarray(this.fitOut >> 2, (this.fitOut >> 2) + 4);
      return { x, y, w, h };
    }

    // Sharp scaling's output pixel `i` as the module works it out, for the
    // tests: { first, second, weight } (of 256).
    sharpTap(i, scaled, screen, factor) {
      const module = this.module;
      module._velmic_sharp_tap(i, scaled, screen, factor, this.fitOut);
      const [first, second, weight] = module.HEAP32.subarray(this.fitOut >> 2, (this.fitOut >> 2) + 3);
      return { first, second, weight };
    }

    // The scale menu: the picture scaled so from the next paint on, in the
    // run on the screen too; the address keeps it for the runs after.
    setScale(scale) {
      this.setAddress('scale', scale === SCALES[0] ? null : scale);
      this.useScale(scale);
    }

    useScale(scale) {
      this.scale = scale;
      this.scaleMenu.value = scale;
      this.layout();
    }

    // The touch buttons' pads in the stage, where a touch screen shows them.
    touchPads(box) {
      if (getComputedStyle(this.touch).display === 'none') return [];
      return Array.from(this.touch.children, pad => {
        const r = pad.getBoundingClientRect();
        return { x: Math.floor(r.left - box.left), y: Math.floor(r.top - box.top), w: Math.ceil(r.width), h: Math.ceil(r.height) };
      });
    }

    // Monospace fonts differ in width: stretch the letters to 80 columns.
    fitTextWidth(width) {
      const probe = document.createElement('span');
      probe.textContent = 'M'.repeat(TEXT_COLS);
      probe.style.font = getComputedStyle(this.textElement).font;
      probe.style.position = 'absolute';
      probe.style.visibility = 'hidden';
      document.body.append(probe);
      const natural = probe.getBoundingClientRect().width;
      probe.remove();
      if (natural > 0) this.textElement.style.letterSpacing = (width - natural) / TEXT_COLS + 'px';
    }

    // A run of the address, or of a key file's keys when one was loaded for
    // it.
    async run() {
      this.resetRun();
      this.runs++;
      this.state = 'running';
      this.again.hidden = true;
      this.pauseButton.hidden = false;
      this.saveButton.hidden = false;
      this.screenshotButton.hidden = false;
      this.recordButton.hidden = false;
      this.message.hidden = true;
      this.setPaused(false);
      this.stage.focus();
      const replay = this.replay;
      this.replay = null;
      this.showStatus(replay ? 'Replaying ' + replay.name : '');
      let code;
      this.refused = false;
      const keys = replay ? this.copyToModule(replay.bytes) : 0;
      try {
        code = await this.module.ccall('velmic_run', 'number', ['string', 'number', 'number'],
          [location.search, keys, replay ? replay.bytes.length : 0], { async: true });
      } catch (error) {
        this.state = 'failed';
        this.failed('The program stopped: ' + error);
        return;
      } finally {
        if (keys) this.module._free(keys);
      }
      this.exitCode = code;
      this.state = this.refused ? 'refused' : 'ended';
      this.again.hidden = this.state !== 'ended';
      this.pauseButton.hidden = true;
      this.screenshotButton.hidden = true;
      this.recordButton.hidden = true;
      this.saveButton.hidden = this.state !== 'ended';
      if (this.restartWanted) {
        this.restartWanted = false;
        this.run();
      }
    }

    // The address with `parameter` set to `value` (or left out, for null):
    // the runs after this one read it, and so does the next visit, for a
    // choice the page keeps.
    setAddress(parameter, value) {
      if (parameter in KEPT_CHOICES) keepChoice(parameter, value ?? KEPT_CHOICES[parameter][0]);
      const params = new URLSearchParams(location.search);
      if (value === null) params.delete(parameter);
      else params.set(parameter, value);
      const search = params.toString();
      history.replaceState(null, '', search ? '?' + search : location.pathname);
    }

    // The choices kept from the last visit, put in the address where it
    // says nothing of them: the address wins.
    restoreChoices() {
      const params = new URLSearchParams(location.search);
      for (const [parameter, values] of Object.entries(KEPT_CHOICES)) {
        const kept = keptChoice(parameter);
        if (!params.has(parameter) && values.includes(kept) && kept !== values[0]) this.setAddress(parameter, kept);
      }
    }

    // The "70 Hz" box: the 70 Hz retraces (the default) or the display's
    // own rate. The run on the screen goes on at the new pace from its next
    // retrace wait; the address keeps it for the runs after.
    setPacing(pacing) {
      this.setAddress('timing', pacing === 'vga' ? null : pacing);
      this.pacing = pacing;
    }

    // A new run; one in progress ends through its exit sequence first.
    startOver() {
      if (this.state === 'running') {
        this.restartWanted = true;
        this.stopAsked = true;
      } else if (this.state !== 'loading') {
        this.run();
      }
    }

    // `bytes` in the module's memory, for as long as the caller keeps them.
    copyToModule(bytes) {
      const at = this.module._malloc(Math.max(bytes.length, 1));
      this.module.HEAPU8.set(bytes, at);
      return at;
    }

    // The session so far as a key file, as --save-keys writes it. A run
    // still going is saved as ended from outside where it stands, as a
    // hang-up would end it then (KeyFileText::ended_from_outside): Esc ahead
    // of the keys of the frame on the screen (frame 1 before the first), so
    // that the replay ends in that frame too. (The page runs this only
    // while the program waits for a retrace: its key check after that frame
    // has found no end.)
    sessionText() {
      const text = this.keyFile + this.keyFileHeld;
      if (this.state !== 'running') return text;
      return `${this.keyFile}# ended from outside\n${Math.max(this.framesShown, 1)}:01\n${this.keyFileHeld}`;
    }

    saveKeys() {
      const text = this.sessionText();
      if (text) this.download(text, `velmic-${this.variant}-keys.txt`, 'text/plain');
    }

    download(contents, name, type) {
      const link = document.createElement('a');
      link.href = URL.createObjectURL(new Blob([contents], { type }));
      link.download = name;
      link.click();
      setTimeout(() => URL.revokeObjectURL(link.href), 60_000);
    }

    // A capture's name, as the window names its own: the variant, the date
    // and the time (velmic-a-2027-01-03-075912.png), and -2, -3, ... for
    // more in the same second.
    captureName() {
      const d = new Date();
      const stem = `velmic-${this.variant}-${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}-` +
        two(d.getHours()) + two(d.getMinutes()) + two(d.getSeconds());
      let name = stem + '.png';
      for (let n = 2; this.captureNames.has(name); n++) name = `${stem}-${n}.png`;
      this.captureNames.add(name);
      return name;
    }

    // `bytes` in the module for `use`, which gets their address; freed after.
    inModule(bytes, use) {
      const at = this.copyToModule(bytes);
      try { return use(at); } finally { this.module._free(at); }
    }

    // What the module handed out at `at` (its size at sizeOut), taken and
    // freed.
    fromModule(at) {
      const bytes = this.module.HEAPU8.slice(at, at + this.module.HEAP32[this.sizeOut >> 2]);
      this.module._free(at);
      return bytes;
    }

    // The frame on the screen as an indexed PNG, as --screenshot writes it:
    // the module's encoder filters its rows and puts the file together, the
    // browser deflates between.
    async screenshot() {
      if (this.state !== 'running') return;
      const name = this.captureName(), module = this.module;
      const frame = this.shownBytes('frame', SCREEN_BYTES).slice(), palette = this.shownBytes('palette', 768).slice();
      const rows = this.fromModule(this.inModule(frame, at => module._velmic_screenshot_rows(at, this.sizeOut)));
      const deflated = await deflate(rows);
      const png = this.fromModule(this.inModule(palette, p => this.inModule(deflated,
        d => module._velmic_screenshot_png(p, d, deflated.length, this.sizeOut))));
      this.download(png, name, 'image/png');
      this.showStatus('Screenshot: ' + name);
    }

    // A recording of the frames shown from the next one on, until it is
    // stopped or the run ends, as --record NAME.png writes it.
    startOrStopRecording() {
      if (this.recording) this.stopRecording();
      else if (this.state === 'running') {
        this.recording = { at: this.module._velmic_recording_start(), name: this.captureName(), frames: 0, deflations: [], failed: false };
        this.showStatus('Recording: ' + this.recording.name);
      }
      this.recordButton.textContent = this.recording ? 'Stop recording' : 'Record';
    }

    record(indices, palette, top, end) {
      const r = this.recording;
      r.frames++;
      if (!this.module._velmic_recording_add(r.at, indices, palette, top, end)) r.failed = true;
    }

    // The file once the browser has deflated every frame.
    async stopRecording() {
      const r = this.recording, module = this.module;
      this.recording = null;
      this.recordButton.textContent = 'Record';
      let file = null;
      try {
        const deflated = await Promise.all(r.deflations);
        deflated.forEach((bytes, frame) => this.inModule(bytes, at => module._velmic_recording_deflated(r.at, frame, at, bytes.length)));
        const at = r.failed ? 0 : module._velmic_recording_finish(r.at, this.sizeOut);
        if (at) file = this.fromModule(at);
      } finally {
        module._velmic_recording_end(r.at);
      }
      if (!file) {
        this.showStatus(r.frames ? 'No recording: it could not be encoded' : 'No recording: no frame was shown while it ran');
        return;
      }
      this.download(file, r.name, 'image/png');
      this.showStatus(`Recorded ${r.frames} frame${r.frames === 1 ? '' : 's'}: ${r.name}`);
    }

    // A key file to replay: read by the module as --keys @FILE reads one,
    // and, when it is good, typed in a new run in place of the address's
    // keys. A bad one leaves the run on the screen alone. (The module is
    // called directly: ccall would take the run it holds for its own.)
    async loadKeys(file) {
      if (this.state === 'loading') return;
      const bytes = new Uint8Array(await file.arrayBuffer());
      const at = this.copyToModule(bytes);
      this.keyFileError = '';
      this.module._velmic_read_key_file(at, bytes.length);
      this.module._free(at);
      if (this.keyFileError) {
        this.showStatus(`Cannot replay ${file.name}: ${this.keyFileError}`);
        return;
      }
      this.replay = { name: file.name, bytes };
      this.startOver();
    }

    showStatus(text) {
      this.status.textContent = text;
      this.status.hidden = !text;
    }

    toggleFullscreen() {
      if (document.fullscreenElement) document.exitFullscreen();
      else document.documentElement.requestFullscreen({ navigationUI: 'hide' }).catch(() => {});
      this.stage.focus();
    }

    listen() {
      document.addEventListener('keydown', event => {
        if (isControl(event.target)) return;
        if (this.state === 'ended' && event.code === 'Enter' && !event.repeat) {
          event.preventDefault();
          this.run();
          return;
        }
        if (this.state !== 'running') return;
        // The capture keys, which the program never sees (its keystroke
        // check drops F12 in every form): F12 alone is the browser's.
        if (event.code === 'F12' && event.altKey !== event.shiftKey && !event.ctrlKey && !event.metaKey) {
          event.preventDefault();
          if (event.repeat) return;
          if (event.altKey) this.screenshot();
          else this.startOrStopRecording();
          return;
        }
        this.press(event.code, event);
        // No scrolling, no find-as-you-type; the browser's shortcuts and
        // function keys stay the browser's.
        if (!event.ctrlKey && !event.metaKey && !/^F\d+$/.test(event.code)) event.preventDefault();
      });
      for (const button of document.querySelectorAll('#touch button')) this.holdable(button);
      this.again.addEventListener('click', () => this.run());
      this.pauseButton.addEventListener('click', () => {
        this.pauseOrResume();
        this.stage.focus();
      });
      this.saveButton.addEventListener('click', () => {
        this.saveKeys();
        this.stage.focus();
      });
      this.screenshotButton.addEventListener('click', () => {
        this.screenshot();
        this.stage.focus();
      });
      this.recordButton.addEventListener('click', () => {
        this.startOrStopRecording();
        this.stage.focus();
      });
      const keyFile = document.getElementById('key-file');
      document.getElementById('load-keys').addEventListener('click', () => keyFile.click());
      keyFile.addEventListener('change', () => {
        if (keyFile.files.length > 0) this.loadKeys(keyFile.files[0]);
        keyFile.value = '';
        this.stage.focus();
      });
      // A file dropped anywhere on the page is a key file to replay.
      const carriesFiles = event => event.dataTransfer?.types.includes('Files');
      document.addEventListener('dragover', event => {
        if (!carriesFiles(event)) return;
        event.preventDefault();
        event.dataTransfer.dropEffect = 'copy';
      });
      document.addEventListener('drop', event => {
        if (!carriesFiles(event)) return;
        event.preventDefault();
        if (event.dataTransfer.files.length > 0) this.loadKeys(event.dataTransfer.files[0]);
      });
      this.fullscreenButton.hidden = !document.fullscreenEnabled;
      this.fullscreenButton.addEventListener('click', () => this.toggleFullscreen());
      document.addEventListener('fullscreenchange', () => {
        this.fullscreenButton.textContent = document.fullscreenElement ? 'Leave full screen' : 'Full screen';
      });
      const variant = document.getElementById('variant');
      const vga = document.getElementById('vga');
      const params = new URLSearchParams(location.search);
      variant.value = (params.get('variant') || 'a').toLowerCase() === 'b' ? 'b' : 'a';
      this.scaleMenu = document.getElementById('scale');
      this.scale = this.scaleMenu.value = SCALES.includes(params.get('scale')) ? params.get('scale') : SCALES[0];
      this.scaleMenu.addEventListener('change', () => { this.setScale(this.scaleMenu.value); this.scaleMenu.blur(); });
      vga.checked = !['display', 'none'].includes(params.get('timing'));
      variant.addEventListener('change', () => {
        this.setAddress('variant', variant.value);
        this.startOver();
        variant.blur();
      });
      vga.addEventListener('change', () => { this.setPacing(vga.checked ? 'vga' : 'display'); vga.blur(); });
      this.stage.addEventListener('pointerdown', () => this.stage.focus());
      // A zoom or another monitor changes the device pixels under the
      // canvas without always resizing it: present() looks for that too.
      new ResizeObserver(() => this.layout()).observe(this.stage);
      addEventListener('resize', () => this.layout());
    }

    // A touch button types its key at once and again while held.
    holdable(button) {
      let delay = null, repeat = null;
      const release = () => {
        clearTimeout(delay);
        clearInterval(repeat);
        button.classList.remove('held');
      };
      button.addEventListener('pointerdown', event => {
        event.preventDefault();
        release();
        button.classList.add('held');
        this.press(button.dataset.code);
        delay = setTimeout(() => {
          repeat = setInterval(() => this.press(button.dataset.code), REPEAT_EVERY_MS);
        }, REPEAT_DELAY_MS);
      });
      for (const end of ['pointerup', 'pointercancel', 'pointerleave']) button.addEventListener(end, release);
      button.addEventListener('contextmenu', event => event.preventDefault());
    }

    // What a test or a curious visitor can read.
    view() {
      const page = this;
      return {
        get state() { return page.state; },
        get runs() { return page.runs; },
        get framesShown() { return page.framesShown; },
        get checksums() { return page.checksums.slice(); },
        // The checksums kept since the last take, which the page then
        // forgets: a long run's reader keeps them itself.
        takeChecksums: () => page.checksums.splice(0),
        get typedKeys() { return page.typedKeys.map(k => k.slice()); },
        get keyFile() { return page.keyFile + page.keyFileHeld; },
        get pacing() { return page.pacing; },
        get scale() { return page.scale; },
        get pictureSize() { return page.picture; },  // in device pixels
        // The module's geometry, for the tests' references: in device pixels.
        geometry: {
          rect: (scale, width, height) => page.fit(scale, width, height),
          sharpFactor: (scaled, screen) => page.module._velmic_sharp_factor(scaled, screen),
          sharpTap: (i, scaled, screen, factor) => page.sharpTap(i, scaled, screen, factor),
          beamLevel: (i, scaled) => page.module._velmic_beam_level(i, scaled),
        },
        get status() { return page.status.hidden ? '' : page.status.textContent; },
        get report() { return page.report; },
        get exitCode() { return page.exitCode; },
        get paused() { return page.paused; },
        get recording() { return page.recording !== null; },
        get held() { return page.isHeld; },
        get textLines() { return page.text.lines(); },
        get message() { return page.message.hidden ? '' : page.message.textContent; },
        // Milliseconds per frame from the first frame shown to the last.
        get frameMs() {
          return page.framesShown > 1 ? (page.lastFrameAt - page.firstFrameAt) / (page.framesShown - 1) : NaN;
        },
        lastFrame: () => Array.from(page.shownBytes('frame', SCREEN_BYTES)),
        palette: () => Array.from(page.shownBytes('palette', 768)),
        pause: paused => page.setPaused(paused),
      };
    }
  }

  // The served page is kept by a service worker, to run offline and to be
  // installed (velmic.webmanifest); velmic.html, from the disk, needs none.
  function keepForOffline() {
    navigator.serviceWorker?.register('service-worker.js').catch(error => console.warn('velmic: not kept offline:', error));
  }

  const page = new Page();
  window.velmic = page.view();
  page.restoreChoices();
  page.listen();
  page.layout();
  const oneFile = document.querySelector('script[src="velmic.js"]') === null;  // velmic.html
  createVelmic({ page }).then(module => {
    page.module = module;
    page.fitOut = module._malloc(16);  // x, y, w, h of the module's fit, and the like
    page.sizeOut = module._malloc(4);  // the size of what the module hands out
    page.layout();
    page.run();
    if (!oneFile) keepForOffline();
  }, error => page.failed(location.protocol === 'file:' && !oneFile
    ? `${FROM_DISK_HINT}\n\n(${error})` : 'The program did not load: ' + error));
})();
