// A static file server for the web build's folder, on localhost only.
// Usage: node tools/web/serve.js FOLDER [PORT]   (PORT 0 or none: any free port)
// Prints the address once it listens. Only files inside FOLDER are served.
'use strict';
const http = require('http');
const fs = require('fs');
const path = require('path');

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm', '.txt': 'text/plain; charset=utf-8', '.tif': 'image/tiff',
  '.xm': 'application/octet-stream', '.png': 'image/png',
};

function serve(root, port, onListening) {
  const base = fs.realpathSync(root);
  const server = http.createServer((req, res) => {
    let name;
    try {
      name = decodeURIComponent(new URL(req.url, 'http://localhost').pathname);
    } catch (e) {
      res.writeHead(400).end();
      return;
    }
    if (name.endsWith('/')) name += 'index.html';
    const file = path.resolve(base, '.' + name);
    // Nothing outside the folder: no "..", no link leading out of it.
    let real;
    try {
      real = fs.realpathSync(file);
    } catch (e) {
      res.writeHead(404).end();
      return;
    }
    if (real !== base && !real.startsWith(base + path.sep)) {
      res.writeHead(404).end();
      return;
    }
    fs.stat(real, (err, st) => {
      if (err || !st.isFile() || (req.method !== 'GET' && req.method !== 'HEAD')) {
        res.writeHead(err || !st.isFile() ? 404 : 405).end();
        return;
      }
      res.writeHead(200, {
        'Content-Type': TYPES[path.extname(real)] || 'application/octet-stream',
        'Content-Length': st.size,
        'Cache-Control': 'no-cache',
      });
      if (req.method === 'HEAD') res.end();
      else fs.createReadStream(real).pipe(res);
    });
  });
  // A port already taken gives way to any free one.
  server.once('error', (e) => {
    if (e.code !== 'EADDRINUSE' || !port) throw e;
    console.error(`port ${port} is taken; any free port instead`);
    server.listen(0, '127.0.0.1');
  });
  server.on('listening', () => onListening(server, `http://127.0.0.1:${server.address().port}/`));
  server.listen(port, '127.0.0.1');
  return server;
}

module.exports = { serve };

if (require.main === module) {
  const [root, port] = process.argv.slice(2);
  if (!root) {
    console.error('usage: node serve.js FOLDER [PORT]');
    process.exit(2);
  }
  serve(root, Number(port) || 0, (server, url) => console.log(`Zorva Telik is served at ${url} (Ctrl+C ends it)`));
}
