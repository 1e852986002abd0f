// SPDX-License-Identifier: MIT
// A read of both sectors of a 16 KB board (0xC000 to 0xEFFF, 1,536 uploads of 8 bytes) on the emulated
// USB bus, three ways on the same board: the device library's WebAssembly module in headless Chromium
// over WebUSB, a bare page that sends the same uploads through WebUSB alone (the browser's floor), and
// vondrel-cli read over libusb. Rounds alternate between them; every read is checked against the board's
// memory. Prints milliseconds per upload. Run through scripts/web bench (ROUNDS=N for more rounds).
'use strict';

const {execFile} = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {startSession} = require('../../tests/web/support/Session');

const start = 0xc000;
const length = 0x3000;
const uploads = length / 8;
const rounds = Number(process.env.ROUNDS || 3);

function check(name, hex, expected) {
  if (!Buffer.from(hex, 'hex').equals(expected)) {
    throw new Error(`${name}: the bytes read differ from the board's memory`);
  }
}

// vondrel-cli read of both sectors as a client of the emulated bus; resolves to the command's whole time
// in milliseconds.
function cliRead(session, file) {
  const program = path.join(process.env.VONDREL_HOST_BUILD, 'cli/vondrel-cli');
  const began = process.hrtime.bigint();
  return new Promise((resolve, reject) => {
    execFile(program, ['read', '-s', '1,2', '-o', file, '--quiet'], {env: session.host.clientEnvironment()}, (error, stdout, stderr) => {
      if (error) {
        reject(new Error(`vondrel-cli read failed: ${stderr || error.message}`));
      } else {
        resolve(Number(process.hrtime.bigint() - began) / 1e6);
      }
    });
  });
}

// The data bytes of S1 records, in address order, for the check of the command line's file.
function s1Bytes(file) {
  const bytes = [];
  for (const line of fs.readFileSync(file, 'utf8').split(/\r?\n/)) {
    if (line.startsWith('S1')) {
      const record = Buffer.from(line.slice(2), 'hex');
      bytes.push(...record.subarray(3, record.length - 1));
    }
  }
  return bytes.length === length ? Buffer.from(bytes).toString('hex') : '';
}

function perUpload(milliseconds) {
  return (milliseconds / uploads).toFixed(3);
}

async function main() {
  const session = await startSession([{flashKb: 16, product: 'Board A'}]);
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'vondrel-web-bench-'));
  try {
    const expected = await session.host.memory(session.slots[0], start, length);
    const bare = await session.openPage('bare.html');
    const wasm = await session.openPage('library.html');
    console.log(`Read of 0x${start.toString(16)}-0x${(start + length - 1).toString(16)} (${uploads} uploads), ms per upload:`);
    console.log('round  bare page  wasm library  vondrel-cli (libusb, whole command)');
    for (let round = 1; round <= rounds; ++round) {
      const floor = await bare.evaluate((s, l) => window.bare.read(s, l), start, length);
      check('bare page', floor.bytes, expected);
      const library = await wasm.evaluate((s, l) => window.library.read(0, s, l), start, length);
      check('wasm library', library.bytes, expected);
      const file = path.join(folder, `read-${round}.s19`);
      const cli = await cliRead(session, file);
      check('vondrel-cli', s1Bytes(file), expected);
      console.log(`${String(round).padEnd(7)}${perUpload(floor.ms).padEnd(11)}${perUpload(library.ms).padEnd(14)}${perUpload(cli)}` +
        `   (wasm / bare ${(library.ms / floor.ms).toFixed(2)})`);
    }
  } finally {
    fs.rmSync(folder, {recursive: true, force: true});
    await session.close();
  }
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
