// SPDX-License-Identifier: MIT
// Runs DOS command lines in DOSBox-X, compiled to WebAssembly, in node:
// the files of FOLDER (and of its subfolders) go into the emulator's C:,
// each LINE runs in turn from there, and once the last is done every file
// there is written back into FOLDER. Nothing is written back from a run
// that did not get to its end.
//   node tests/dos/dosbox_x.js MODULES FOLDER LINE...
// MODULES is the emulators package's folder (tools/dosbox_x_install.sh).
// DOSBOX_MACHINE, DOSBOX_CPU (8086, 286, 386, auto) and DOSBOX_FPU (true,
// false) choose the machine emulated. Exit status: 0 when the lines ran,
// 3 when the emulator died (a run worth trying again), 4 when the lines
// did not end in time, 2 for a wrong command line.
"use strict";

const fs = require("fs");
const path = require("path");

const kDied = 3;
const kTooLong = 4;
// The lines of a check take seconds; this ends one that hangs.
const kMostMilliseconds = 100000;
const kPollMilliseconds = 100;
// Made by the last line, for the end to be seen: a folder, as DOSBox-X in
// node can die writing a redirected command's output to a file.
const kDoneMark = "ZZDONE";

function died(error) {
  process.stderr.write(`dosbox_x: the emulator died: ${error && error.stack ? error.stack : error}\n`);
  process.exit(kDied);
}
process.on("uncaughtException", died);
process.on("unhandledRejection", died);

function config(lines) {
  return [
    "[sdl]",
    "output=surface",
    "[dosbox]",
    `machine=${process.env.DOSBOX_MACHINE || "svga_s3"}`,
    "memsize=4",
    "[cpu]",
    "core=normal",
    `cputype=${process.env.DOSBOX_CPU || "auto"}`,
    "cycles=max",
    `fpu=${process.env.DOSBOX_FPU || "true"}`,
    "[mixer]",
    "nosound=true",
    "[speaker]",
    "pcspeaker=false",
    "[autoexec]",
    "mount c .",
    "c:",
    ...lines,
    `mkdir ${kDoneMark}`,
    "",
  ].join("\n");
}

// Every file under `folder`, as the emulator's file entries.
function filesIn(folder, prefix = "") {
  const entries = [];
  for (const name of fs.readdirSync(folder)) {
    const full = path.join(folder, name);
    const inside = prefix + name;
    if (fs.statSync(full).isDirectory()) {
      entries.push(...filesIn(full, inside + "/"));
    } else {
      entries.push({ path: inside, contents: new Uint8Array(fs.readFileSync(full)) });
    }
  }
  return entries;
}

// Every file and folder in the emulator's tree, as paths from its root
// (a folder's with "/" at its end).
function pathsIn(node, prefix = "") {
  const paths = [];
  for (const child of node.nodes || []) {
    const inside = prefix + child.name;
    if (child.nodes !== null) {
      paths.push(inside + "/", ...pathsIn(child, inside + "/"));
    } else {
      paths.push(inside);
    }
  }
  return paths;
}

function hasDoneMark(tree) {
  return (tree.nodes || []).some((n) => n.name.toUpperCase() === kDoneMark);
}

async function main() {
  const [modules, folder, ...lines] = process.argv.slice(2);
  if (!modules || !folder) {
    process.stderr.write("usage: node dosbox_x.js MODULES FOLDER LINE...\n");
    process.exit(2);
  }
  require(path.join(modules, "dist", "emulators.js"));
  const emulators = global.emulators;
  emulators.pathPrefix = path.join(modules, "dist") + "/";
  const dosConfig = { dosboxConf: config(lines), jsdosConf: { version: emulators.version } };
  const ci = await emulators.dosboxXNode([dosConfig, ...filesIn(folder)]);
  const log = fs.openSync(path.join(folder, "dosbox_x.out"), "w");
  ci.events().onStdout((message) => fs.writeSync(log, message + "\n"));

  const started = Date.now();
  for (;;) {
    await new Promise((resolve) => setTimeout(resolve, kPollMilliseconds));
    const tree = await ci.fsTree();
    if (hasDoneMark(tree)) break;
    if (Date.now() - started > kMostMilliseconds) {
      process.stderr.write("dosbox_x: the lines did not end in time\n");
      process.exit(kTooLong);
    }
  }
  for (const file of pathsIn(await ci.fsTree())) {
    if (file.startsWith(".jsdos/") || file.toUpperCase() === kDoneMark + "/") continue;
    if (file.endsWith("/")) {
      fs.mkdirSync(path.join(folder, file), { recursive: true });
      continue;
    }
    const contents = await ci.fsReadFile(file);
    fs.mkdirSync(path.join(folder, path.dirname(file)), { recursive: true });
    fs.writeFileSync(path.join(folder, file), contents);
  }
  fs.closeSync(log);
  await ci.exit();
  process.exit(0);
}

main();
