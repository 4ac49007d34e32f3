// First frame of the browser build in headless Chromium: the time from the start of the page's
// navigation to the still frame on the canvas, over page loads in one running browser with its
// cache off, and the whole download, gzip-compressed as a web server would send it.
// Usage: node bench/web/first_frame.js [SITE] [RUNS]   (SITE defaults to build-web/site)
// Emulate two cores with taskset -c A,B.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const { Browser } = require('../../tests/web/browser.js');
const { serve } = require('../../tools/web/serve.js');

const site = process.argv[2] || 'build-web/site';
const runs = Number(process.argv[3]) || 15;

function downloadBytes() {
  let raw = 0, packed = 0;
  const walk = (dir) => {
    for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
      const p = path.join(dir, e.name);
      if (e.isDirectory()) walk(p);
      else {
        const data = fs.readFileSync(p);
        raw += data.length;
        packed += zlib.gzipSync(data, { level: 9 }).length;
      }
    }
  };
  walk(site);
  return { raw, packed };
}

(async () => {
  let server;
  const url = await new Promise((r) => { server = serve(site, 0, (s, u) => r(u)); });
  const times = [];
  const b = await Browser.launch();
  try {
    await b.send('Network.enable');
    await b.send('Network.setCacheDisabled', { cacheDisabled: true });
    for (let i = 0; i < runs; ++i) {
      await b.navigate('about:blank');
      await b.waitFor("location.href === 'about:blank'");
      await b.navigate(url + '?seed=1');
      times.push(await b.waitFor("window.zorvaTelik && zorvaTelik.firstFrameMs"));
      if (process.env.MARKS) console.log(JSON.stringify(await b.evaluate('zorvaTelik.marks')), times[i]);
    }
  } finally {
    await b.close();
  }
  server.close();
  times.sort((a, b) => a - b);
  const { raw, packed } = downloadBytes();
  const cores = os.availableParallelism();
  console.log(`first frame after navigation start: median ${times[runs >> 1].toFixed(0)} ms, ` +
    `best ${times[0].toFixed(0)} ms, worst ${times[runs - 1].toFixed(0)} ms over ${runs} loads ` +
    `(target under 1000 ms; ${cores} cores)`);
  console.log(`download: ${(raw / 1024).toFixed(0)} KiB, ${(packed / 1024).toFixed(0)} KiB gzip-compressed ` +
    `(target under 1536 KiB)`);
})();
