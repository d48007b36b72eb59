// The browser page's time per picture in headless Chromium: a link with a seed and 122 keys
// draws 122 pictures at once, without sound or waits but the last one's beep (the link's keys
// have run out by then); the time from the first picture shown to picture 121, over the
// pictures between, is one picture's. The page shows the screen only now and then while it
// draws, a few pictures at a time, so the first one shown may be well past the first. Pages of
// several builds are measured in turn, round after round, so that the machine's drift falls on
// all of them alike.
//   node page_bench.mjs ROUNDS WEB_BUILD...   (puppeteer-core from this tree's build-web/test-node)
// Prints one line per build: the median and each round's figure, in milliseconds.
//   node page_bench.mjs --on-request WEB_BUILD...
// Keeps the browser open and times one link of build I for each line "I" read from the standard
// input, answering with a line of its milliseconds per picture, so that a caller can put each
// link between runs of its own (bench/compare_builds.py --page-pairs).
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';

import { startServer } from '../web/serve.mjs';

const [roundsArgument, ...builds] = process.argv.slice(2);
const rounds = Number(roundsArgument);
const Seed = 7;
const Pictures = 121;
const WaitMs = 120000;

function findChromium() {
  if (process.env.LANDSCAPE_CHROMIUM) return process.env.LANDSCAPE_CHROMIUM;
  for (const directory of (process.env.PATH || '').split(':')) {
    const candidate = path.join(directory, 'chromium');
    if (fs.existsSync(candidate)) return candidate;
  }
  return null;
}

const chromium = findChromium();
const onRequest = roundsArgument === '--on-request';
if (!chromium || builds.length === 0 || !(onRequest || rounds > 0)) {
  console.error('usage: node page_bench.mjs ROUNDS|--on-request WEB_BUILD... (needs chromium)');
  process.exit(2);
}
const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, '..', 'build-web', 'test-node', 'package.json'));
const puppeteer = require('puppeteer-core');
const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'landscape-bench-chromium-'));
const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
              '--disable-component-update', '--disable-sync', '--user-data-dir=' + profile];
if (process.getuid?.() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args });
const servers = await Promise.all(builds.map((build) => startServer(build, 0)));

// The pictures shown, each with the page's own time of showing it. The page may show several
// pictures in one task, which the observer then sees once, with the last of them.
async function shownPictures(server) {
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(() => {
    window.shown = [];
    document.addEventListener('DOMContentLoaded', () => {
      new MutationObserver(() => {
        const { pictures, shownMs } = document.body.dataset;
        window.shown.push({ count: Number(pictures), ms: Number(shownMs) });
      }).observe(document.body, { attributes: true, attributeFilter: ['data-pictures'] });
    });
  });
  const keys = 'x'.repeat(Pictures + 1);
  await page.goto(`http://127.0.0.1:${server.address().port}/index.html?seed=${Seed}` +
                  `&title-draws=1&keys=${keys}`);
  await page.waitForFunction(`document.body.dataset.pictures == ${Pictures + 1} &&
                              document.body.dataset.state == 'waiting'`,
                             { timeout: WaitMs, polling: 20 });
  const shown = await page.evaluate(() => window.shown);
  await page.close();
  return shown;
}

// One link of build i: milliseconds per picture between the first picture shown and the last.
async function timeLink(i) {
  const shown = await shownPictures(servers[i]);
  const first = shown[0];
  const last = shown.findLast((entry) => entry.count <= Pictures);
  if (last.count !== Pictures || last.count - first.count < Pictures / 4) {
    throw new Error(`${builds[i]}: pictures ${first.count} to ${last.count} seen`);
  }
  return (last.ms - first.ms) / (last.count - first.count);
}

async function closeAll() {
  await browser.close();
  servers.forEach((server) => server.close());
  fs.rmSync(profile, { recursive: true, force: true });
}

if (onRequest) {
  for await (const line of readline.createInterface({ input: process.stdin })) {
    const i = Number(line);
    if (!Number.isInteger(i) || i < 0 || i >= builds.length) {
      throw new Error(`no build ${JSON.stringify(line)}`);
    }
    console.log((await timeLink(i)).toFixed(4));
  }
  await closeAll();
  process.exit(0);
}

const figures = builds.map(() => []);
for (let round = 0; round < rounds; ++round) {
  // Every other round in the reverse order, so neither build always runs first.
  const order = builds.map((_, i) => i);
  if (round % 2 === 1) order.reverse();
  for (const i of order) figures[i].push(await timeLink(i));
}
await closeAll();

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
builds.forEach((build, i) => {
  console.log(`${build}: median ${median(figures[i]).toFixed(2)} ms per picture ` +
              `(${figures[i].map((v) => v.toFixed(2)).join(' ')})`);
});
