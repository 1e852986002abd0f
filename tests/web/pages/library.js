// SPDX-License-Identifier: MIT
// The device library's WebAssembly module in a page, driven through its C functions as any client
// program would drive them. Each function below makes the calls that a test asks for and returns plain
// values (result codes as unsigned numbers, bytes in hexadecimal). The library's calls wait for the
// browser through Asyncify, so each is an asynchronous call, and the page makes one at a time.
'use strict';

const QVDFU_SUCCESS = 0x12340000;
const WM_DFU_DEVICES_CHANGED = 0x08d2;
const kDeviceDescriptorLength = 18;
const kBlockSize = 8;

let library = null;
// Every message that the page's window received: {message, wParam, lParam}.
const windowMessages = [];

async function call(name, argumentTypes, argumentValues) {
  return (await library.ccall(name, 'number', argumentTypes, argumentValues, {async: true})) >>> 0;
}

// Runs work with a buffer of size bytes from the module's heap.
async function withBuffer(size, work) {
  const pointer = library._malloc(size);
  try {
    return await work(pointer);
  } finally {
    library._free(pointer);
  }
}

function hex(bytes) {
  return Array.from(bytes, (byte) => byte.toString(16).padStart(2, '0')).join('');
}

// The listed devices with their USB identity and product string; the page's window hears of changes.
async function list() {
  return withBuffer(256, async (buffer) => {
    let result = await call('QVDFU_EnumGetNbDevices', ['number', 'number', 'number'], [buffer, library._vondrel_page_window(), WM_DFU_DEVICES_CHANGED]);
    const count = library.HEAPU32[buffer >> 2];
    const devices = [];
    for (let index = 0; result === QVDFU_SUCCESS && index < count; ++index) {
      result = await call('QVDFU_GetDeviceDescriptor', ['number', 'number'], [index, buffer]);
      if (result !== QVDFU_SUCCESS) {
        break;
      }
      const descriptor = library.HEAPU8.slice(buffer, buffer + kDeviceDescriptorLength);
      const device = {vendorId: descriptor[8] | (descriptor[9] << 8), productId: descriptor[10] | (descriptor[11] << 8)};
      result = await call('QVDFU_GetStringDescriptor', ['number', 'number', 'number', 'number'], [index, descriptor[15], buffer, 256]);
      device.product = library.UTF8ToString(buffer);
      devices.push(device);
    }
    return {result, devices};
  });
}

// Opens device index, reads length bytes from start with one upload per block, and closes it. Stops at
// the first failure; the result is that failure's code.
async function read(index, start, length) {
  return withBuffer(4 + kBlockSize, async (handle) => {
    const block = handle + 4;
    let result = await call('QVDFU_Open', ['number', 'number'], [index, handle]);
    const bytes = [];
    const began = performance.now();
    for (let offset = 0; result === QVDFU_SUCCESS && offset < length; offset += kBlockSize) {
      result = await call('QVDFU_Upload', ['number', 'number', 'number', 'number'], [handle, block, kBlockSize, start + offset]);
      if (result === QVDFU_SUCCESS) {
        bytes.push(...library.HEAPU8.slice(block, block + kBlockSize));
      }
    }
    const ms = performance.now() - began;
    const closed = await call('QVDFU_Close', ['number'], [handle]);
    return {result, closed, bytes: hex(bytes), ms, uploads: length / kBlockSize};
  });
}

// The device list taken again after a device change, as a window does on WM_DEVICECHANGE.
function handleDeviceChange() {
  return call('QVDFU_HandleDeviceChange', ['number', 'number'], [0, 0]);
}

window.library = {list, read, handleDeviceChange, windowMessages};
window.ready = createQv8dfu({
  onWindowMessage: (message, wParam, lParam) => windowMessages.push({message, wParam, lParam}),
}).then((module) => {
  library = module;
});
