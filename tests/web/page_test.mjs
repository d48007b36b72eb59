// The browser page in headless Chromium: the title read from the canvas, then pictures
// typed, clicked and from a link, each compared pixel for pixel with landscape-render's
// picture for the same seed, title draws and keys; the address bar, bad links, a saved
// picture's chunks and replays cut short.
//   node page_test.mjs WEB_BUILD LANDSCAPE_RENDER
// Exit code 77: no Chromium. LANDSCAPE_CHROMIUM names the browser; LANDSCAPE_TEST_SHOTS a
// folder that keeps screenshots.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

import { startServer } from '../../web/serve.mjs';

const [webBuild, renderProgram] = process.argv.slice(2).map((p) => path.resolve(p));
const Width = 640;
const Height = 480;
const WaitMs = 180000;

function fail(message) {
  console.error('page_test: ' + message);
  process.exit(1);
}
function check(condition, message) {
  if (!condition) fail(message);
}

function findChromium() {
  const named = process.env.LANDSCAPE_CHROMIUM;
  if (named) return named;
  for (const directory of (process.env.PATH || '').split(':')) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(directory, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch {}
    }
  }
  return null;
}

// An 8-bit PNG file's samples after unfiltering, with its size, colour type and palette.
function readPng(bytes) {
  let at = 8;
  let width = 0;
  let height = 0;
  let colourType = 0;
  let palette = null;
  const data = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString('latin1', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      colourType = body[9];
      check(body[8] === 8 && body[12] === 0, 'a PNG file that is not 8-bit and not interlaced');
    } else if (type === 'PLTE') {
      palette = body;
    } else if (type === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  const channels = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 }[colourType];
  const stride = width * channels;
  const raw = zlib.inflateSync(Buffer.concat(data));
  const samples = new Uint8Array(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = samples.subarray(y * stride, (y + 1) * stride);
    const previous = y > 0 ? samples.subarray((y - 1) * stride, y * stride) : new Uint8Array(stride);
    for (let x = 0; x < stride; ++x) {
      const left = x >= channels ? out[x - channels] : 0;
      const up = previous[x];
      const upLeft = x >= channels ? previous[x - channels] : 0;
      let predictor = 0;
      if (filter === 1) predictor = left;
      else if (filter === 2) predictor = up;
      else if (filter === 3) predictor = (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - upLeft;
        const pa = Math.abs(p - left);
        const pb = Math.abs(p - up);
        const pc = Math.abs(p - upLeft);
        predictor = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
      }
      out[x] = (line[x] + predictor) & 0xff;
    }
  }
  return { width, height, colourType, samples, palette };
}

// The last picture landscape-render writes for that run: its indices and its RGB pixels.
const renderFolder = fs.mkdtempSync(path.join(os.tmpdir(), 'landscape-page-'));
function renderedPicture(seed, titleDraws, keys) {
  const folder = fs.mkdtempSync(path.join(renderFolder, 'run-'));
  const out = execFileSync(renderProgram, [
    '--seed', String(seed), '--title-draws', String(titleDraws), '--keys', keys,
    '--out', path.join(folder, 'picture-%d.png'),
  ], { encoding: 'utf8' });
  const files = out.trim().split('\n').map((line) => line.split(' ')[0]);
  const bytes = fs.readFileSync(files[files.length - 1]);
  const png = readPng(bytes);
  check(png.colourType === 3, 'landscape-render wrote a PNG file that is not indexed');
  png.bytes = bytes;
  png.indices = png.samples;
  const rgb = new Uint8Array(Width * Height * 3);
  for (let i = 0; i < Width * Height; ++i) {
    rgb.set(png.palette.subarray(png.indices[i] * 3, png.indices[i] * 3 + 3), i * 3);
  }
  return { indices: png.indices, rgb, count: files.length, bytes };
}

// The 256 glyphs of the generated font source, one byte a row.
function readFont() {
  const source = fs.readFileSync(path.join(webBuild, 'web', 'window_font.cpp'), 'utf8');
  const body = source.slice(source.indexOf('{') + 1, source.lastIndexOf('}'));
  const rows = body.split('\n').flatMap((line) =>
    line.replace(/\/\/.*/, '').split(',').map((v) => v.trim()).filter((v) => v !== '').map(Number));
  check(rows.length === 256 * 16, 'the font source holds ' + rows.length + ' rows');
  const glyphs = new Map();
  // Printable ASCII first, so that a glyph shared with another code reads as ASCII.
  const order = [...Array(95).keys()].map((i) => i + 32).concat([...Array(256).keys()]);
  for (const code of order) {
    const key = rows.slice(code * 16, code * 16 + 16).join(',');
    if (!glyphs.has(key)) glyphs.set(key, code);
  }
  return glyphs;
}

// The text screen read back from canvas pixels: each 8 x 16 cell matched against the font
// (a lit cursor fills the cell's two lowest rows). The 400 font lines fill the 480 rows as
// the window shows them, every fifth line twice; each is read from its first row.
function readText(rgba, glyphs) {
  const lines = [];
  for (let row = 0; row < 25; ++row) {
    let line = '';
    for (let column = 0; column < 80; ++column) {
      const bits = [];
      for (let y = 0; y < 16; ++y) {
        let value = 0;
        for (let x = 0; x < 8; ++x) {
          const screenRow = Math.ceil(((row * 16 + y) * Height) / 400);
          const at = (screenRow * Width + column * 8 + x) * 4;
          if (rgba[at] | rgba[at + 1] | rgba[at + 2]) value |= 0x80 >> x;
        }
        bits.push(value);
      }
      let code = glyphs.get(bits.join(','));
      if (code === undefined && bits[14] === 255 && bits[15] === 255) {
        code = glyphs.get(bits.slice(0, 14).concat([0, 0]).join(','));
      }
      line += code === undefined ? '?' : String.fromCharCode(code);
    }
    lines.push(line);
  }
  return lines;
}

