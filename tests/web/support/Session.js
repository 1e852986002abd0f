// SPDX-License-Identifier: MIT
// One run of the web tests (or of the web benchmark): the emulated USB bus with its boards, the pages
// and the library on a localhost server, the policy that grants the loaders to that origin, and Chromium
// as a client of the bus with the epoll preload in front of umockdev's. The builds come from the
// environment that scripts/web sets: VONDREL_WEB_BUILD (the library) and VONDREL_HOST_BUILD (the native
// helpers).
'use strict';

const path = require('node:path');
const {grantUsbDevices} = require('./ChromiumPolicy');
const {launchChromium} = require('./Chromium');
const {startServer} = require('./StaticServer');
const {UsbHost} = require('./UsbHost');

// The USB identity of the simulated loaders.
const loaderIds = {vendorId: 0x7a0d, productId: 0xdf11};

function buildFolder(variable) {
  const folder = process.env[variable];
  if (!folder) {
    throw new Error(`${variable} is not set: run the web tests through scripts/web test (make web-test)`);
  }
  return folder;
}

// Starts everything, with the boards ({flashKb, product}) plugged in before the browser starts.
async function startSession(boards) {
  const webBuild = buildFolder('VONDREL_WEB_BUILD');
  const hostBuild = buildFolder('VONDREL_HOST_BUILD');
  const stack = [];
  const close = async () => {
    for (const step of stack.reverse()) {
      await step();
    }
  };
  try {
    const host = await UsbHost.start(hostBuild);
    stack.push(() => host.stop());
    const slots = [];
    for (const board of boards) {
      slots.push(await host.plug(board.flashKb, board.product));
    }
    const server = await startServer({
      '/vondrel-web/': path.join(webBuild, 'vondrel-web'),
      '/pages/': path.join(__dirname, '..', 'pages'),
    });
    stack.push(() => server.close());
    stack.push(grantUsbDevices(server.origin, [loaderIds]));
    const preload = path.join(hostBuild, 'tests/web/libweb_epoll_preload.so');
    const chromium = await launchChromium(host.clientEnvironment([preload]));
    stack.push(() => chromium.close());

    // Opens one of the test pages and waits until it is ready; the page's console goes to the test's
    // output, which is where a failing page explains itself.
    const openPage = async (name) => {
      const page = await chromium.browser.newPage();
      page.on('console', (message) => console.log(`[${name}] ${message.text()}`));
      page.on('pageerror', (error) => console.log(`[${name}] ${error}`));
      await page.goto(`${server.origin}/pages/${name}`);
      await page.evaluate(() => window.ready);
      return page;
    };
    return {host, slots, openPage, close};
  } catch (error) {
    await close();
    throw error;
  }
}

module.exports = {startSession, loaderIds};
