// SPDX-License-Identifier: MIT
// The DOS programs in the emulator, which is loaded from this site
// (pathPrefix) and never asks any other: no cloud, no network.
'use strict';

const kFiles = ['CARDLET.COM', 'GRIDLET.EXE', 'FUNCTION.DAT'];
const kConfig = `[sdl]
autolock=false
[dosbox]
machine=svga_s3
memsize=16
[cpu]
core=auto
cycles=auto
[autoexec]
mount c .
c:
keyb ru 866
CARDLET
GRIDLET
TYPE FUNCTION.TXT
`;

async function fetchFile(name) {
  const response = await fetch('dos/' + name);
  if (!response.ok) throw new Error(`dos/${name}: ${response.status}`);
  return { path: name, contents: new Uint8Array(await response.arrayBuffer()) };
}

async function start() {
  const initFs = await Promise.all(kFiles.map(fetchFile));
  Dos(document.getElementById('dos'), {
    pathPrefix: new URL('js-dos/emulators/', location.href).href,
    dosboxConf: kConfig,
    initFs,
    backend: 'dosbox',
    backendLocked: true,
    noCloud: true,
    noNetworking: true,
    autoStart: true,
    countDownStart: 0,
    kiosk: true,
    renderBackend: 'canvas',
    onEvent(event) {
      document.body.dataset.emulator = event;
    },
  });
}
start();
