// SPDX-License-Identifier: MIT
// The test page of the library (pages/library.html) as the tests call it.
'use strict';

// Calls window.library[name](...values) in the page and resolves to what it returns.
function callLibrary(page, name, ...values) {
  return page.evaluate((call, args) => window.library[call](...args), name, values);
}

module.exports = {callLibrary};
