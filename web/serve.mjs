// SPDX-License-Identifier: MIT
// Serves a folder as a static site on the loopback address, for `make
// serve-web` and the browser tests: GET and HEAD only, files under the
// folder only (no listing, no path out of it), each with its type.
//   node web/serve.mjs FOLDER [PORT]     (PORT 0: any free port)
// Prints the site's address once it listens.
import { createServer } from 'node:http';
import { createReadStream, realpathSync, statSync } from 'node:fs';
import { extname, join, sep } from 'node:path';
import { pathToFileURL } from 'node:url';

const kTypes = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.mjs': 'text/javascript',
  '.css': 'text/css', '.wasm': 'application/wasm', '.json': 'application/json',
  '.png': 'image/png', '.svg': 'image/svg+xml', '.woff': 'font/woff', '.txt': 'text/plain; charset=utf-8',
};
const kHost = '127.0.0.1';

export function serve(folder, port = 0) {
  const root = realpathSync(folder);
  const server = createServer((request, response) => {
    if (request.method !== 'GET' && request.method !== 'HEAD') {
      response.writeHead(405, { Allow: 'GET, HEAD' }).end();
      return;
    }
    let file = null;
    try {
      const path = decodeURIComponent(new URL(request.url, 'http://site').pathname);
      const found = realpathSync(join(root, path.endsWith('/') ? path + 'index.html' : path));
      if ((found === root || found.startsWith(root + sep)) && statSync(found).isFile()) file = found;
    } catch {
      file = null;
    }
    if (!file) {
      response.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n');
      return;
    }
    response.writeHead(200, {
      'Content-Type': kTypes[extname(file).toLowerCase()] ?? 'application/octet-stream',
      'Content-Length': statSync(file).size,
      'Cache-Control': 'no-cache',
      'X-Content-Type-Options': 'nosniff',
    });
    if (request.method === 'HEAD') response.end();
    else createReadStream(file).pipe(response);
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, kHost, () => resolve({ server, origin: `http://${kHost}:${server.address().port}` }));
  });
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) {
  const [folder, port = '8000'] = process.argv.slice(2);
  if (!folder || !/^\d+$/.test(port)) {
    console.error('usage: node web/serve.mjs FOLDER [PORT]');
    process.exit(2);
  }
  const { origin } = await serve(folder, Number(port));
  console.log(`serving ${folder} at ${origin}/ (Ctrl-C ends)`);
}