function centred(text) {
  const column = Math.trunc((80 - text.length) / 2);
  return (' '.repeat(column - 1) + text).padEnd(80, ' ');
}

// A PNG file's chunks: type and data.
function pngChunks(bytes) {
  const chunks = [];
  for (let at = 8; at < bytes.length;) {
    const length = bytes.readUInt32BE(at);
    chunks.push({ type: bytes.toString('latin1', at + 4, at + 8), data: bytes.subarray(at + 8, at + 8 + length),
                  whole: bytes.subarray(at, at + 12 + length) });
    at += 12 + length;
  }
  return chunks;
}

function samePixels(rgba, rgb) {
  for (let i = 0; i < Width * Height; ++i) {
    if (rgba[i * 4] !== rgb[i * 3] || rgba[i * 4 + 1] !== rgb[i * 3 + 1] ||
        rgba[i * 4 + 2] !== rgb[i * 3 + 2] || rgba[i * 4 + 3] !== 255) {
      return 'pixel ' + (i % Width) + ',' + Math.floor(i / Width) + ' differs';
    }
  }
  return '';
}

const chromium = findChromium();
if (!chromium) {
  console.log('page_test: no chromium, skipped');
  process.exit(77);
}
const require = createRequire(path.join(webBuild, 'test-node', 'package.json'));
const puppeteer = require('puppeteer-core');
const glyphs = readFont();
const server = await startServer(webBuild, 0);
const base = 'http://127.0.0.1:' + server.address().port + '/index.html';
const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'landscape-chromium-'));
const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
              '--disable-background-networking', '--disable-component-update', '--disable-sync',
              '--user-data-dir=' + profile, '--window-size=1400,1100'];
if (process.getuid?.() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args });
const complaints = [];
const shots = process.env.LANDSCAPE_TEST_SHOTS;

async function openPage(url) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1400, height: 1100 });
  page.on('console', (message) => {
    if (message.type() === 'error' || message.type() === 'warn' || message.type() === 'warning') {
      complaints.push(message.type() + ': ' + message.text());
    }
  });
  page.on('pageerror', (error) => complaints.push('page error: ' + error.message));
  page.on('requestfailed', (request) => complaints.push('request failed: ' + request.url()));
  const opened = performance.now();
  await page.goto(url);
  return { page, opened };
}

async function waitFor(page, condition, what) {
  try {
    await page.waitForFunction(condition, { timeout: WaitMs, polling: 20 });
  } catch (error) {
    fail('waiting for ' + what + ': ' + error.message);
  }
}

async function waitForPictures(page, count) {
  await waitFor(page, `document.body.dataset.pictures == ${count} &&
                       document.body.dataset.state == 'waiting'`, count + ' pictures');
}

// The canvas as RGBA pixels, read through its PNG image (reading it back directly would
// make the browser warn about the page's canvas).
async function canvasPixels(page) {
  const url = await page.$eval('#canvas', (canvas) => canvas.toDataURL('image/png'));
  const png = readPng(Buffer.from(url.slice(url.indexOf(',') + 1), 'base64'));
  check(png.width === Width && png.height === Height && png.colourType === 6,
        'the canvas is ' + png.width + ' x ' + png.height + ', colour type ' + png.colourType);
  return png.samples;
}

async function shoot(page, name) {
  if (shots) await page.screenshot({ path: path.join(shots, name + '.png') });
}

async function link(page) {
  await page.click('#link');
  return new URL(await page.$eval('#link-out', (a) => a.href));
}

// The address bar holds the link of the picture on the canvas (it follows within 150 ms).
async function waitForAddress(page, url, what) {
  await waitFor(page, `location.href == ${JSON.stringify(url.href)}`, what + ': the address ' + url.href);
}

// The file the page downloads when `save` clicks "Save picture": its name and bytes.
async function download(page, save) {
  const downloads = fs.mkdtempSync(path.join(renderFolder, 'downloads-'));
  const session = await page.createCDPSession();
  await session.send('Browser.setDownloadBehavior',
                     { behavior: 'allow', downloadPath: downloads, eventsEnabled: true });
  // Chromium reserves the file's name with an empty file at once: the download is done only
  // when it says so.
  const completed = new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('no download within ' + WaitMs + ' ms')), WaitMs);
    session.on('Browser.downloadProgress', (event) => {
      if (event.state !== 'completed' && event.state !== 'canceled') return;
      clearTimeout(timer);
      resolve(event.state);
    });
  });
  await save();
  check(await completed === 'completed', 'the download was cancelled');
  await session.detach();
  const names = fs.readdirSync(downloads);
  check(names.length === 1, 'the downloads are ' + names);
  return { name: names[0], bytes: fs.readFileSync(path.join(downloads, names[0])) };
}

