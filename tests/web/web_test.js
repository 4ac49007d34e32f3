// The browser build in headless Chromium, against the desktop recorder's run of the same seed.
// Usage: node web_test.js CASE SITE RECORDER   (run from the repository root, which holds fonts/)
// Cases: frames, mouse, wide_box, sound, escape, escape_tap, hidden, pacing, missing_files,
// no_webgl. Exit status 0 when the case holds.
'use strict';
const assert = require('assert');
const { execFileSync, spawnSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { Browser } = require('./browser.js');
const { serve } = require('../../tools/web/serve.js');

const [caseName, site, recorder] = process.argv.slice(2);
fs.mkdirSync(os.tmpdir(), { recursive: true });
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'zt-web-test-'));

// The recorder's frames and sound for a seed: frame-N.png is what turn N shows.
function record(seed, frames, extra = []) {
  const dir = path.join(work, `rec-${seed}`);
  fs.mkdirSync(dir, { recursive: true });
  execFileSync(recorder, ['--seed', String(seed), '--frames', String(frames), ...extra], { stdio: 'inherit' });
  return dir;
}

// Pixels whose colour distance exceeds fuzz percent (ImageMagick's compare prints the count).
function pixelsBeyond(a, b, fuzz) {
  const r = spawnSync('compare', ['-metric', 'AE', '-fuzz', `${fuzz}%`, a, b, 'null:']);
  const count = Number(r.stderr.toString());
  if (r.status > 1 || Number.isNaN(count)) throw new Error(`compare ${a} ${b}: ${r.stderr}`);
  return count;
}

async function withPage(root, query, body, initScript) {
  let server;
  const url = await new Promise((resolve) => { server = serve(root, 0, (s, u) => resolve(u)); });
  const b = await Browser.launch();
  try {
    if (initScript) await b.addInitScript(initScript);
    await b.navigate(url + query);
    await b.waitFor("window.zorvaTelik && ['still', 'failed'].includes(zorvaTelik.state)");
    await body(b);
  } finally {
    await b.close();
    server.close();
  }
}

