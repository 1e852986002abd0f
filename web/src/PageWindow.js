// SPDX-License-Identifier: MIT
// Hands the messages of the page's window (PageWindow.cpp) to the page's Module.onWindowMessage. A
// posted message comes on a later turn of the page's event loop, as a window's thread would take it
// from its queue; a sent one at once, while the library's call still runs, so that the handler may only
// note it or schedule work, never call the module.
mergeInto(LibraryManager.library, {
  vondrel_page_deliver: function (posted, message, wParam, lParam) {
    const deliver = function () {
      if (typeof Module.onWindowMessage === 'function') {
        Module.onWindowMessage(message >>> 0, wParam >>> 0, lParam >>> 0);
      }
    };
    if (posted) {
      setTimeout(deliver, 0);
    } else {
      deliver();
    }
  },
});