// A saved picture against landscape-render's file `expectedBytes`: every chunk the same bytes
// but the compressed image data, which hold the same rows. Returns its text chunks.
function expectSameFile(savedName, savedBytes, expectedBytes) {
  const saved = pngChunks(savedBytes);
  const rendered = pngChunks(expectedBytes);
  const types = (chunks) => chunks.map((c) => c.type).join();
  check(types(saved) === types(rendered), 'the saved chunks are ' + types(saved) + ', not ' + types(rendered));
  saved.forEach((c, i) => {
    if (c.type === 'IDAT') {
      check(zlib.inflateSync(c.data).equals(zlib.inflateSync(rendered[i].data)),
            savedName + ': the saved rows differ');
    } else {
      check(c.whole.equals(rendered[i].whole), savedName + ': the saved ' + c.type + ' chunk differs: ' +
            JSON.stringify(c.data.toString('latin1').slice(0, 60)));
    }
  });
  return saved.filter((c) => c.type === 'tEXt').map((c) => c.data.toString('latin1'));
}

// Clicks "Save picture" through `save` and compares the file the page downloads with
// landscape-render's `expectedBytes` for picture `picture` of `seed`.
async function expectSaved(page, seed, picture, expectedBytes, save) {
  const saved = await download(page, save);
  check(saved.name === `landscape-${seed}-${picture}.png`, 'the saved picture is named ' + saved.name);
  const texts = expectSameFile(saved.name, saved.bytes, expectedBytes);
  // landscape-render makes the saved file's picture again from the file alone.
  const folder = fs.mkdtempSync(path.join(renderFolder, 'from-'));
  const savedPath = path.join(folder, saved.name);
  fs.writeFileSync(savedPath, saved.bytes);
  const again = path.join(folder, 'again.png');
  execFileSync(renderProgram, ['--from', savedPath, '--out', again], { encoding: 'utf8' });
  expectSameFile(saved.name + ' made again by landscape-render --from', saved.bytes,
                 fs.readFileSync(again));
  return texts;
}

async function notice(page) {
  return page.$eval('#notice', (element) => (element.hidden ? '' : element.textContent));
}

function expectPicture(pixels, seed, titleDraws, keys, what) {
  const expected = renderedPicture(seed, titleDraws, keys);
  const difference = samePixels(pixels, expected.rgb);
  check(difference === '', what + ': ' + difference + ' from landscape-render --seed ' + seed +
        ' --title-draws ' + titleDraws + " --keys '" + keys + "'");
  return expected;
}

const Seed = 1234;
const { page, opened } = await openPage(base + '?seed=' + Seed);
await waitFor(page, "document.body.dataset.state == 'title'", 'the title');
const titleMs = performance.now() - opened;
check(await page.title() === 'landscape: random landscape pictures', 'the title screen\'s tab is titled ' +
      await page.title());
// Without a touch screen there is no line about taps.
check(await page.$eval('#touch-hint', (element) => element.hidden), 'a line about taps without touch');
const title = readText(await canvasPixels(page), glyphs);
for (const [row, text] of [[10, 'RANDOM LANDSCAPE GENERATOR'],
  [12, '- a sophisticated psych-o-matic random landscape sight rendering program -'],
  [25, 'Hit any key to continue']]) {
  check(title[row - 1] === centred(text), 'title row ' + row + ' reads "' + title[row - 1] + '"');
}
check(title.every((line, i) => [9, 11, 24].includes(i) || line.trim() === ''),
      'the title has other text: ' + JSON.stringify(title));
await shoot(page, 'title');

const keyed = performance.now();
await page.keyboard.press('x');
await waitForPictures(page, 1);
const pictureMs = performance.now() - keyed;
// The same on the page's clock, from the key event to the picture on the canvas.
const pageMs = await page.evaluate(() => document.body.dataset.shownMs - document.body.dataset.keyMs);
const first = await canvasPixels(page);
const firstLink = await link(page);
check(firstLink.searchParams.get('seed') === String(Seed), 'the link names ' + firstLink);
check(firstLink.searchParams.get('keys') === 'x', 'the link names keys ' + firstLink);
const titleDraws = Number(firstLink.searchParams.get('title-draws'));
check(titleDraws >= 1, 'the link names title draws ' + firstLink);
const firstExpected = expectPicture(first, Seed, titleDraws, 'x', 'the first picture');
// The tab's title names the picture, and the page's own title the title screen.
const tabTitle = await page.title();
check(tabTitle === `landscape: seed ${Seed}, title draws ${titleDraws}, picture 1`,
      'the tab is titled "' + tabTitle + '"');
await shoot(page, 'picture');

await page.keyboard.press('c');
await waitForPictures(page, 2);
// Colour steps are pictures.
check(await page.title() === `landscape: seed ${Seed}, title draws ${titleDraws}, picture 2`,
      'after c the tab is titled "' + (await page.title()) + '"');
const recoloured = await canvasPixels(page);
const recolouredExpected = expectPicture(recoloured, Seed, titleDraws, 'xc', 'the new colours');
check(samePixels(recoloured, firstExpected.rgb) !== '', 'c left the colours as they were');
check(Buffer.compare(Buffer.from(firstExpected.indices), Buffer.from(recolouredExpected.indices)) === 0,
      'c changed the shapes');
const recolouredLink = await link(page);
check(recolouredLink.searchParams.get('keys') === 'xc', 'the link after c is ' + recolouredLink);
await waitForAddress(page, recolouredLink, 'after c');

