// SPDX-License-Identifier: MIT
// One run of one program, in a worker of its own: the program's pauses
// wait here, never on the page. The page sends { program, files,
// environment } once; the worker answers with { output } for each write
// to the terminal and { exit } at the end. A new run is a new worker, with
// a new file system.
'use strict';

const kPrograms = new Set(['cardlet', 'gridlet']);

self.onmessage = function (event) {
  self.onmessage = null;
  const { program, files, environment } = event.data;
  if (!kPrograms.has(program)) {
    self.postMessage({ exit: { status: null, aborted: 'no such program', files: {} } });
    return;
  }
  self.Module = {
    webRun: {
      folder: '/home/web_user/work',
      files,
      environment,
      output(bytes) {
        self.postMessage({ output: bytes }, [bytes.buffer]);
      },
      exit(result) {
        const buffers = Object.values(result.files).map((bytes) => bytes.buffer);
        self.postMessage({ exit: result }, buffers);
      },
    },
  };
  importScripts(program + '.js');
};
