// SPDX-License-Identifier: MIT
// A static file server on localhost for the web tests: URL prefixes mapped to folders. It serves files
// below those folders only, to GET requests only, on a port of the system's choosing. A page served from
// http://localhost is a secure context, as WebUSB requires.
'use strict';

const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');

const contentTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
};

// The file that a request path names under one of the roots, or null.
function fileOf(roots, requestPath) {
  for (const [prefix, folder] of Object.entries(roots)) {
    if (!requestPath.startsWith(prefix)) {
      continue;
    }
    const file = path.resolve(folder, '.' + path.posix.normalize('/' + requestPath.slice(prefix.length)));
    const inside = path.relative(folder, file);
    return inside.startsWith('..') || path.isAbsolute(inside) ? null : file;
  }
  return null;
}

// Starts the server; roots maps URL prefixes ("/pages/") to folders. Resolves to its origin and a close.
async function startServer(roots) {
  const server = http.createServer((request, response) => {
    let file = null;
    try {
      file = request.method === 'GET' ? fileOf(roots, decodeURIComponent(new URL(request.url, 'http://localhost').pathname)) : null;
    } catch (error) {
      file = null;
    }
    fs.readFile(file || '', (error, content) => {
      if (file === null || error) {
        response.writeHead(404, {'Content-Type': 'text/plain'});
        response.end('not found');
        return;
      }
      response.writeHead(200, {
        'Content-Type': contentTypes[path.extname(file)] || 'application/octet-stream',
        'Cache-Control': 'no-store',
      });
      response.end(content);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    origin: `http://localhost:${server.address().port}`,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

module.exports = {startServer};