// "Save picture" writes landscape-render's file: every chunk the same bytes but the
// compressed image data, which hold the same rows.
const savedTexts = await expectSaved(page, Seed, 2, recolouredExpected.bytes, () => page.click('#save'));
check(savedTexts.join('|') === ['Software\0landscape-render', 'Seed\0' + Seed, 'Keys\0xc',
  'Title draws\0' + titleDraws, 'Picture\x002'].join('|'), 'the saved texts are ' + JSON.stringify(savedTexts));

await page.keyboard.press('F1');
await waitForPictures(page, 4);
const afterF1 = await canvasPixels(page);
const f1Expected = expectPicture(afterF1, Seed, titleDraws, 'xc<F1>', 'after F1');
check(f1Expected.count === 4, 'landscape-render shows ' + f1Expected.count + ' pictures for xc<F1>');
const lastLink = await link(page);
check(lastLink.searchParams.get('keys') === 'xc<F1>', 'the link after F1 is ' + lastLink);

// The link opened anew shows the same picture, drawn from its keys.
const replay = await openPage(lastLink.href);
await waitForPictures(replay.page, 4);
const replayed = await canvasPixels(replay.page);
check(samePixels(replayed, f1Expected.rgb) === '', 'the link ' + lastLink + ' shows another picture');
await shoot(replay.page, 'link');
// The user's keys go on after the link's.
await replay.page.keyboard.press('c');
await waitForPictures(replay.page, 5);
expectPicture(await canvasPixels(replay.page), Seed, titleDraws, 'xc<F1>c', 'c after the link');
await replay.page.close();

// Alt+Enter switches full screen and back; it is no key for the program.
for (const wanted of [true, false]) {
  await page.keyboard.down('Alt');
  await page.keyboard.press('Enter');
  await page.keyboard.up('Alt');
  await waitFor(page, `!!document.fullscreenElement === ${wanted}`, 'full screen ' + wanted);
}
async function altEnter(wanted) {
  await page.keyboard.down('Alt');
  await page.keyboard.press('Enter');
  await page.keyboard.up('Alt');
  await waitFor(page, `!!document.fullscreenElement === ${wanted}`, 'full screen ' + wanted);
}
// In full screen Esc leaves full screen and is no key for the program. Headless Chromium
// hands the key to the page, which leaves full screen. A browser that leaves full screen
// itself before the key's event comes is taken as the same, whether the page has been told
// of the change by then or not: here the test's script leaves it, and the key's event
// follows at once, or once the page is told.
await altEnter(true);
await page.keyboard.press('Escape');
await waitFor(page, '!document.fullscreenElement', 'Esc leaving full screen');
for (const when of ['at once', 'once told']) {
  await altEnter(true);
  await waitFor(page, '!!document.body.dataset.fullScreenTold', 'the page told of full screen');
  await page.evaluate((whenLeft) => {
    const escape = () => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', code: 'Escape' }));
    if (whenLeft === 'once told') document.addEventListener('fullscreenchange', escape, { once: true });
    return document.exitFullscreen().then(() => {
      if (whenLeft === 'at once') escape();
    });
  }, when);
  await waitFor(page, '!document.fullscreenElement && !document.body.dataset.fullScreenTold',
                'full screen left by the browser');
  check(await page.evaluate(() => document.body.dataset.state) === 'waiting',
        'Esc ' + when + ' after the browser left full screen ended the run');
}
// Had Alt+Enter or Esc reached the program, the next key's picture would not be this one.
await page.keyboard.press('c');
await waitForPictures(page, 5);
const lastExpected = expectPicture(await canvasPixels(page), Seed, titleDraws, 'xc<F1>c',
                                   'c after Alt+Enter');

// Esc ends the program once the time for the browser's own Esc is over.
await waitFor(page, 'performance.now() - document.body.dataset.browserLeftFullScreenMs > 500',
              'the time after full screen');
await page.keyboard.press('Escape');
await waitFor(page, "document.body.dataset.state == 'ended'", 'the end');
const status = await page.$eval('#status', (element) => element.textContent);
check(/has ended/.test(status), 'the status after Esc reads "' + status + '"');
check(await page.$eval('#again', (button) => !button.hidden), 'no Start again after Esc');
check(samePixels(await canvasPixels(page), lastExpected.rgb) === '', 'Esc changed the picture');
await shoot(page, 'ended');
// The last picture can still be saved after the end.
await expectSaved(page, Seed, 5, lastExpected.bytes, () => page.click('#save'));
// Start again is a new run on this page's own address, without the link.
await Promise.all([page.waitForNavigation(), page.click('#again')]);
check(page.url() === base, 'Start again went to ' + page.url());
await page.close();

