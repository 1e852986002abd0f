// SPDX-License-Identifier: MIT
// The browser's side of the WebUSB transport (an emscripten JavaScript library): the USB devices that
// the page may use, each under the key that the transport knows it by, and the WebUSB calls on them.
// It moves transfers and nothing more: every request, and the order of the requests, are the library's.
//
// The functions that wait for the browser return through Asyncify (the transport's CMakeLists.txt lists
// them for the link). They never reject: every outcome is a result code, in the order of
// qv8dfu::TransportError (of which NoMemory, 8, is never the browser's answer).

mergeInto(LibraryManager.library, {
  $BrowserUsb: {
    None: 0,
    NoDevice: 1,
    Stall: 2,
    Timeout: 3,
    Io: 4,
    Overflow: 5,
    AccessDenied: 6,
    Busy: 7,
    Other: 9,

    // How long a failed call waits for the news that its device has left: the browser may fail a
    // transfer on a device that is being pulled out a moment before it tells the page so.
    departureGraceMs: 250,

    // key -> entry (BrowserUsb.entry): the devices of the last listing, and those seen leaving since.
    entries: null,
    nextKey: 1,
    // The transport's hot-plug callback, while it listens: function (arrived).
    onChange: null,

    // The entries, made on first use together with the page's connect and disconnect listeners. A
    // device that leaves is marked gone before the transport hears of it, so that whoever the news
    // reaches finds its connection gone.
    registry: function () {
      if (BrowserUsb.entries === null) {
        BrowserUsb.entries = new Map();
        navigator.usb.addEventListener('connect', function () {
          BrowserUsb.tell(true);
        });
        navigator.usb.addEventListener('disconnect', function (event) {
          for (const entry of BrowserUsb.entries.values()) {
            if (entry.device === event.device) {
              entry.gone = true;
              entry.leave();
            }
          }
          BrowserUsb.tell(false);
        });
      }
      return BrowserUsb.entries;
    },

    // A device as the page knows it: whether it has left (and a promise that settles when it does), and
    // the interfaces claimed on it.
    entry: function (device) {
      const entry = {device: device, gone: false, claimed: new Set(), leave: null};
      entry.left = new Promise(function (resolve) {
        entry.leave = resolve;
      });
      return entry;
    },

    tell: function (arrived) {
      if (BrowserUsb.onChange !== null) {
        BrowserUsb.onChange(arrived);
      }
    },

    // The entry of a device that is still attached, or null.
    attached: function (key) {
      const entry = BrowserUsb.registry().get(key);
      return entry !== undefined && !entry.gone ? entry : null;
    },

    // What a rejected WebUSB promise means. A device that has left is gone, whatever the browser
    // called the failure (it says NotFoundError, NetworkError or AbortError, depending on where the
    // departure found the transfer); the browser refuses a claim of an interface that another program
    // holds with a NetworkError.
    failure: async function (error, entry, claiming) {
      if (entry !== null) {
        await Promise.race([entry.left, new Promise(function (resolve) {
          setTimeout(resolve, BrowserUsb.departureGraceMs);
        })]);
        if (entry.gone) {
          return BrowserUsb.NoDevice;
        }
      }
      switch (error && error.name) {
        case 'NotFoundError':
          return BrowserUsb.NoDevice;
        case 'SecurityError':
          return BrowserUsb.AccessDenied;
        case 'NetworkError':
          return claiming ? BrowserUsb.Busy : BrowserUsb.Io;
        default:
          return BrowserUsb.Other;
      }
    },

    // Runs a WebUSB call on an attached device: its result code, None when it resolved.
    call: async function (key, work, claiming) {
      const entry = BrowserUsb.attached(key);
      if (entry === null) {
        return BrowserUsb.NoDevice;
      }
      try {
        await work(entry);
        return BrowserUsb.None;
      } catch (error) {
        return BrowserUsb.failure(error, entry, claiming);
      }
    },

    // WebUSB's control transfer parameters for a SETUP packet.
    parameters: function (requestType, request, value, index) {
      const types = ['standard', 'class', 'vendor'];
      const recipients = ['device', 'interface', 'endpoint', 'other'];
      return {
        requestType: types[(requestType >> 5) & 3] || 'vendor',
        recipient: recipients[requestType & 0x1f] || 'other',
        request: request,
        value: value,
        index: index,
      };
    },

    // WebUSB cannot cancel a transfer: closing the device ends every transfer on it. The device is then
    // opened again with the same interfaces claimed, so that its connection stays usable, as one does
    // after a transfer that timed out on the other platforms.
    endTransfers: async function (entry) {
      try {
        await entry.device.close();
        await entry.device.open();
        for (const interfaceNumber of entry.claimed) {
          await entry.device.claimInterface(interfaceNumber);
        }
      } catch (error) {
        // The next request on the device tells what became of it.
      }
    },

    // One control transfer, ended after timeoutMs when the device has not answered by then.
    transfer: async function (entry, setup, dataPointer, length, timeoutMs, transferredPointer) {
      const deviceToHost = (setup.requestType & 0x80) !== 0;
      const parameters = BrowserUsb.parameters(setup.requestType, setup.request, setup.value, setup.index);
      const device = entry.device;
      const transfer = deviceToHost
        ? device.controlTransferIn(parameters, length)
        : device.controlTransferOut(parameters, HEAPU8.slice(dataPointer, dataPointer + length));
      let timer = null;
      const expired = new Promise(function (resolve) {
        timer = setTimeout(resolve, timeoutMs, null);
      });
      let result;
      try {
        result = await Promise.race([transfer, expired]);
      } catch (error) {
        return BrowserUsb.failure(error, entry, false);
      } finally {
        clearTimeout(timer);
      }
      if (result === null) {
        // The abandoned transfer rejects once it is ended; that is expected.
        transfer.catch(function () {});
        await BrowserUsb.endTransfers(entry);
        return BrowserUsb.Timeout;
      }
      if (result.status === 'stall') {
        return BrowserUsb.Stall;
      }
      if (result.status === 'babble') {
        return BrowserUsb.Overflow;
      }
      let moved = 0;
      if (deviceToHost) {
        moved = Math.min(result.data.byteLength, length);
        HEAPU8.set(new Uint8Array(result.data.buffer, result.data.byteOffset, moved), dataPointer);
      } else {
        moved = result.bytesWritten;
      }
      HEAPU32[transferredPointer >> 2] = moved;
      return BrowserUsb.None;
    },
  },

  qv8dfu_usb_available: function () {
    return typeof navigator !== 'undefined' && navigator.usb !== undefined ? 1 : 0;
  },

  // The devices that the page may use, by key, in the order of their keys (the order in which they
  // were first seen). A device keeps its key while it stays attached; one that leaves never gets it
  // again. Writes at most capacity keys and the number of devices.
  qv8dfu_usb_list__deps: ['$BrowserUsb'],
  qv8dfu_usb_list: function (keys, capacity, count) {
    return Asyncify.handleAsync(async function () {
      const known = BrowserUsb.registry();
      let devices;
      try {
        devices = await navigator.usb.getDevices();
      } catch (error) {
        return BrowserUsb.failure(error, null, false);
      }
      const listed = new Map();
      for (const device of devices) {
        // (No destructuring here: the toolchain's minifier garbles it.)
        let key = 0;
        known.forEach(function (entry, knownKey) {
          if (entry.device === device && !entry.gone) {
            key = knownKey;
          }
        });
        if (key === 0) {
          key = BrowserUsb.nextKey++;
          listed.set(key, BrowserUsb.entry(device));
        } else {
          listed.set(key, known.get(key));
        }
      }
      BrowserUsb.entries = listed;
      const ordered = Array.from(listed.keys()).sort(function (a, b) {
        return a - b;
      });
      ordered.slice(0, capacity).forEach(function (key, position) {
        HEAPU32[(keys >> 2) + position] = key;
      });
      HEAPU32[count >> 2] = ordered.length;
      return BrowserUsb.None;
    });
  },

  qv8dfu_usb_is_open__deps: ['$BrowserUsb'],
  qv8dfu_usb_is_open: function (key) {
    const entry = BrowserUsb.attached(key);
    return entry !== null && entry.device.opened ? 1 : 0;
  },

  qv8dfu_usb_is_gone__deps: ['$BrowserUsb'],
  qv8dfu_usb_is_gone: function (key) {
    return BrowserUsb.attached(key) === null ? 1 : 0;
  },

  qv8dfu_usb_open__deps: ['$BrowserUsb'],
  qv8dfu_usb_open: function (key) {
    return Asyncify.handleAsync(function () {
      return BrowserUsb.call(key, function (entry) {
        return entry.device.opened ? undefined : entry.device.open();
      }, false);
    });
  },

  // Closes the device; one that has left closes without an error.
  qv8dfu_usb_close__deps: ['$BrowserUsb'],
  qv8dfu_usb_close: function (key) {
    return Asyncify.handleAsync(async function () {
      const outcome = await BrowserUsb.call(key, function (entry) {
        entry.claimed.clear();
        return entry.device.opened ? entry.device.close() : undefined;
      }, false);
      return outcome === BrowserUsb.NoDevice ? BrowserUsb.None : outcome;
    });
  },

  qv8dfu_usb_claim__deps: ['$BrowserUsb'],
  qv8dfu_usb_claim: function (key, interfaceNumber) {
    return Asyncify.handleAsync(function () {
      return BrowserUsb.call(key, async function (entry) {
        await entry.device.claimInterface(interfaceNumber);
        entry.claimed.add(interfaceNumber);
      }, true);
    });
  },

  qv8dfu_usb_release__deps: ['$BrowserUsb'],
  qv8dfu_usb_release: function (key, interfaceNumber) {
    return Asyncify.handleAsync(function () {
      return BrowserUsb.call(key, async function (entry) {
        entry.claimed.delete(interfaceNumber);
        await entry.device.releaseInterface(interfaceNumber);
      }, false);
    });
  },

  qv8dfu_usb_control__deps: ['$BrowserUsb'],
  qv8dfu_usb_control: function (key, requestType, request, value, index, data, length, timeoutMs, transferred) {
    return Asyncify.handleAsync(async function () {
      HEAPU32[transferred >> 2] = 0;
      const entry = BrowserUsb.attached(key);
      if (entry === null) {
        return BrowserUsb.NoDevice;
      }
      const setup = {requestType: requestType, request: request, value: value, index: index};
      return BrowserUsb.transfer(entry, setup, data, length, timeoutMs, transferred);
    });
  },

  // From now on calls onChange(context, arrived) when a device arrives (1) or leaves (0); onChange 0
  // stops it.
  qv8dfu_usb_watch__deps: ['$BrowserUsb'],
  qv8dfu_usb_watch: function (onChange, context) {
    BrowserUsb.registry();
    BrowserUsb.onChange = onChange === 0 ? null : function (arrived) {
      wasmTable.get(onChange)(context, arrived ? 1 : 0);
    };
  },
});
