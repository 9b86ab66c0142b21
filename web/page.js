// SPDX-License-Identifier: MIT
// The page's side of a run: the terminal the program draws on, the data
// file it is given, and what it leaves (exit status, function.txt). Each
// run is a new worker (worker.js) with a new file system.
'use strict';

// The PC's sixteen colours in the terminal's order (ANSI black, red,
// green, yellow, blue, magenta, cyan, white, then their bright forms).
const kVgaTheme = {
  foreground: '#aaaaaa', background: '#000000', cursor: '#aaaaaa',
  black: '#000000', red: '#aa0000', green: '#00aa00', yellow: '#aa5500',
  blue: '#0000aa', magenta: '#aa00aa', cyan: '#00aaaa', white: '#aaaaaa',
  brightBlack: '#555555', brightRed: '#ff5555', brightGreen: '#55ff55', brightYellow: '#ffff55',
  brightBlue: '#5555ff', brightMagenta: '#ff55ff', brightCyan: '#55ffff', brightWhite: '#ffffff',
};
const kPrograms = ['cardlet', 'gridlet'];
const kExample = 'function.dat';

const terminal = new Terminal({ cols: 80, rows: 25, theme: kVgaTheme, cursorBlink: false,
                                fontFamily: 'monospace', fontSize: 16, scrollback: 0 });
terminal.open(document.getElementById('terminal'));

const dataText = document.getElementById('function-dat');
const dataFile = document.getElementById('function-dat-file');
const exitStatus = document.getElementById('exit-status');
const resultLink = document.getElementById('function-txt');
const resultText = document.getElementById('function-txt-text');
const options = new URLSearchParams(location.search);

// The bytes of a chosen file, until the text is edited again.
let fileBytes = null;
let worker = null;
let resultUrl = null;

// What the program wrote to the terminal in this run, in order.
window.terminalOutput = [];

function setState(state) { document.body.dataset.run = state; }

function dataBytes() {
  return fileBytes ? fileBytes.slice() : new TextEncoder().encode(dataText.value);
}

// function.txt is in the data file's encoding: UTF-8, else code page 866.
function decodeResult(bytes) {
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch {
    return new TextDecoder('ibm866').decode(bytes);
  }
}

function clearResult() {
  exitStatus.value = '';
  resultText.textContent = '';
  resultLink.hidden = true;
  resultLink.removeAttribute('href');
  if (resultUrl) URL.revokeObjectURL(resultUrl);
  resultUrl = null;
}

function showEnd(result) {
  worker.terminate();
  worker = null;
  exitStatus.value = result.status === null ? 'ended abnormally: ' + result.aborted
                                            : String(result.status);
  const written = result.files['function.txt'];
  if (written) {
    resultUrl = URL.createObjectURL(new Blob([written], { type: 'application/octet-stream' }));
    resultLink.href = resultUrl;
    resultLink.hidden = false;
    resultText.textContent = decodeResult(written);
  }
  setState('ended');
}

function run(program) {
  if (worker) worker.terminate();
  clearResult();
  terminal.reset();
  window.terminalOutput = [];
  setState('running');
  const environment = { TERM: 'xterm-256color', LANG: 'C.UTF-8' };
  // For a quick look at the result, and for the tests: no pauses.
  if (options.has('nopause')) environment.GRIDLET_NO_PAUSE = '1';
  const files = program === 'gridlet' ? { 'function.dat': dataBytes() } : {};
  const mine = new Worker('worker.js');
  worker = mine;
  // A message of a worker already replaced by a new run is dropped.
  mine.onmessage = (event) => {
    if (worker !== mine) return;
    if (event.data.output) {
      window.terminalOutput.push(event.data.output);
      terminal.write(event.data.output);
    } else if (event.data.exit) {
      showEnd(event.data.exit);
    }
  };
  mine.onerror = (event) => {
    event.preventDefault();
    if (worker !== mine) return;
    showEnd({ status: null, aborted: event.message, files: {} });
  };
  mine.postMessage({ program, files, environment });
}

dataText.addEventListener('input', () => {
  fileBytes = null;
  dataFile.value = '';
  delete dataFile.dataset.loaded;
});
dataFile.addEventListener('change', async () => {
  const file = dataFile.files[0];
  fileBytes = file ? new Uint8Array(await file.arrayBuffer()) : null;
  if (fileBytes) dataFile.dataset.loaded = String(fileBytes.length);
  else delete dataFile.dataset.loaded;
});
for (const program of kPrograms) {
  document.getElementById('run-' + program).addEventListener('click', () => run(program));
}

// The example, in code page 866 as it is shipped, shown as text.
async function start() {
  const response = await fetch(kExample);
  dataText.value = new TextDecoder('ibm866').decode(await response.arrayBuffer());
  setState('ready');
  const program = options.get('program');
  if (kPrograms.includes(program)) run(program);
}
start();