// A bad link says what was wrong and that the run started from the clock, and still does
// after the first picture, which a click on the title starts; the address is then that
// picture's link.
const BadLinks = [
  ['?seed=abc', 'seed must be a number'],
  ['?seed=99999999999', 'seed must be a number'],
  ['?title-draws=-1', 'title-draws must be a number 1 ... 10000000'],
  ['?seed=1&title-draws=10000001', 'title-draws must be a number 1 ... 10000000'],
  ['?keys=%3CBogus%3E', "unknown key name '<Bogus>'"],
  ['?keys=' + 'c'.repeat(501), 'has 501 keys'],
  ['?keys=%zz', 'broken %-escape'],
  // As the command line: title draws count until the first of the keys; an unknown name is
  // refused.
  ['?title-draws=5', 'title-draws needs keys'],
  ['?bogus=1', "unknown name 'bogus'"],
  ['?seed=1&keys=x&recolour=1', 'recolour needs every'],
];
for (const [query, problem] of BadLinks) {
  const bad = await openPage(base + query);
  await waitFor(bad.page, "document.body.dataset.state == 'title'", query + ': the title');
  const before = await notice(bad.page);
  check(before.includes(problem) && before.includes('from the clock') && !before.includes('--help'),
        query + ': the notice reads "' + before + '"');
  await bad.page.click('#canvas');
  await waitForPictures(bad.page, 1);
  check(await notice(bad.page) === before, query + ': after the first picture the notice reads "' +
        (await notice(bad.page)) + '"');
  const clockLink = await link(bad.page);
  check(clockLink.searchParams.get('keys') === 'n', query + ': the click typed ' + clockLink);
  await waitForAddress(bad.page, clockLink, query);
  const seed = Number(clockLink.searchParams.get('seed'));
  const draws = Number(clockLink.searchParams.get('title-draws'));
  expectPicture(await canvasPixels(bad.page), seed, draws, 'n', query + ': the clicked picture');
  if (query === BadLinks[0][0]) {
    await shoot(bad.page, 'bad-link');
    // A click on a picture draws a new landscape; "Save picture" pressed while it is drawn
    // (as soon as the page shows part of it) saves it when it is shown, whole.
    const second = await expectSaved(bad.page, seed, 2, renderedPicture(seed, draws, 'nn').bytes,
                                     () => bad.page.evaluate(() => new Promise((resolve) => {
                                       const observer = new MutationObserver(() => {
                                         if (document.body.dataset.state !== 'drawing') return;
                                         observer.disconnect();
                                         document.getElementById('save').click();
                                         resolve();
                                       });
                                       observer.observe(document.body, { attributes: true });
                                       document.getElementById('canvas').click();
                                     })));
    check(second.includes('Keys\0nn'), 'saved while drawing: ' + JSON.stringify(second));
    await waitForPictures(bad.page, 2);
    expectPicture(await canvasPixels(bad.page), seed, draws, 'nn', query + ': the second click');
  }
  await bad.page.close();
}

// A replay is cut short by the user: the title's draws by a button, a link's keys by Esc
// (the longest replays a link may ask for: some seconds each).
// What was replayed by then is the run, and its link.
const longTitle = await openPage(base + '?seed=77&title-draws=10000000&keys=x');
// The title is not shown while its draws are replayed: the button is pressed once the run
// has started.
await waitFor(longTitle.page, 'document.body.dataset.runs == 1', 'the long title');
await longTitle.page.click('#new-landscape');
await waitForPictures(longTitle.page, 1);
const cutTitle = await link(longTitle.page);
const cutDraws = Number(cutTitle.searchParams.get('title-draws'));
check(cutTitle.searchParams.get('keys') === 'n' && cutDraws < 10000000,
      'the title replay went on to ' + cutTitle);
expectPicture(await canvasPixels(longTitle.page), 77, cutDraws, 'n', 'the title cut short');
await longTitle.page.close();
// A page path that starts with two slashes keeps its host in the address bar.
const doubled = await openPage(base.replace('/index.html', '//index.html') + '?seed=5');
await waitFor(doubled.page, "document.body.dataset.state == 'title'", 'the title at //index.html');
await doubled.page.click('#canvas');
await waitForPictures(doubled.page, 1);
const doubledLink = await link(doubled.page);
check(doubledLink.pathname === '//index.html' && doubledLink.host === new URL(base).host,
      'the link at //index.html is ' + doubledLink);
await waitForAddress(doubled.page, doubledLink, 'at //index.html');
await doubled.page.close();

// A run one key beyond what a link may name has no link, and the page says so.
const fullLink = await openPage(base + '?seed=79&keys=x' + 'c'.repeat(499));
await waitForPictures(fullLink.page, 500);
// A replayed link is one entry of the history, its picture's.
await waitForAddress(fullLink.page, new URL(base + '?seed=79&title-draws=1&keys=x' + 'c'.repeat(499)),
                     'the link of 500 keys');
const fullHistory = await historyEntries(fullLink.page);
check(fullHistory.queries.length === 2 && fullHistory.at === 1,
      'the link of 500 keys left the history ' + JSON.stringify(fullHistory.queries.map((q) => q.slice(0, 40))));
await fullLink.page.keyboard.press('c');
await waitForPictures(fullLink.page, 501);
await waitFor(fullLink.page, "location.search == ''", 'the address without a link');
const beyond = await notice(fullLink.page);
check(beyond.includes('has no link') && beyond.includes('500 keys'), 'beyond the bounds the notice reads "' + beyond + '"');
await fullLink.page.click('#link');
const noLinkText = await fullLink.page.$eval('#link-out', (a) => a.textContent);
check(noLinkText === beyond, 'beyond the bounds "Link to this picture" gives "' + noLinkText + '"');
await fullLink.page.close();
const longKeys = await openPage(base + '?seed=78&keys=x' + 'n'.repeat(499));
await waitFor(longKeys.page, 'document.body.dataset.pictures >= 2', 'the replay of 500 keys');
await longKeys.page.keyboard.press('Escape');
await waitFor(longKeys.page, "document.body.dataset.state == 'ended'", 'the end of the replay');
const cutKeys = await link(longKeys.page);
const replayedKeys = cutKeys.searchParams.get('keys');
check(/^xn*$/.test(replayedKeys) && replayedKeys.length < 500, 'Esc left the link ' + cutKeys);
expectPicture(await canvasPixels(longKeys.page), 78, 1, replayedKeys, 'the keys cut short');
await longKeys.page.close();
// A link that ends the run leaves its last picture on the canvas.
const endingLink = await openPage(base + '?seed=80&keys=xnc%3CEsc%3E');
await waitFor(endingLink.page, "document.body.dataset.state == 'ended'", 'the end of the link');
expectPicture(await canvasPixels(endingLink.page), 80, 1, 'xnc', 'the link ended by Esc');
await endingLink.page.close();

