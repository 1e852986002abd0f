// SPDX-License-Identifier: MIT
// A board that does not answer a transfer, under the library's WebAssembly module in headless Chromium:
// WebUSB sets no limit of its own, so the transport ends the transfer after 5 s and reports a timeout,
// and the board stays usable. A session of its own: ending a transfer closes and opens the device again.
'use strict';

const assert = require('node:assert/strict');
const {after, before, test} = require('node:test');
const {callLibrary} = require('./support/LibraryPage');
const {QVDFU_ERROR_TIMEOUT, QVDFU_SUCCESS} = require('./support/ResultCodes');
const {startSession} = require('./support/Session');

let session;
let page;

before(async () => {
  session = await startSession([{flashKb: 16, product: 'Board A'}]);
  page = await session.openPage('library.html');
});

after(async () => {
  await session?.close();
});

test('a transfer that the board never answers ends after 5 s with a timeout, and the next one works', async () => {
  const board = session.slots[0];
  assert.equal((await callLibrary(page, 'list')).result, QVDFU_SUCCESS);
  // The second upload of the read below.
  await session.host.ignoreRequest(board, 2);
  const began = Date.now();
  const stopped = await callLibrary(page, 'read', 0, 0xe000, 3 * 8);
  assert.equal(stopped.result, QVDFU_ERROR_TIMEOUT);
  assert.ok(Date.now() - began >= 5000, 'the transfer ended before its 5 s');
  assert.equal(stopped.closed, QVDFU_SUCCESS);
  assert.equal(stopped.bytes, (await session.host.memory(board, 0xe000, 8)).toString('hex'));

  const again = await callLibrary(page, 'read', 0, 0xe000, 3 * 8);
  assert.equal(again.result, QVDFU_SUCCESS);
  assert.equal(again.bytes, (await session.host.memory(board, 0xe000, 3 * 8)).toString('hex'));
});
