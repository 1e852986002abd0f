// SPDX-License-Identifier: MIT
// The device library's WebAssembly module in headless Chromium, over its WebUSB transport, against
// simulated loaders on the emulated USB bus: what it lists, what it reads (checked byte for byte against
// the board's memory), and how it follows boards that come and go.
'use strict';

const assert = require('node:assert/strict');
const {after, before, test} = require('node:test');
const {callLibrary} = require('./support/LibraryPage');
const {loaderIds, startSession} = require('./support/Session');

const {
  DBT_DEVICEARRIVAL,
  DBT_DEVICEREMOVECOMPLETE,
  QVDFU_ERROR_DEVICE_GONE,
  QVDFU_ERROR_NO_SUCH_DEVICE,
  QVDFU_ERROR_STALL,
  QVDFU_SUCCESS,
  WM_DEVICECHANGE,
  WM_DFU_DEVICES_CHANGED,
} = require('./support/ResultCodes');

// Both sectors of a 16 KB board: sector 2 from 0xC000, sector 1 up to 0xEFFF.
const flashStart16Kb = 0xc000;
const sectorsEnd = 0xf000;

const boards = [
  {flashKb: 16, product: 'Board A'},
  {flashKb: 60, product: 'Board B'},
];

let session;
let page;

before(async () => {
  session = await startSession(boards);
  page = await session.openPage('library.html');
});

after(async () => {
  await session?.close();
});

const library = (name, ...values) => callLibrary(page, name, ...values);

// The products of the listed devices in their order: the order in which the browser first gave them.
async function listedProducts() {
  const {result, devices} = await library('list');
  assert.equal(result, QVDFU_SUCCESS);
  return devices.map((device) => device.product);
}

// The device index of the board with this product.
async function indexOf(product) {
  const index = (await listedProducts()).indexOf(product);
  assert.notEqual(index, -1, `${product} is not listed`);
  return index;
}

const byProduct = (a, b) => a.product.localeCompare(b.product);

// Waits until the page's window has received a message that matches, for at most a few seconds.
async function windowMessage(matches) {
  for (let tries = 0; tries < 100; ++tries) {
    const messages = await page.evaluate(() => window.library.windowMessages.splice(0));
    const found = messages.find(matches);
    if (found) {
      return found;
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error('the page heard no such window message');
}

test('lists both emulated loaders with their identity and product', async () => {
  const {result, devices} = await library('list');
  assert.equal(result, QVDFU_SUCCESS);
  assert.deepEqual(devices.sort(byProduct), boards.map((board) => ({...loaderIds, product: board.product})));
});

test('reads both sectors of the 16 KB board exactly as the board holds them', async () => {
  const length = sectorsEnd - flashStart16Kb;
  const read = await library('read', await indexOf('Board A'), flashStart16Kb, length);
  assert.equal(read.result, QVDFU_SUCCESS);
  assert.equal(read.closed, QVDFU_SUCCESS);
  const expected = await session.host.memory(session.slots[0], flashStart16Kb, length);
  assert.equal(read.bytes.length, 2 * length);
  assert.ok(Buffer.from(read.bytes, 'hex').equals(expected), 'the bytes read differ from the board memory');
});

test('a request that the board stalls stops the read with QVDFU_ERROR_STALL', async () => {
  await session.host.stallRequest(session.slots[0], 2);
  const read = await library('read', await indexOf('Board A'), 0xe000, 3 * 8);
  assert.equal(read.result, QVDFU_ERROR_STALL);
  assert.equal(read.closed, QVDFU_SUCCESS);
  assert.equal(read.bytes, (await session.host.memory(session.slots[0], 0xe000, 8)).toString('hex'));
});

test('a board plugged in and pulled out reaches the page as device changes and list changes', async () => {
  const slot = await session.host.plug(8, 'Board C');
  assert.equal((await windowMessage((m) => m.message === WM_DEVICECHANGE)).wParam, DBT_DEVICEARRIVAL);
  assert.equal(await library('handleDeviceChange'), QVDFU_SUCCESS);
  await windowMessage((m) => m.message === WM_DFU_DEVICES_CHANGED);
  const before = await listedProducts();
  assert.deepEqual([...before].sort(), ['Board A', 'Board B', 'Board C']);
  const index = before.indexOf('Board C');

  await session.host.unplug(slot);
  assert.equal((await windowMessage((m) => m.message === WM_DEVICECHANGE)).wParam, DBT_DEVICEREMOVECOMPLETE);
  assert.equal(await library('handleDeviceChange'), QVDFU_SUCCESS);
  // The boards that stay keep their order.
  assert.deepEqual(await listedProducts(), before.filter((product) => product !== 'Board C'));
  assert.equal((await library('read', index, 0xe000, 8)).result, QVDFU_ERROR_NO_SUCH_DEVICE);
});

test('a board pulled out in the middle of a read stops it with DEVICE_GONE', async () => {
  const reading = library('read', await indexOf('Board B'), 0x1000, 0xe000 - 0x1000);
  await new Promise((resolve) => setTimeout(resolve, 300));
  await session.host.unplug(session.slots[1]);
  const read = await reading;
  assert.equal(read.result, QVDFU_ERROR_DEVICE_GONE);
  assert.ok(read.bytes.length > 0 && read.bytes.length < 2 * (0xe000 - 0x1000), 'the read did not stop in the middle');
});