// The picture on the canvas with the Link button's link, the address, the tab's title and
// the history's length, read in one turn of the page once a picture is whole, so that no
// slideshow's step comes between.
async function snapshot(page) {
  for (;;) {
    const shot = await page.evaluate(() => {
      if (document.body.dataset.state !== 'waiting') return null;
      document.getElementById('link').click();
      return {
        canvas: document.getElementById('canvas').toDataURL('image/png'),
        link: document.getElementById('link-out').href,
        address: location.href,
        title: document.title,
        pictures: Number(document.body.dataset.pictures),
        historyLength: history.length,
      };
    });
    if (!shot) {
      await waitFor(page, "document.body.dataset.state == 'waiting'", 'a whole picture');
      continue;
    }
    const png = readPng(Buffer.from(shot.canvas.slice(shot.canvas.indexOf(',') + 1), 'base64'));
    shot.pixels = png.samples;
    shot.link = new URL(shot.link);
    return shot;
  }
}

// The history's entries (their queries) and the one shown, as the browser keeps them.
async function historyEntries(page) {
  const session = await page.createCDPSession();
  const { currentIndex, entries } = await session.send('Page.getNavigationHistory');
  await session.detach();
  return { at: currentIndex, queries: entries.map((entry) => new URL(entry.url).search) };
}

async function waitForRun(page, run, pictures, what) {
  await waitFor(page, `document.body.dataset.runs == ${run} && document.body.dataset.pictures == ${pictures} &&
                       document.body.dataset.state == 'waiting'`, what);
}

// A slideshow's steps are keys of the run, n or (with recolour) c: after each step the
// address and the Link button give its picture's link, which keeps the slideshow; each step
// is an entry of the history; the tab's title counts it; a saved picture's Keys make its
// pixels, as landscape-render writes them.
for (const [query, step] of [['?seed=41&every=0.5', 'n'], ['?seed=42&every=0.5&recolour=1', 'c']]) {
  const show = await openPage(base + query);
  const seed = Number(new URL(base + query).searchParams.get('seed'));
  await waitFor(show.page, "document.body.dataset.state == 'title'", query + ': the title');
  await show.page.keyboard.press('x');
  let firstHistoryLength = 0;
  let draws = 0;
  let firstIndices = null;
  for (let wanted = 1; wanted <= 4; ++wanted) {
    await waitFor(show.page, `document.body.dataset.pictures >= ${wanted}`, query + ': picture ' + wanted);
    const shot = await snapshot(show.page);
    const what = query + ', picture ' + shot.pictures;
    if (wanted === 1) {
      draws = Number(shot.link.searchParams.get('title-draws'));
      firstHistoryLength = shot.historyLength - (shot.pictures - 1);
    }
    const keys = 'x' + step.repeat(shot.pictures - 1);
    const expectedLink = `?seed=${seed}&title-draws=${draws}&keys=${keys}&every=0.5` +
                         (step === 'c' ? '&recolour=1' : '');
    check(shot.link.search === expectedLink, what + ': the link is ' + shot.link);
    check(new URL(shot.address).search === expectedLink, what + ': the address is ' + shot.address);
    check(shot.title === `landscape: seed ${seed}, title draws ${draws}, picture ${shot.pictures}`,
          what + ': the tab is titled ' + shot.title);
    check(shot.historyLength === firstHistoryLength + shot.pictures - 1,
          what + ': the history holds ' + shot.historyLength + ' entries');
    const expected = expectPicture(shot.pixels, seed, draws, keys, what);
    if (step === 'c') {
      firstIndices ??= expected.indices;
      check(Buffer.compare(Buffer.from(firstIndices), Buffer.from(expected.indices)) === 0,
            what + ': a recolouring step drew another landscape');
    }
    wanted = Math.max(wanted, shot.pictures);
  }
  const saved = await download(show.page, () => show.page.click('#save'));
  const texts = Object.fromEntries(pngChunks(saved.bytes).filter((c) => c.type === 'tEXt')
    .map((c) => c.data.toString('latin1').split('\0')));
  check(texts.Keys === 'x' + step.repeat(Number(texts.Picture) - 1) && Number(texts.Picture) >= 4,
        query + ': the saved picture says ' + JSON.stringify(texts));
  expectSameFile(saved.name, saved.bytes, renderedPicture(seed, draws, texts.Keys).bytes);
  await show.page.close();
}

