// SPDX-License-Identifier: MIT
// Both pages of the site in a real browser (Chromium, headless, driven
// over the DevTools protocol by puppeteer-core, which never downloads a
// browser of its own):
//   - index.html?program=cardlet: the card's rows at mid-card are the
//     golden card's text in the band colours, the screen is blank after,
//     and the bytes the terminal got are the native build's for the same
//     terminal;
//   - Gridlet on the example and on each cross data file, given as a
//     file's raw bytes and as text: function.txt (as shown and as
//     downloaded) and the exit status are the native build's on the same
//     bytes, and for the example the terminal's bytes too;
//   - a run after another starts fresh;
//   - dos.html: the emulated PC's screen is drawn within 15 s, then the
//     card of CARDLET.COM;
//   - no request of either page leaves the site's origin (the watch sees
//     the workers' requests too).
// A screenshot of each page is left in OUT.
//   node tests/web/browser_test.mjs SITE NATIVE_BUILD NPM_FOLDER OUT
// The browser: $CHROMIUM, else chromium (or chromium-headless-shell) on
// the PATH.
import { spawn } from 'node:child_process';
import { accessSync, constants, mkdtempSync, mkdirSync, readFileSync, readdirSync, rmSync,
         writeFileSync, existsSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { delimiter, dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { serve } from '../../web/serve.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '../..');
const [site, nativeBuild, npmFolder, out] = process.argv.slice(2).map((p) => resolve(p));
if (!out) {
  console.error('usage: browser_test.mjs SITE NATIVE_BUILD NPM_FOLDER OUT');
  process.exit(2);
}
const puppeteer = createRequire(join(npmFolder, 'package.json'))('puppeteer-core');

// Limits on waits for events, generous for a loaded machine; never a
// pause that stands in for an event.
const kLaunchLimit = 60_000;
const kRunLimit = 60_000;
const kDosDrawLimit = 15_000;
const kParallelPages = 4;
const kCols = 80;
const kRows = 25;
// The PC's colours by their number, as the page's theme shows them.
const kVga = ['#000000', '#0000aa', '#00aa00', '#00aaaa', '#aa0000', '#aa00aa', '#aa5500', '#aaaaaa',
              '#555555', '#5555ff', '#55ff55', '#55ffff', '#ff5555', '#ff55ff', '#ffff55', '#ffffff'];

let failures = 0;
function check(ok, what, detail = '') {
  console.log(`${ok ? 'ok' : 'FAILED'}: ${what}${ok || !detail ? '' : '\n' + detail}`);
  if (!ok) failures++;
}

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const folder of (process.env.PATH ?? '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser', 'chromium-headless-shell']) {
      try {
        accessSync(join(folder, name), constants.X_OK);
        return join(folder, name);
      } catch { /* not here */ }
    }
  }
  throw new Error('no chromium on the PATH (Debian: apt-get install chromium), nor $CHROMIUM');
}

// A program of the native build, in a folder of its own, with no
// terminal: { status, files } as it left them.
function runNative(program, files, environment = {}) {
  const folder = mkdtempSync(join(tmpdir(), 'gridlet-web-native-'));
  for (const [name, bytes] of Object.entries(files)) writeFileSync(join(folder, name), bytes);
  return new Promise((done, fail) => {
    const child = spawn(join(nativeBuild, program, program), [], {
      cwd: folder, stdio: 'ignore', detached: true,
      env: { PATH: process.env.PATH, GRIDLET_NO_PAUSE: '1', ...environment },
    });
    child.on('error', fail);
    child.on('exit', (status) => {
      const left = {};
      for (const name of readdirSync(folder)) left[name] = readFileSync(join(folder, name));
      rmSync(folder, { recursive: true, force: true });
      done({ status, files: left });
    });
  });
}

// What a program sends to an 80x25 xterm-256color terminal over its
// whole run, in a folder holding `files`, as util-linux script records it
// (less its own first and last lines).
function nativeTerminalBytes(program, files = {}, environment = {}) {
  const folder = mkdtempSync(join(tmpdir(), 'gridlet-web-terminal-'));
  for (const [name, bytes] of Object.entries(files)) writeFileSync(join(folder, name), bytes);
  const log = join(folder, 'script.log');
  return new Promise((done, fail) => {
    const child = spawn('script', ['-q', '-E', 'never', '-O', log, '-c',
                                   `stty rows ${kRows} cols ${kCols}; exec "$PROGRAM"`], {
      cwd: folder,
      stdio: 'ignore',
      env: { PATH: process.env.PATH, TERM: 'xterm-256color', LANG: 'C.UTF-8', SHELL: '/bin/sh',
             PROGRAM: join(nativeBuild, program, program), ...environment },
    });
    child.on('error', fail);
    child.on('exit', () => {
      const bytes = readFileSync(log);
      rmSync(folder, { recursive: true, force: true });
      const start = bytes.indexOf(0x0a) + 1;
      const end = bytes.lastIndexOf(0x0a, bytes.length - 2);
      done(bytes.subarray(start, end));
    });
  });
}