const cases = {
  // Shown frames at chosen turns and seeds equal the desktop's, within the sampling and blending
  // rounding of another rasteriser: no pixel farther than 3% in colour, at most 0.1% beyond 1%.
  async frames() {
    const table = [{ seed: 1, turns: [2, 90, 240] }, { seed: 7, turns: [150] }];
    for (const { seed, turns } of table) {
      const last = Math.max(...turns);
      const dir = path.join(work, `rec-${seed}`);
      record(seed, last, ['--png', dir]);
      await withPage(site, `?seed=${seed}&step=fixed&hold=${turns.join(',')}`, async (b) => {
        await b.click();
        for (const turn of turns) {
          await b.waitFor(`zorvaTelik.state === 'held' && zorvaTelik.turn === ${turn}`);
          const shot = path.join(work, `web-${seed}-${turn}.png`);
          await b.screenshot(shot);
          const reference = path.join(dir, `frame-${String(turn).padStart(5, '0')}.png`);
          const far = pixelsBeyond(shot, reference, 3);
          const near = pixelsBeyond(shot, reference, 1);
          assert(far === 0 && near <= 480, `seed ${seed} turn ${turn}: ${far} pixels beyond 3%, ${near} beyond 1% ` +
            `(${shot} against ${reference}); the page's log: ${await b.evaluate('JSON.stringify(zorvaTelik.log)')}`);
          await b.evaluate('zorvaTelik.resume()');
        }
      });
    }
  },

  // Mouse input reaches the scene as the desktop's does: the same motion, wheel notches and middle
  // button (given to the page's handlers between two turns) give the recorder's frames for the
  // same input script. The browser's own jumps, which the user never made, do not count: as a
  // browser grants the pointer lock, just before it and again just after it; as it refuses the
  // lock, twice just after the click (measured from where the page's window was before full
  // screen).
  async mouse() {
    const script = path.join(work, 'input.txt');
    fs.writeFileSync(script, '31 motion 120 -40\n31 wheel 2\n41 button 3 down\n');
    const dir = path.join(work, 'rec-mouse');
    record(1, 45, ['--png', dir, '--input', script]);
    const page = `const c = document.getElementById('screen');
      const send = (e) => c.dispatchEvent(e);`;
    const between = {
      30: `${page} send(new MouseEvent('mousemove', { movementX: 120, movementY: -40, bubbles: true }));
           send(new WheelEvent('wheel', { deltaY: -200, deltaMode: 0, bubbles: true, cancelable: true }));`,
      40: `${page} send(new MouseEvent('mousedown', { button: 1, bubbles: true, cancelable: true }));`,
    };
    const shots = [32, 40, 45];
    const jump = `const jump = () => canvas.dispatchEvent(
      new MouseEvent('mousemove', { movementX: -410, movementY: -397, bubbles: true }));`;
    const locks = {
      granted: `HTMLCanvasElement.prototype.requestPointerLock = function () {
        const canvas = this;
        ${jump}
        jump();
        return new Promise((resolve) => setTimeout(() => {
          Object.defineProperty(document, 'pointerLockElement', { get: () => canvas, configurable: true });
          document.dispatchEvent(new Event('pointerlockchange'));
          resolve();
          setTimeout(jump, 20);
        }, 50));
      };`,
      refused: `HTMLCanvasElement.prototype.requestPointerLock = function () {
        const canvas = this;
        ${jump}
        setTimeout(jump, 5);
        setTimeout(jump, 40);
        return Promise.reject(new DOMException('refused here', 'NotSupportedError'));
      };`,
    };
    for (const [lock, fake] of Object.entries(locks)) {
      await withPage(site, `?seed=1&step=fixed&hold=30,${shots.join(',')}`, async (b) => {
        await b.click();
        for (const turn of [30, ...shots]) {
          await b.waitFor(`zorvaTelik.state === 'held' && zorvaTelik.turn === ${turn}`);
          if (shots.includes(turn)) {
            const shot = path.join(work, `mouse-${lock}-${turn}.png`);
            await b.screenshot(shot);
            const reference = path.join(dir, `frame-${String(turn).padStart(5, '0')}.png`);
            const far = pixelsBeyond(shot, reference, 3);
            assert.strictEqual(far, 0, `lock ${lock}, turn ${turn}: ${far} pixels beyond 3% (${shot} against ` +
              `${reference}); the page's log: ${await b.evaluate('JSON.stringify(zorvaTelik.log)')}`);
          }
          if (between[turn]) {
            await b.waitFor('zorvaTelik.motionReachesScene()');
            await b.evaluate(`{ ${between[turn]} }`);
          }
          await b.evaluate('zorvaTelik.resume()');
        }
      }, fake);
    }
  },

  // Boxes of other shapes: the frame fills the largest centred 4:3 rectangle with black bars
  // around it, pixel for pixel where the scale is 1, and enlarged by whole factors with no
  // filtering (each pixel a sharp square) as far as they go.
  async wide_box() {
    const reference = path.join(record(1, 2, ['--png', path.join(work, 'rec-1')]), 'frame-00002.png');
    const table = [
      { width: 1000, height: 600, frame: [100, 0, 800, 600], bars: [[0, 0, 100, 600], [900, 0, 100, 600]] },
      { width: 1600, height: 1300, frame: [0, 50, 1600, 1200], bars: [[0, 0, 1600, 50], [0, 1250, 1600, 50]] },
    ];
    for (const { width, height, frame, bars } of table) {
      const box = `${width}x${height}`;
      await withPage(site, '?seed=1&step=fixed&hold=2', async (b) => {
        await b.send('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: 1, mobile: false });
        await b.click(width / 2, height / 2);
        await b.waitFor("zorvaTelik.state === 'held'");
        const { data } = await b.send('Page.captureScreenshot', { format: 'png' });
        const shot = path.join(work, `box-${box}.png`);
        fs.writeFileSync(shot, Buffer.from(data, 'base64'));
        const crop = ([x, y, w, h], file) => {
          execFileSync('convert', [shot, '-crop', `${w}x${h}+${x}+${y}`, '+repage', file]);
          return file;
        };
        for (const bar of bars) {
          const max = execFileSync('convert', [crop(bar, path.join(work, 'bar.png')), '-format', '%[fx:maxima]', 'info:']);
          assert.strictEqual(Number(max.toString()), 0, `${box}: the bar at ${bar} is not black`);
        }
        const factor = frame[2] / 800;
        const enlarged = path.join(work, `reference-${factor}.png`);
        execFileSync('convert', [reference, '-sample', `${factor * 100}%`, enlarged]);
        const far = pixelsBeyond(crop(frame, path.join(work, 'frame.png')), enlarged, 3);
        assert.strictEqual(far, 0, `${box}: ${far} pixels of the centred frame beyond 3% (${shot})`);
      });
    }
  },

  // The sound handed to Web Audio is the recorder's, sample for sample, over the first 3 seconds.
  async sound() {
    const seconds = 3;
    const wav = path.join(work, 'sound.wav');
    record(1, seconds * 60, ['--wav', wav]);
    await withPage(site, `?seed=1&step=fixed&sound=${seconds}`, async (b) => {
      await b.click();
      await b.waitFor(`zorvaTelik.soundFrames >= ${seconds * 44100}`);
      const pcm = Buffer.from(await b.evaluate('zorvaTelik.soundBase64()'), 'base64');
      const expected = fs.readFileSync(wav).subarray(44, 44 + seconds * 44100 * 4);
      assert.strictEqual(pcm.length, expected.length);
      const at = pcm.findIndex((v, i) => v !== expected[i]);
      assert.strictEqual(at, -1, `the sound differs from the recorder's from byte ${at}`);
      assert(pcm.some((v) => v !== 0), 'the sound is silent');
    });
  },

  // Escape ends the intro in its normal, timed mode: no more turns, the sound stopped, the line to
  // load it again shown. Until then the sound kept time: about as many frames handed over as the
  // intro's clock ran, plus the output's lead, not more.
  async escape() {
    await withPage(site, '?sound=60', async (b) => {
      await b.click();
      await b.waitFor("zorvaTelik.state === 'running' && zorvaTelik.turn > 60");
      const [frames, ms] = await b.evaluate('[zorvaTelik.soundFrames, zorvaTelik.clock()]');
      const expected = (ms / 1000) * 44100;
      assert(frames > expected * 0.5 && frames < expected * 1.5 + 4410 * 2,
        `${frames} sound frames handed over in ${ms} ms`);
      await b.key('Escape', 'Escape', 27, 'keyDown');
      await b.waitFor("zorvaTelik.state === 'ended'", 15000);
      await b.key('Escape', 'Escape', 27, 'keyUp');
      const turn = await b.evaluate('zorvaTelik.turn');
      await new Promise((r) => setTimeout(r, 300));
      assert.strictEqual(await b.evaluate('zorvaTelik.turn'), turn, 'turns went on after Escape');
      assert.notStrictEqual(await b.evaluate('zorvaTelik.audioState()'), 'running');
      assert.match(await b.evaluate("document.getElementById('line').textContent"), /load it again/);
    });
  },

  // A tap that goes down and up between two turns still counts at the next one: Escape tapped
  // while the intro is held ends it on the very next turn.
  async escape_tap() {
    await withPage(site, '?seed=1&step=fixed&hold=30', async (b) => {
      await b.click();
      await b.waitFor("zorvaTelik.state === 'held' && zorvaTelik.turn === 30");
      await b.key('Escape', 'Escape', 27, 'keyDown');
      await b.key('Escape', 'Escape', 27, 'keyUp');
      await b.evaluate('zorvaTelik.resume()');
      await b.waitFor("zorvaTelik.state === 'ended'", 15000);
      assert.strictEqual(await b.evaluate('zorvaTelik.turn'), 31, 'the tap was not seen at the next turn');
    });
  },

  // A page out of view runs no turns and no music: the clock stands still until it is back, then
  // goes on from where it stood.
  async hidden() {
    const visibility = (hidden) => `Object.defineProperty(document, 'hidden', { value: ${hidden}, configurable: true });
      document.dispatchEvent(new Event('visibilitychange'));`;
    const pause = () => new Promise((r) => setTimeout(r, 300));
    await withPage(site, '?seed=1', async (b) => {
      await b.click();
      await b.waitFor("zorvaTelik.state === 'running' && zorvaTelik.turn > 10");
      await b.evaluate(visibility(true));
      const hidden = await b.evaluate('zorvaTelik.clock()');
      await pause();
      assert.strictEqual(await b.evaluate('zorvaTelik.clock()'), hidden, 'the clock ran while the page was hidden');
      await b.evaluate(visibility(false));
      await pause();
      const shown = await b.evaluate('zorvaTelik.clock()');
      assert(shown > hidden + 100 && shown < hidden + 1000, `the clock went from ${hidden} to ${shown} ms in 300 ms in view`);
    });
  },

  // At most 60 turns a second on any display: a second of animation frames at each rate, with the
  // browser's frame callbacks replaced by ones the test times, gives exactly so many turns.
  async pacing() {
    const fakeFrames = `window.ztFrames = [];
      window.requestAnimationFrame = (cb) => window.ztFrames.push(cb);
      window.ztTime = 0;
      window.ztTick = (count, step) => {
        window.ztTime = Math.max(window.ztTime, performance.now());
        for (let i = 0; i < count; ++i) {
          window.ztTime += step;
          const due = window.ztFrames;
          window.ztFrames = [];
          for (const cb of due) cb(window.ztTime);
        }
      };`;
    const table = [[50, 50], [60, 60], [75, 60], [144, 60], [240, 60]];
    await withPage(site, '?seed=1', async (b) => {
      await b.click();
      let before = await b.evaluate('zorvaTelik.turn');
      for (const [hz, turns] of table) {
        await b.evaluate(`ztTick(${hz}, ${1000 / hz})`);
        const after = await b.evaluate('zorvaTelik.turn');
        assert(Math.abs(after - before - turns) <= 1, `${hz} Hz: ${after - before} turns in 1 s, not ${turns}`);
        before = after;
        await b.evaluate('ztTick(1, 1000)');  // a stall between the rates: the next one counts afresh
        before += 1;
      }
    }, fakeFrames);
  },

  // A site without the module says so in the page, as the desktop's box does, and runs silent; one
  // without a picture runs without it. Neither stops the page.
  async missing_files() {
    const table = [['fonts/selivorna-tumkari.xm', ['lan!: müzik nerde?!\n\nLooked for fonts/selivorna-tumkari.xm in:\n']],
      ['fonts/dag.tif', []]];
    for (const [gone, messages] of table) {
      const copy = path.join(work, 'site-' + path.basename(gone));
      fs.cpSync(site, copy, { recursive: true });
      fs.rmSync(path.join(copy, gone));
      await withPage(copy, '?seed=1&step=fixed&hold=30', async (b) => {
        assert.strictEqual(await b.evaluate('zorvaTelik.state'), 'still', `without ${gone}`);
        // The folder looked in is the page's own address.
        const folder = await b.evaluate("new URL('.', location.href).href");
        assert.deepStrictEqual(await b.evaluate('zorvaTelik.messages'), messages.map((m) => m + folder), `without ${gone}`);
        await b.click();
        await b.waitFor("zorvaTelik.state === 'held'");
      });
    }
  },

  // A browser without WebGL: the intro's message, and the reason on the page's line.
  async no_webgl() {
    await withPage(site, '?seed=1', async (b) => {
      assert.strictEqual(await b.evaluate('zorvaTelik.state'), 'failed');
      assert.strictEqual((await b.evaluate('zorvaTelik.messages')).length, 1);
      assert.match(await b.evaluate("document.getElementById('line').textContent"), /no WebGL/);
    }, 'HTMLCanvasElement.prototype.getContext = () => null;');
  },
};

(async () => {
  if (!cases[caseName]) throw new Error(`unknown case ${caseName}; cases: ${Object.keys(cases).join(', ')}`);
  try {
    await cases[caseName]();
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
})().then(() => process.exit(0), (e) => {
  console.error(e.message);
  process.exit(1);
});