// Back and Forward: one entry for each picture (the first takes the entry of the title's
// address), each shown again from its link, pixel for pixel; a key typed after going back
// drops the entries ahead; after the end Back still goes to a picture.
const travel = await openPage(base + '?seed=21');
await waitFor(travel.page, "document.body.dataset.state == 'title'", 'the title to go back from');
const entriesBefore = await historyEntries(travel.page);
let travelDraws = 0;
for (const [key, keys] of [['x', 'x'], ['c', 'xc'], ['n', 'xcn']]) {
  await travel.page.keyboard.press(key);
  await waitForPictures(travel.page, keys.length);
  if (key === 'x') travelDraws = Number((await link(travel.page)).searchParams.get('title-draws'));
  await waitForAddress(travel.page, new URL(`${base}?seed=21&title-draws=${travelDraws}&keys=${keys}`), keys);
  // A picture that comes sooner after the address changed takes the same entry.
  await waitFor(travel.page, 'performance.now() - document.body.dataset.addressMs > 150', 'the address settled');
}
const linkOf = (keys) => `?seed=21&title-draws=${travelDraws}&keys=${keys}`;
const travelled = await historyEntries(travel.page);
check(JSON.stringify(travelled.queries) ===
      JSON.stringify(entriesBefore.queries.slice(0, -1).concat(['x', 'xc', 'xcn'].map(linkOf))) &&
      travelled.at === travelled.queries.length - 1, 'the history is ' + JSON.stringify(travelled));
let travelRun = 1;
for (const [move, keys] of [['back', 'xc'], ['back', 'x'], ['forward', 'xc'], ['back', 'x']]) {
  await travel.page.evaluate((name) => history[name](), move);
  travelRun += 1;
  await waitForRun(travel.page, travelRun, keys.length, move + ' to ' + keys);
  const shot = await snapshot(travel.page);
  check(shot.link.search === linkOf(keys) && new URL(shot.address).search === linkOf(keys),
        move + ' to ' + keys + ': the link is ' + shot.link + ', the address ' + shot.address);
  expectPicture(shot.pixels, 21, travelDraws, keys, move + ' to ' + keys);
}
await travel.page.keyboard.press('n');
await waitForRun(travel.page, travelRun, 2, 'n after going back');
await waitForAddress(travel.page, new URL(base + linkOf('xn')), 'n after going back');
const dropped = await historyEntries(travel.page);
check(JSON.stringify(dropped.queries.slice(-2)) === JSON.stringify(['x', 'xn'].map(linkOf)) &&
      dropped.queries.length === travelled.queries.length - 1 && dropped.at === dropped.queries.length - 1,
      'after a key the history is ' + JSON.stringify(dropped));
expectPicture(await canvasPixels(travel.page), 21, travelDraws, 'xn', 'n after going back');
await travel.page.keyboard.press('Escape');
await waitFor(travel.page, "document.body.dataset.state == 'ended'", 'the end before going back');
await travel.page.evaluate(() => history.back());
travelRun += 1;
await waitForRun(travel.page, travelRun, 1, 'back after the end');
expectPicture(await canvasPixels(travel.page), 21, travelDraws, 'x', 'back after the end');
await travel.page.keyboard.press('c');
await waitForRun(travel.page, travelRun, 2, 'c after the end and back');
expectPicture(await canvasPixels(travel.page), 21, travelDraws, 'xc', 'c after the end and back');

