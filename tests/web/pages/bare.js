// SPDX-License-Identifier: MIT
// The same uploads as the library's, sent by plain JavaScript through WebUSB alone (no WebAssembly):
// the floor of what a read can cost in this browser.
'use strict';

const kLoaderProductId = 0xdf11;
const kDfuUpload = 2;
const kBlockSize = 8;

function isDfuInterface(usbInterface) {
  return usbInterface.alternates.some((alternate) => alternate.interfaceClass === 0xfe && alternate.interfaceSubclass === 0x01);
}

function hex(bytes) {
  return Array.from(bytes, (byte) => byte.toString(16).padStart(2, '0')).join('');
}

// Reads length bytes from start of the first granted loader, one upload per block.
async function read(start, length) {
  const device = (await navigator.usb.getDevices()).find((candidate) => candidate.productId === kLoaderProductId);
  await device.open();
  const dfu = device.configuration.interfaces.find(isDfuInterface).interfaceNumber;
  await device.claimInterface(dfu);
  const bytes = new Uint8Array(length);
  const began = performance.now();
  try {
    for (let offset = 0; offset < length; offset += kBlockSize) {
      const setup = {requestType: 'class', recipient: 'interface', request: kDfuUpload, value: start + offset, index: dfu};
      const result = await device.controlTransferIn(setup, kBlockSize);
      if (result.status !== 'ok' || result.data.byteLength !== kBlockSize) {
        throw new Error(`upload at ${(start + offset).toString(16)}: ${result.status}, ${result.data.byteLength} bytes`);
      }
      bytes.set(new Uint8Array(result.data.buffer, result.data.byteOffset, kBlockSize), offset);
    }
  } finally {
    await device.releaseInterface(dfu);
    await device.close();
  }
  return {bytes: hex(bytes), ms: performance.now() - began, uploads: length / kBlockSize};
}

window.bare = {read};
window.ready = Promise.resolve();