async function pageTerminalBytes(page) {
  return Buffer.from(await page.evaluate(() => window.terminalOutput.flatMap((chunk) => [...chunk])));
}

// The golden picture: its text rows and the colour numbers of each cell
// ('.' where any colour will do).
function golden(name) {
  const lines = readFileSync(join(root, 'tests/golden', name), 'utf8').split('\n');
  const block = (title) => lines.slice(lines.indexOf(title) + 1, lines.indexOf(title) + 1 + kRows);
  return { text: block('text'), fg: block('fg'), bg: block('bg') };
}

// The terminal as the page's DOM shows it: for each row its text and the
// colour of each cell's foreground and background. Installed in the page
// before its own scripts, as window.shownScreen().
function installShownScreen(cols) {
  const rgb = (colour) => {
    const m = colour.match(/[\d.]+/g);
    if (!m || (m.length === 4 && Number(m[3]) === 0)) return null;  // transparent
    return '#' + m.slice(0, 3).map((v) => Number(v).toString(16).padStart(2, '0')).join('');
  };
  window.shownScreen = () => {
    const rows = [...document.querySelectorAll('#terminal .xterm-rows > div')];
    const rowStyle = getComputedStyle(document.querySelector('#terminal .xterm-rows'));
    return rows.map((row) => {
      const cells = [];
      const walk = (node, style) => {
        if (node.nodeType === Node.TEXT_NODE) {
          for (const ch of node.data) cells.push({ ch: ch === '\u00a0' ? ' ' : ch, ...style });
          return;
        }
        const own = getComputedStyle(node);
        const next = { fg: rgb(own.color) ?? style.fg, bg: rgb(own.backgroundColor) ?? style.bg };
        for (const child of node.childNodes) walk(child, next);
      };
      walk(row, { fg: rgb(rowStyle.color), bg: '#000000' });
      while (cells.length < cols) cells.push({ ch: ' ', fg: null, bg: '#000000' });
      return cells;
    });
  };
  // The first screen with anything on it, as it is drawn: a look after
  // the fact could come after the program's pause.
  new MutationObserver((changes, observer) => {
    const rows = document.querySelector('#terminal .xterm-rows');
    if (!rows || rows.textContent.trim() === '') return;
    window.firstScreen = window.shownScreen();
    observer.disconnect();
  }).observe(document, { childList: true, subtree: true, characterData: true });
}

function asPicture(screen) {
  const number = (colour) => {
    const n = kVga.indexOf(colour);
    return n < 0 ? '?' : n.toString(16);
  };
  return {
    text: screen.map((row) => row.map((c) => c.ch).join('')),
    fg: screen.map((row) => row.map((c) => number(c.fg)).join('')),
    bg: screen.map((row) => row.map((c) => number(c.bg)).join('')),
  };
}

async function shownScreen(page) {
  return asPicture(await page.evaluate(() => window.shownScreen()));
}

function samePicture(shown, expected) {
  const wrong = [];
  for (let r = 0; r < kRows; r++) {
    if (shown.text[r] !== expected.text[r]) wrong.push(`row ${r + 1} text: "${shown.text[r]}"`);
    for (let c = 0; c < kCols; c++) {
      const fg = expected.fg[r][c];
      if (fg !== '.' && shown.text[r][c] !== ' ' && shown.fg[r][c] !== fg) {
        wrong.push(`row ${r + 1} col ${c + 1} fg ${shown.fg[r][c]}, not ${fg}`);
      }
      if (shown.bg[r][c] !== expected.bg[r][c]) {
        wrong.push(`row ${r + 1} col ${c + 1} bg ${shown.bg[r][c]}, not ${expected.bg[r][c]}`);
      }
    }
  }
  return wrong.slice(0, 12).join('\n');
}