// A picture's file, chosen with "Open picture" or dropped on the canvas, goes to its picture
// in an entry of its own; a file that names none is one line in the notice, and the run
// goes on.
function pngWithTexts(texts, { cut = 0, damage = false } = {}) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes) => {
    let c = 0xffffffff;
    for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    const head = Buffer.alloc(4);
    head.writeUInt32BE(data.length);
    const tail = Buffer.alloc(4);
    tail.writeUInt32BE((crc(body) ^ (damage && type === 'tEXt' ? 1 : 0)) >>> 0);
    return Buffer.concat([head, body, tail]);
  };
  const bytes = Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', Buffer.alloc(13)),
    ...texts.map(([keyword, text]) => chunk('tEXt', Buffer.from(keyword + '\0' + text, 'latin1'))),
    chunk('IEND', Buffer.alloc(0))]);
  return bytes.subarray(0, bytes.length - cut);
}
async function dropFile(page, name, bytes) {
  await page.evaluate((fileName, base64) => {
    const data = Uint8Array.from(atob(base64), (character) => character.charCodeAt(0));
    const transfer = new DataTransfer();
    transfer.items.add(new File([data], fileName, { type: 'image/png' }));
    const canvas = document.getElementById('canvas');
    canvas.dispatchEvent(new DragEvent('dragover', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    canvas.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, name, bytes.toString('base64'));
}
const opening = travel.page;
const fileFolder = fs.mkdtempSync(path.join(renderFolder, 'open-'));
const chosenName = path.join(fileFolder, 'chosen.png');
fs.writeFileSync(chosenName, renderedPicture(31, 3, 'xnc').bytes);
const beforeOpen = await historyEntries(opening);
const [chooser] = await Promise.all([opening.waitForFileChooser(), opening.click('#open')]);
await chooser.accept([chosenName]);
travelRun += 1;
await waitForRun(opening, travelRun, 3, 'the chosen picture');
await waitForAddress(opening, new URL(base + '?seed=31&title-draws=3&keys=xnc'), 'the chosen picture');
expectPicture(await canvasPixels(opening), 31, 3, 'xnc', 'the chosen picture');
const afterOpen = await historyEntries(opening);
check(afterOpen.queries.length === beforeOpen.at + 2 && afterOpen.at === beforeOpen.at + 1,
      'opening a picture left the history ' + JSON.stringify(afterOpen));
await dropFile(opening, 'dropped.png', renderedPicture(32, 1, 'x<F1>').bytes);
travelRun += 1;
await waitForRun(opening, travelRun, 3, 'the dropped picture');
await waitForAddress(opening, new URL(base + '?seed=32&title-draws=1&keys=x%3CF1%3E'), 'the dropped picture');
expectPicture(await canvasPixels(opening), 32, 1, 'x<F1>', 'the dropped picture');
await opening.evaluate(() => history.back());
travelRun += 1;
await waitForRun(opening, travelRun, 3, 'back from the dropped picture');
expectPicture(await canvasPixels(opening), 31, 3, 'xnc', 'back from the dropped picture');
const good = [['Seed', '5'], ['Keys', 'x'], ['Title draws', '1']];
const BadFiles = [
  ['notes.txt', Buffer.from('Seed: 5\n'), "'notes.txt': not a PNG file"],
  ['cut.png', pngWithTexts(good, { cut: 20 }), "'cut.png': the PNG file is cut short"],
  ['crc.png', pngWithTexts(good, { damage: true }), "'crc.png': the PNG file is damaged (a text chunk's CRC)"],
  ['plain.png', pngWithTexts([['Software', 'x']]),
   "'plain.png': no Seed, Title draws and Keys text chunks: not a picture of landscape"],
  ['seed.png', pngWithTexts([['Seed', '4294967296'], ['Keys', 'x'], ['Title draws', '1']]),
   "'seed.png': its Seed is no number from 0 to 4294967295: '4294967296'"],
  ['draws.png', pngWithTexts([['Seed', '5'], ['Keys', 'x'], ['Title draws', '10000001']]),
   "'draws.png': its Title draws is no number from 1 to 10000000: '10000001'"],
  ['many.png', pngWithTexts([['Seed', '5'], ['Keys', 'x' + 'n'.repeat(500)], ['Title draws', '1']]),
   "'many.png': its Keys are 501 keys, more than a link's 500"],
  ['keys.png', pngWithTexts([['Seed', '5'], ['Keys', '<Bogus>'], ['Title draws', '1']]),
   "'keys.png': its Keys are no keys: unknown key name '<Bogus>' in the keys"],
];
for (const [name, bytes, problem] of BadFiles) {
  await dropFile(opening, name, bytes);
  await waitFor(opening, `document.getElementById('notice').textContent.includes(${JSON.stringify(name)})`,
                name + ': the notice');
  const said = await notice(opening);
  check(said === 'This picture was not opened: ' + problem + '.', name + ': the notice reads "' + said + '"');
  check(await opening.evaluate(() => document.body.dataset.runs) == travelRun, name + ': the run started again');
}
await shoot(opening, 'bad-file');
await opening.keyboard.press('n');
await waitForRun(opening, travelRun, 4, 'n after the bad files');
expectPicture(await canvasPixels(opening), 31, 3, 'xncn', 'n after the bad files');
await opening.close();

// On a touch screen a line under the canvas says that a tap is a key; the title stays.
const touch = await browser.newPage();
await touch.setViewport({ width: 800, height: 900, hasTouch: true, isMobile: true });
await touch.goto(base + '?seed=' + Seed);
await waitFor(touch, "document.body.dataset.state == 'title'", 'the title on a touch screen');
check(!(await touch.$eval('#touch-hint', (element) => element.hidden)), 'no line about taps on a touch screen');
const touchTitle = readText(await canvasPixels(touch), glyphs);
check(touchTitle[24] === centred('Hit any key to continue'), 'the touch screen\'s title reads ' + touchTitle[24]);
await touch.tap('#canvas');
await waitForPictures(touch, 1);
await shoot(touch, 'touch');
await touch.close();

// Without a usable driver file the page shows the BGI error, on the canvas and below it.
for (const folder of ['no-driver', 'other-driver']) {
  const broken = await openPage(base.replace('index.html', 'tests/' + folder + '/index.html'));
  await waitFor(broken.page, "document.body.dataset.state == 'title'", folder + ': the title');
  await broken.page.keyboard.press('Enter');
  await waitFor(broken.page, "document.body.dataset.state == 'ended'", folder + ': the end');
  const screenText = readText(await canvasPixels(broken.page), glyphs);
  const error = 'BGI Error: Graphics not initialized (use InitGraph)';
  check(screenText[0] === error.padEnd(80, ' '), folder + ': the screen reads ' + screenText[0]);
  const brokenStatus = await broken.page.$eval('#status', (element) => element.textContent);
  check(brokenStatus.includes('exit code 1') && brokenStatus.includes(error) &&
        brokenStatus.includes('no usable SVGA256.BGI in the current directory'),
        folder + ': the status reads "' + brokenStatus + '"');
  await shoot(broken.page, folder);
  await broken.page.close();
}

await browser.close();
server.close();
fs.rmSync(renderFolder, { recursive: true, force: true });
fs.rmSync(profile, { recursive: true, force: true });
check(complaints.length === 0, 'the console shows:\n' + complaints.join('\n'));
console.log(`page_test: title after ${titleMs.toFixed(0)} ms, picture after ${pictureMs.toFixed(0)} ms ` +
            `from the key (${pageMs.toFixed(0)} ms on the page's clock; seed ${Seed}, ` +
            `${titleDraws} title draws)`);
