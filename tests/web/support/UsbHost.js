// SPDX-License-Identifier: MIT
// The emulated USB bus of the web tests: the native web_usb_host (tests/web/host), started here and
// steered through its standard input, one command and one answer a line.
'use strict';

const {spawn} = require('node:child_process');
const path = require('node:path');
const readline = require('node:readline');

class UsbHost {
  // Starts the host program of the native build in hostBuild; resolves once its testbed is up.
  static async start(hostBuild) {
    const host = new UsbHost(spawn(path.join(hostBuild, 'tests/web/web_usb_host'), [], {
      stdio: ['pipe', 'pipe', 'inherit'],
      env: {...process.env, TMPDIR: path.join(hostBuild, 'tests/web')},
    }));
    const first = await host.nextLine();
    if (!first.startsWith('root ')) {
      throw new Error(`the USB host did not start: ${first}`);
    }
    host.root = first.slice('root '.length);
    return host;
  }

  constructor(child) {
    this.child = child;
    this.lines = [];
    this.waiting = [];
    this.exited = new Promise((resolve) => child.once('exit', resolve));
    readline.createInterface({input: child.stdout}).on('line', (line) => {
      const waiter = this.waiting.shift();
      if (waiter) {
        waiter(line);
      } else {
        this.lines.push(line);
      }
    });
    this.exited.then(() => this.waiting.splice(0).forEach((waiter) => waiter('error the USB host has ended')));
  }

  nextLine() {
    return this.lines.length > 0 ? Promise.resolve(this.lines.shift()) : new Promise((resolve) => this.waiting.push(resolve));
  }

  // Sends one command; resolves to its answer without its first word, rejects on "error ...".
  async command(text) {
    this.child.stdin.write(text + '\n');
    const line = await this.nextLine();
    const [word, ...rest] = line.split(' ');
    if (word === 'error') {
      throw new Error(`USB host: ${rest.join(' ')} (after "${text}")`);
    }
    return rest.join(' ');
  }

  async plug(flashKb, product) {
    return Number(await this.command(`plug ${flashKb} ${product}`));
  }

  unplug(slot) {
    return this.command(`unplug ${slot}`);
  }

  // The board leaves its k-th DFU request from now unanswered.
  ignoreRequest(slot, k) {
    return this.command(`ignore ${slot} ${k}`);
  }

  // The board stalls its k-th DFU request from now.
  stallRequest(slot, k) {
    return this.command(`stall ${slot} ${k}`);
  }

  async memory(slot, address, length) {
    return Buffer.from(await this.command(`memory ${slot} ${address.toString(16)} ${length.toString(16)}`), 'hex');
  }

  // The environment under which a program is a client of this bus, with extra libraries preloaded in
  // front of umockdev's.
  clientEnvironment(preloads = []) {
    return {...process.env, UMOCKDEV_DIR: this.root, LD_PRELOAD: [...preloads, 'libumockdev-preload.so.0'].join(':')};
  }

  async stop() {
    this.child.stdin.end();
    await this.exited;
  }
}

module.exports = {UsbHost};
