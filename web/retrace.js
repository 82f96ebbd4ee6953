'use strict';
// The VGA's vertical retrace for a page that has none: mode 13h's grid of
// 70.086 Hz from the first wait, and at most one frame on each retrace.
//
// Browser timers are no clock to count on. Chromium takes a timeout in whole
// milliseconds and may wake up to one early; Firefox's clock moves in whole
// milliseconds, so a wake on time may read as one early. A wait that woke
// early and asked "which retrace is next?" would get the same one again and
// show two frames on it. So the retrace a frame waits for is always the one
// after the last frame's, and the wait ends only once it has come: the rest
// of an early wake is waited out in short turns of the browser, which no
// timer's granularity or clamping delays. A frame that misses its retrace,
// however late, takes the next one to come, as on the VGA: no burst catches
// up afterwards.
//
// The clock is the caller's: { now() in ms, sleep(ms), yieldTurn() }, each
// of the last two a promise; so a test can give a fake one. So is the
// period: the page takes the module's.
(exports => {
  // Less than this left of a wait is spent in turns of the browser: shorter
  // timeouts are rounded, and clamped to 4 ms when nested.
  const SHORT_WAIT_MS = 1.5;

  class VgaRetrace {
    constructor(clock, periodMs) {
      this.clock = clock;
      this.periodMs = periodMs;
      this.firstAt = undefined;  // the clock's time of retrace 0, the first wait's
      this.last = 0;             // the number of the retrace the last frame took
    }

    // The first wait is on a retrace; each later one ends on the retrace
    // after the last frame's, or the first one still to come.
    async wait() {
      let now = this.clock.now();
      if (this.firstAt === undefined) {
        this.firstAt = now;
        return;
      }
      const next = Math.max(this.last + 1, Math.ceil((now - this.firstAt) / this.periodMs));
      const due = this.firstAt + next * this.periodMs;
      for (; now < due; now = this.clock.now()) {
        if (due - now > SHORT_WAIT_MS) await this.clock.sleep(due - now);
        else await this.clock.yieldTurn();
      }
      this.last = next;
    }
  }

  exports.VgaRetrace = VgaRetrace;
})(typeof module === 'object' ? module.exports : (window.velmicRetrace = {}));
