// SPDX-License-Identifier: MIT
// Linked into each program's JavaScript ahead of emscripten's own code:
// the web side of the program's process. The worker (worker.js) sets
// Module.webRun before loading the program: the data file to start with, the
// environment, and where the terminal's bytes and the end go.
//
// The page's terminal is the program's controlling terminal: /dev/tty,
// standard output and standard error are emscripten's terminal devices,
// and each write to any of them goes to the page whole, in the order
// written, as a terminal's output would.
/* global Module, FS, TTY, ENV */
Module.arguments = [];
// Pushed, not set: the embedded files' own step (the terminfo entry) is
// there already.
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
    const run = Module.webRun;
    Object.assign(ENV, run.environment);
    TTY.stream_ops.write = function (stream, buffer, offset, length) {
      run.output(new Uint8Array(buffer.buffer, buffer.byteOffset + offset, length).slice());
      return length;
    };
    FS.mkdir(run.folder);
    FS.chdir(run.folder);
    // (No destructuring: emscripten's JavaScript optimiser reads ES2017.)
    for (const name of Object.keys(run.files)) FS.writeFile(name, run.files[name]);
});
// With the runtime ended (EXIT_RUNTIME): every C++ stream flushed, every
// file closed. The files the program left are handed back.
Module.onExit = function (status) {
  const files = {};
  for (const name of FS.readdir(Module.webRun.folder)) {
    const path = Module.webRun.folder + '/' + name;
    if (FS.isFile(FS.stat(path).mode)) files[name] = FS.readFile(path);
  }
  Module.webRun.exit({ status, files });
};
Module.onAbort = function (what) {
  Module.webRun.exit({ status: null, aborted: String(what), files: {} });
};
