// SPDX-License-Identifier: MIT
// The managed policy that lets a test page use the loaders without the device chooser, which a headless
// browser cannot answer: WebUsbAllowDevicesForUrls for the page's origin, in a file of this run's own in
// Chromium's folder of managed policies (the command line's --policy is ignored). Removed again by
// remove(), and at the latest when the process exits.
'use strict';

const fs = require('node:fs');
const path = require('node:path');

const policyFolder = '/etc/chromium/policies/managed';

// Grants the devices ({vendorId, productId}) to origin; returns the removal.
function grantUsbDevices(origin, devices) {
  const file = path.join(policyFolder, `vondrel-web-test-${process.pid}.json`);
  const policy = {
    WebUsbAllowDevicesForUrls: [
      {devices: devices.map((device) => ({vendor_id: device.vendorId, product_id: device.productId})), urls: [origin]},
    ],
  };
  fs.mkdirSync(policyFolder, {recursive: true});
  fs.writeFileSync(file, JSON.stringify(policy, null, 2) + '\n', {mode: 0o644});
  const remove = () => fs.rmSync(file, {force: true});
  process.once('exit', remove);
  return remove;
}

module.exports = {grantUsbDevices};
