// quilby-web beside a minimal page that draws one glyph per key, in
// headless Chromium (make bench-web): key to drawn frame, the start to the
// first frame, and the page's download gzipped. A benchmark, not a test:
// it prints the figures and the goals beside them.
import path from 'node:path';
import fs from 'node:fs';
import zlib from 'node:zlib';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { createInterface } from 'node:readline';
import { root, site, launchChromium, title } from '../../tests/web/harness.mjs';

const keys = Number(process.env.WEB_BENCH_KEYS || 60);
const starts = Number(process.env.WEB_BENCH_STARTS || 20);

async function serveFolder(folder) {
  const server = spawn('python3', [path.join(root, 'tools/serve-web'), folder, '0'],
                       { stdio: ['ignore', 'pipe', 'inherit'] });
  const [line] = await once(createInterface({ input: server.stdout }), 'line');
  return { url: line.trim(), stop: () => server.kill() };
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

// Opens the page and waits for its first frame: the peer's glyph, or
// quilby's first screen with its text (a blank canvas before it is no
// frame of the program's).
async function open(browser, url) {
  const page = await browser.newPage();
  await page.goto(url);
  await page.waitForFunction(() => window.quilbyTest && window.quilbyTest.firstDrawn() !== null &&
                             window.quilbyTest.frames() > 0, null, { polling: 'raf', timeout: 60_000 });
  return page;
}

// One key: the time from its key event to the end of the animation frame
// that drew its answer, and that in frames.
async function keyToFrame(page, keyboard, character) {
  await page.evaluate(() => {
    window.benchKey = new Promise((resolve) => {
      window.addEventListener('keydown', (event) => {
        const before = window.quilbyTest.frames();
        const pressed = event.timeStamp;
        let ticks = 0;
        const check = () => {
          ++ticks;
          if (window.quilbyTest.frames() > before) resolve({ ms: performance.now() - pressed, ticks });
          else requestAnimationFrame(check);
        };
        requestAnimationFrame(check);
      }, { capture: true, once: true });
    });
  });
  await keyboard.down(character);
  const result = await page.evaluate(() => window.benchKey);
  await keyboard.up(character);
  return result;
}

async function frameInterval(page) {
  return page.evaluate(() => new Promise((resolve) => {
    const times = [];
    const tick = (now) => { times.push(now); if (times.length < 31) requestAnimationFrame(tick); else resolve((times[30] - times[0]) / 30); };
    requestAnimationFrame(tick);
  }));
}

function downloadSize(folder) {
  let total = 0;
  for (const name of fs.readdirSync(folder)) {
    total += zlib.gzipSync(fs.readFileSync(path.join(folder, name)), { level: 9 }).length;
  }
  return total;
}

const quilby = await serveFolder(site);
const peer = await serveFolder(path.join(root, 'bench/web/peer'));
// The servers are stopped also when the browser cannot start.
let browser = null;
try {
  browser = await launchChromium();
  const first = { quilby: [], peer: [] };
  // Where the time to the first frame goes: until the page's document has
  // arrived, and until every file the first frame needed has (quilby's
  // worker script, fetched ahead for its program's thread, is not one);
  // the rest is the page's scripts and the wait for the frame.
  const received = { quilby: [], peer: [] };
  const filesReceived = { quilby: [], peer: [] };
  // The two pages in turn, their order turned round every other run: a
  // page's place in the run moves its time by a millisecond or more.
  for (let run = 0; run < starts; ++run) {
    const pair = [['quilby', quilby], ['peer', peer]];
    for (const [name, server] of run % 2 === 0 ? pair : pair.reverse()) {
      const page = await open(browser, `${server.url}?test`);
      // The time from the start of the navigation to the first frame, in
      // milliseconds; quilby's first frame shows the title.
      const shown = await page.evaluate(() => {
        const at = window.quilbyTest.firstDrawn();
        const navigation = performance.getEntriesByType('navigation')[0];
        const files = performance.getEntriesByType('resource')
          .filter((file) => file.responseEnd <= at && !file.name.endsWith('.worker.js'));
        return { at, received: navigation.responseEnd,
                 filesReceived: Math.max(navigation.responseEnd, ...files.map((file) => file.responseEnd)),
                 rows: window.quilbyTest.firstRows && window.quilbyTest.firstRows() };
      });
      if (name === 'quilby' && !(shown.rows && shown.rows[0] === title)) {
        throw new Error(`quilby's first frame does not show its first screen: ${JSON.stringify(shown.rows)}`);
      }
      first[name].push(shown.at);
      received[name].push(shown.received);
      filesReceived[name].push(shown.filesReceived);
      await page.close();
    }
  }
  const latency = { quilby: [], peer: [] };
  const ticks = { quilby: [], peer: [] };
  const pages = {};
  for (const [name, server] of [['quilby', quilby], ['peer', peer]]) {
    pages[name] = await open(browser, `${server.url}?test`);
    pages[name].keyboard = await browser.keyboard(pages[name]);
  }
  if (pages.quilby) {
    await pages.quilby.waitForFunction(() => window.quilbyTest.dump().programWaits === 'key', null, { polling: 'raf' });
  }
  const interval = await frameInterval(pages.peer);
  // Keys interleaved, the two pages turn about; the line is erased before
  // it fills.
  for (let k = 0; k < keys; ++k) {
    for (const name of ['quilby', 'peer']) {
      const character = k % 50 === 49 ? 'Escape' : String(k % 10);
      const result = await keyToFrame(pages[name], pages[name].keyboard, character);
      latency[name].push(result.ms);
      ticks[name].push(result.ticks);
    }
  }
  const gz = { quilby: downloadSize(site), peer: downloadSize(path.join(root, 'bench/web/peer')) };
  const row = (measure, q, p, goal) => console.log(
    `${measure.padEnd(34)} ${String(q).padStart(8)} ${String(p).padStart(8)}   ${goal}`);
  console.log(`quilby-web beside a one-glyph page, headless Chromium; ${keys} keys, ${starts} starts; ` +
              `animation frame ${interval.toFixed(1)} ms`);
  console.log(`${'measure'.padEnd(34)} ${'quilby'.padStart(8)} ${'peer'.padStart(8)}   goal`);
  const lq = median(latency.quilby);
  const lp = median(latency.peer);
  row('key to drawn frame, median (ms)', lq.toFixed(1), lp.toFixed(1),
      `<= peer + 1 frame: ${lq <= lp + interval ? 'met' : 'NOT met'} (${((lq - lp) / interval).toFixed(2)} frames more)`);
  row('key to drawn frame, frames', median(ticks.quilby), median(ticks.peer), '');
  const fq = median(first.quilby);
  const fp = median(first.peer);
  row('start to first frame, median (ms)', fq.toFixed(1), fp.toFixed(1),
      `<= 1.5 x peer: ${fq <= 1.5 * fp ? 'met' : 'NOT met'} (${(fq / fp).toFixed(2)} x)`);
  row('  of it, its document received (ms)', median(received.quilby).toFixed(1), median(received.peer).toFixed(1), '');
  row('  of it, its files received (ms)', median(filesReceived.quilby).toFixed(1), median(filesReceived.peer).toFixed(1), '');
  row('download, gzipped (kB)', (gz.quilby / 1000).toFixed(1), (gz.peer / 1000).toFixed(1),
      `<= 150 kB: ${gz.quilby <= 150_000 ? 'met' : 'NOT met'}`);
} finally {
  await browser?.close();
  quilby.stop();
  peer.stop();
}
