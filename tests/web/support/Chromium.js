// SPDX-License-Identifier: MIT
// Debian's Chromium, headless, driven by puppeteer-core over a pipe, with a fresh profile. As root it
// needs --no-sandbox; USB then runs in the browser process, which inherits the environment given here
// (the emulated bus and the preloads). Background networking is off: this machine has no network but
// loopback, and the browser's own connections would only be refused.
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const puppeteer = require('puppeteer-core');

const chromiumFlags = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

async function launchChromium(environment) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vondrel-web-profile-'));
  try {
    const browser = await puppeteer.launch({
      executablePath: '/usr/bin/chromium',
      headless: true,
      pipe: true,
      // The browser's own output goes to the test's, where a crash of the browser explains itself.
      dumpio: true,
      userDataDir: profile,
      env: environment,
      args: chromiumFlags,
    });
    return {
      browser,
      close: async () => {
        await browser.close();
        fs.rmSync(profile, {recursive: true, force: true});
      },
    };
  } catch (error) {
    fs.rmSync(profile, {recursive: true, force: true});
    throw error;
  }
}

module.exports = {launchChromium};