// Every page of the run is watched: a request for another origin is
// refused and counted.
const offOrigin = [];
const seen = new Set();
async function openPage(browser, origin) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1000, height: 1000 });
  page.on('request', (request) => {
    const url = request.url();
    seen.add(url.replace(/[?#].*/, '').split('/').pop());
    if (!url.startsWith(origin + '/') && !url.startsWith('data:') && !url.startsWith('blob:')) {
      offOrigin.push(url);
    }
  });
  page.on('pageerror', (error) => console.log(`page error: ${error.message}`));
  await page.evaluateOnNewDocument(installShownScreen, kCols);
  return page;
}

async function waitForEnd(page) {
  await page.waitForFunction(() => document.body.dataset.run === 'ended', { timeout: kRunLimit });
  return page.evaluate(async () => {
    const link = document.getElementById('function-txt');
    const bytes = link.hidden ? null : [...new Uint8Array(await (await fetch(link.href)).arrayBuffer())];
    return {
      status: document.getElementById('exit-status').value,
      bytes,
      shown: document.getElementById('function-txt-text').textContent,
    };
  });
}

async function cardTest(browser, origin) {
  const native = nativeTerminalBytes('cardlet');
  const page = await openPage(browser, origin);
  await page.goto(`${origin}/index.html?program=cardlet`);
  await page.waitForFunction(() => window.firstScreen, { timeout: kRunLimit });
  const card = asPicture(await page.evaluate(() => window.firstScreen));
  // Mid-card if the machine is quick enough; an illustration only.
  await page.screenshot({ path: join(out, 'index-page.png'), fullPage: true });
  check(samePicture(card, golden('title_card_pause.txt')) === '', 'the card at mid-card is the golden card',
        samePicture(card, golden('title_card_pause.txt')));
  const end = await waitForEnd(page);
  const after = await shownScreen(page);
  check(samePicture(after, golden('title_card_after.txt')) === '', 'the screen is blank after the card',
        samePicture(after, golden('title_card_after.txt')));
  check(end.status === '0', 'Cardlet ends with status 0', `status ${end.status}`);
  const bytes = await pageTerminalBytes(page);
  const expected = await native;
  check(expected.length > 0 && bytes.equals(expected), "the page's terminal got the native build's bytes",
        `${bytes.length} bytes, the native build ${expected.length}`);
  await page.close();
}

// One Gridlet run in the page on `input` ({ file } or { text }): what the
// page shows and lets download, against the native build on the bytes
// the page gave the program.
async function gridletCase(browser, origin, name, input) {
  const page = await openPage(browser, origin);
  await page.goto(`${origin}/index.html?nopause`);
  await page.waitForFunction(() => document.body.dataset.run === 'ready', { timeout: kRunLimit });
  let given;
  if (input.file) {
    const chooser = await page.$('#function-dat-file');
    await chooser.uploadFile(input.file);
    await page.waitForFunction(() => document.getElementById('function-dat-file').dataset.loaded,
                               { timeout: kRunLimit });
    given = readFileSync(input.file);
  } else {
    // Typed in as a user would have it: the textarea's own value, line
    // ends and all, is what the page encodes.
    const value = await page.evaluate((text) => {
      const area = document.getElementById('function-dat');
      if (text !== null) {
        area.value = text;
        area.dispatchEvent(new Event('input'));
      }
      return area.value;
    }, input.text);
    given = Buffer.from(value, 'utf8');
  }
  await page.click('#run-gridlet');
  const web = await waitForEnd(page);
  if (input.fresh) {
    const terminal = await pageTerminalBytes(page);
    const expected = await nativeTerminalBytes('gridlet', { 'function.dat': given }, { GRIDLET_NO_PAUSE: '1' });
    check(expected.length > 0 && terminal.equals(expected),
          `Gridlet on ${name}: the page's terminal got the native build's bytes`,
          `${terminal.length} bytes, the native build ${expected.length}`);
  }
  if (input.fresh) {
    // A new run starts from nothing: Cardlet's file system has no
    // function.txt, and the page shows none from the run before.
    await page.click('#run-cardlet');
    const next = await waitForEnd(page);
    check(next.status === '0' && next.bytes === null && next.shown === '',
          'a run after Gridlet starts fresh', JSON.stringify(next).slice(0, 200));
  }
  await page.close();
  const native = await runNative('gridlet', { 'function.dat': given });
  const expected = native.files['function.txt'] ?? null;
  const what = `Gridlet on ${name} as ${input.file ? 'a file' : 'text'}`;
  check(web.status === String(native.status), `${what}: exit status`,
        `page ${web.status}, native ${native.status}`);
  const bytes = web.bytes && Buffer.from(web.bytes);
  check(expected === null ? bytes === null : bytes !== null && bytes.equals(expected),
        `${what}: function.txt`, `page ${bytes?.length ?? 'none'} bytes, native ${expected?.length ?? 'none'}`);
  if (expected) {
    let text;
    try {
      text = new TextDecoder('utf-8', { fatal: true }).decode(expected);
    } catch {
      text = new TextDecoder('ibm866').decode(expected);
    }
    check(web.shown === text.replace(/^\uFEFF/, ''), `${what}: function.txt shown`);
  }
}

async function gridletTests(browser, origin) {
  const example = join(root, 'examples/function.dat');
  const dataFolder = join(root, 'tests/cross/data');
  const files = [example, ...readdirSync(dataFolder).sort().map((f) => join(dataFolder, f))];
  const cases = [];
  for (const file of files) {
    const name = file.slice(root.length + 1);
    cases.push([name, { file, fresh: file === example }]);
    // The example as the page holds it when it loads; the others typed in.
    const text = file === example ? null : new TextDecoder('ibm866').decode(readFileSync(file));
    cases.push([name, { text }]);
  }
  // The prefilled text is the example's, as code page 866 reads.
  const page = await openPage(browser, origin);
  await page.goto(`${origin}/index.html`);
  await page.waitForFunction(() => document.body.dataset.run === 'ready', { timeout: kRunLimit });
  const prefilled = await page.$eval('#function-dat', (area) => area.value);
  await page.close();
  check(prefilled === new TextDecoder('ibm866').decode(readFileSync(example)).replace(/\r\n?/g, '\n'),
        'the page starts with the example as text');
  const queue = [...cases];
  const worker = async () => {
    for (let next = queue.shift(); next; next = queue.shift()) await gridletCase(browser, origin, ...next);
  };
  await Promise.all(Array.from({ length: kParallelPages }, worker));
}

// How many pixels of the emulator's canvas pass `test` (given r, g, b);
// a function of the page's.
function canvasPixels(test) {
  const canvas = document.querySelector('#dos canvas');
  if (!canvas || canvas.width === 0 || canvas.height === 0) return 0;
  const copy = document.createElement('canvas');
  copy.width = canvas.width;
  copy.height = canvas.height;
  const context = copy.getContext('2d');
  context.drawImage(canvas, 0, 0);
  const pixels = context.getImageData(0, 0, copy.width, copy.height).data;
  let count = 0;
  for (let i = 0; i < pixels.length; i += 4) if (test(pixels[i], pixels[i + 1], pixels[i + 2])) count++;
  return count;
}

async function dosTest(browser, origin) {
  const page = await openPage(browser, origin);
  await page.evaluateOnNewDocument(`window.canvasPixels = ${canvasPixels.toString()};`);
  const started = Date.now();
  await page.goto(`${origin}/dos.html`);
  const kEnough = 1000;
  // Drawn: the emulator's canvas holds something other than black.
  const drawn = await page.waitForFunction(
    (enough) => window.canvasPixels((r, g, b) => r + g + b > 0) > enough, { timeout: kDosDrawLimit, polling: 200 },
    kEnough).then(() => true, () => false);
  check(drawn, `the DOS page draws within ${kDosDrawLimit / 1000} s`, `after ${Date.now() - started} ms`);
  // Then CARDLET.COM's card: its brown bands, a colour the DOS prompt
  // never shows.
  const card = await page.waitForFunction(
    (enough) => window.canvasPixels((r, g, b) => r > 150 && r < 190 && g > 65 && g < 105 && b < 20) > enough,
    { timeout: kRunLimit, polling: 100 }, kEnough).then(() => true, () => false);
  check(card, 'the DOS page shows the title card');
  await page.screenshot({ path: join(out, 'dos-page.png'), fullPage: true });
  await page.close();
}

async function main() {
  mkdirSync(out, { recursive: true });
  if (!existsSync(join(site, 'index.html'))) throw new Error(`no site in ${site}`);
  const { server, origin } = await serve(site, 0);
  const profile = mkdtempSync(join(tmpdir(), 'gridlet-web-profile-'));
  const browser = await puppeteer.launch({
    executablePath: findChromium(),
    headless: true,
    userDataDir: profile,
    timeout: kLaunchLimit,
    protocolTimeout: kLaunchLimit * 2,
    args: ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync',
           '--disable-dev-shm-usage',
           // No name resolves but the site's own address.
           '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1',
           ...(process.getuid?.() === 0 ? ['--no-sandbox'] : [])],
  });
  try {
    // The card and the DOS page each on their own: the card is on view for
    // its pause alone, and the emulator has its limit to draw in. The
    // Gridlet runs, which skip the pauses, then several at a time.
    await cardTest(browser, origin);
    await dosTest(browser, origin);
    await gridletTests(browser, origin);
  } finally {
    await browser.close();
    server.close();
    rmSync(profile, { recursive: true, force: true });
  }
  // The watch sees the workers' requests too: the programs' and the
  // emulator's WebAssembly are fetched there.
  const fromWorkers = ['cardlet.wasm', 'gridlet.wasm', 'wdosbox.wasm'];
  check(fromWorkers.every((name) => seen.has(name)), 'the requests watched include the workers\'',
        [...seen].join(' '));
  check(offOrigin.length === 0, 'every request stays on the origin', offOrigin.join('\n'));
  console.log(failures === 0 ? 'all browser checks passed' : `${failures} browser check(s) failed`);
  process.exitCode = failures === 0 ? 0 : 1;
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
