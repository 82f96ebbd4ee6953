// The page's CPU time per frame in headless Chromium, its renderer and GPU
// processes together, for one built site or several side by side in the
// same run (rounds alternate between them; the median is printed). A site
// may carry more of the address after a '?', to compare the scales:
//
//   node bench/page_cpu.mjs build-web/web/site /tmp/other/build-web/web/site
//   node bench/page_cpu.mjs build-web/web/site?scale=nearest build-web/web/site?scale=crt
//
// Each round opens the page at the display's pacing (timing=display), lets
// it run 60 frames, then reads the processes' CPU time (utime + stime in
// /proc) over the next FRAMES frames. Linux only.
import fs from 'node:fs';
import path from 'node:path';
import { launch, serve } from '../tests/web/browser.mjs';

const FRAMES = Number(process.env.FRAMES ?? 600), ROUNDS = Number(process.env.ROUNDS ?? 5), WARM = 60;
const TICKS_PER_MS = 100 / 1000;  // USER_HZ, as Linux reports /proc/PID/stat

// The processes under `root` (itself included) whose command line has `--type=` one of `types`.
function processesOf(root, types) {
  const parent = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
      parent.set(Number(name), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch { /* gone */ }
  }
  const under = pid => { for (let p = pid; p > 1; p = parent.get(p) ?? 0) if (p === root) return true; return false; };
  return [...parent.keys()].filter(pid => {
    if (!under(pid)) return false;
    try {
      const line = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      return types.some(type => line.includes(`--type=${type}`));
    } catch { return false; }
  });
}

// CPU ms of each of `pids` so far, by pid (a process gone has none).
function cpuMs(pids) {
  const ms = new Map();
  for (const pid of pids) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      ms.set(pid, (Number(fields[11]) + Number(fields[12])) / TICKS_PER_MS);  // utime, stime
    } catch { /* gone */ }
  }
  return ms;
}

// The CPU ms spent between two readings by the processes in both: the
// renderer of a tab closed before may end between them, and its time must
// not count against this one.
function spent(before, after) {
  let ms = 0;
  for (const [pid, then] of before) if (after.has(pid)) ms += after.get(pid) - then;
  return ms;
}

async function framesShown(page) { return page.evaluate(() => window.velmic?.framesShown ?? 0); }

async function waitFrames(page, n) {
  while (await framesShown(page) < n) await new Promise(resolve => setTimeout(resolve, 50));
}

// CPU ms a frame of one round of `url`.
async function round(browser, url, query) {
  const page = await browser.newPage();
  await page.setViewport({ width: 800, height: 600, deviceScaleFactor: 1 });
  await page.goto(`${url}?timing=display&frames=100000${query}`);
  await waitFrames(page, WARM);
  const renderers = processesOf(browser.process().pid, ['renderer']);
  const gpu = processesOf(browser.process().pid, ['gpu-process']);
  const before = [cpuMs(renderers), cpuMs(gpu)], first = await framesShown(page);
  await waitFrames(page, first + FRAMES);
  const after = [cpuMs(renderers), cpuMs(gpu)], shown = await framesShown(page) - first;
  await page.close();
  return { renderer: spent(before[0], after[0]) / shown, gpu: spent(before[1], after[1]) / shown };
}

const sites = process.argv.slice(2).map(site => site.split('?')).map(([dir, query]) => ({
  dir: path.resolve(dir), query: query ? '&' + query : '', name: query ? `${path.resolve(dir)}?${query}` : path.resolve(dir),
}));
if (sites.length === 0) {
  console.error('usage: node bench/page_cpu.mjs SITE...');
  process.exit(2);
}
const servers = await Promise.all(sites.map(site => serve(site.dir)));
const browser = await launch('chromium');
const perFrame = sites.map(() => []);
for (let r = 0; r < ROUNDS; r++)
  for (let s = 0; s < sites.length; s++) perFrame[s].push(await round(browser, servers[s].url, sites[s].query));
await browser.close();
await Promise.all(servers.map(server => server.close()));
const median = values => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = v => v.toFixed(3);
for (let s = 0; s < sites.length; s++) {
  const rounds = perFrame[s], total = rounds.map(r => r.renderer + r.gpu);
  console.log(`${ms(median(total))} ms of CPU a frame (renderer ${ms(median(rounds.map(r => r.renderer)))}, ` +
              `GPU process ${ms(median(rounds.map(r => r.gpu)))}; rounds: ${total.map(ms).join(' ')})  ${sites[s].name}`);
}
// Each round's sites ran one after the other: their ratio, round by round,
// is the least disturbed by the machine's other work.
const totalOf = r => r.renderer + r.gpu;
for (let s = 1; s < sites.length; s++) {
  const ratios = perFrame[0].map((r, i) => totalOf(r) / totalOf(perFrame[s][i]));
  console.log(`the first site over site ${s + 1}, the median of the rounds' ratios: ${median(ratios).toFixed(3)}`);
}
