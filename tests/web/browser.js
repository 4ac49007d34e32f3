// Headless Chromium driven over its DevTools protocol on a pipe: no driver, no download, the
// browser found on PATH (or in CHROMIUM). One page, sized 800 x 600 at one device pixel a pixel.
'use strict';
const { spawn, execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`]).toString().trim();
    } catch (e) { /* next */ }
  }
  throw new Error('no chromium on PATH (tools/deps.sh test installs it)');
}

class Browser {
  static async launch() {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'zt-chromium-'));
    const args = [
      '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--enable-unsafe-swiftshader', '--use-angle=swiftshader', '--autoplay-policy=user-gesture-required',
      '--remote-debugging-pipe', `--user-data-dir=${profile}`, '--window-size=800,600',
    ];
    // The sandbox cannot start as root; users' runs keep it.
    if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
    const child = spawn(findChromium(), args, { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'], detached: true });
    const b = new Browser(child, profile);
    const { targetId } = await b.send('Target.createTarget', { url: 'about:blank' });
    const { sessionId } = await b.send('Target.attachToTarget', { targetId, flatten: true });
    b.session = sessionId;
    await b.send('Page.enable');
    await b.send('Runtime.enable');
    await b.send('Emulation.setDeviceMetricsOverride',
      { width: 800, height: 600, deviceScaleFactor: 1, mobile: false });
    return b;
  }

  constructor(child, profile) {
    this.child = child;
    this.profile = profile;
    this.nextId = 1;
    this.waiting = new Map();
    this.console = [];
    this.session = undefined;
    this.stderr = '';
    child.stderr.on('data', (d) => { this.stderr = (this.stderr + d).slice(-4000); });
    let pending = '';
    child.stdio[4].on('data', (d) => {
      pending += d;
      let end;
      while ((end = pending.indexOf('\0')) >= 0) {
        const msg = JSON.parse(pending.slice(0, end));
        pending = pending.slice(end + 1);
        this.receive(msg);
      }
    });
    child.on('exit', () => {
      for (const { reject } of this.waiting.values()) reject(new Error(`chromium ended: ${this.stderr}`));
      this.waiting.clear();
    });
  }

  receive(msg) {
    if (msg.id && this.waiting.has(msg.id)) {
      const { resolve, reject } = this.waiting.get(msg.id);
      this.waiting.delete(msg.id);
      if (msg.error) reject(new Error(`${msg.error.message} (${msg.error.code})`));
      else resolve(msg.result);
    } else if (msg.method === 'Runtime.consoleAPICalled') {
      this.console.push(msg.params.args.map((a) => a.value).join(' '));
    } else if (msg.method === 'Runtime.exceptionThrown') {
      this.console.push(`exception: ${msg.params.exceptionDetails.text} ${
        msg.params.exceptionDetails.exception ? msg.params.exceptionDetails.exception.description : ''}`);
    }
  }

  send(method, params = {}) {
    const id = this.nextId++;
    const msg = { id, method, params };
    if (this.session && !method.startsWith('Target.')) msg.sessionId = this.session;
    return new Promise((resolve, reject) => {
      this.waiting.set(id, { resolve, reject });
      this.child.stdio[3].write(JSON.stringify(msg) + '\0');
    });
  }

  async evaluate(expression) {
    const r = await this.send('Runtime.evaluate', { expression, returnByValue: true, awaitPromise: true });
    if (r.exceptionDetails) throw new Error(`${expression}: ${r.exceptionDetails.text}`);
    return r.result.value;
  }

  // Runs source in every page the tab loads from now on, before the page's own scripts.
  async addInitScript(source) { await this.send('Page.addScriptToEvaluateOnNewDocument', { source }); }

  async navigate(url) { await this.send('Page.navigate', { url }); }

  // Polls expression until it is truthy; fails after ms with what the page said. Software GL on two
  // busy cores draws the intro at a few frames a second: the default leaves room for that.
  async waitFor(expression, ms = 60000) {
    const until = Date.now() + ms;
    for (;;) {
      const v = await this.evaluate(expression).catch(() => undefined);
      if (v) return v;
      if (Date.now() > until) {
        const state = await this.evaluate('JSON.stringify(window.zorvaTelik && {state: zorvaTelik.state, turn: zorvaTelik.turn, messages: zorvaTelik.messages})').catch(() => '?');
        throw new Error(`timed out waiting for ${expression}; page ${state}; console ${this.console.join(' | ')}`);
      }
      await new Promise((r) => setTimeout(r, 20));
    }
  }

  async click(x = 400, y = 300) {
    for (const type of ['mousePressed', 'mouseReleased'])
      await this.send('Input.dispatchMouseEvent', { type, x, y, button: 'left', clickCount: 1 });
  }

  async key(code, key, keyCode, type) {
    await this.send('Input.dispatchKeyEvent', { type, code, key, windowsVirtualKeyCode: keyCode });
  }

  async screenshot(file) {
    const { data } = await this.send('Page.captureScreenshot',
      { format: 'png', clip: { x: 0, y: 0, width: 800, height: 600, scale: 1 } });
    fs.writeFileSync(file, Buffer.from(data, 'base64'));
  }

  // Closes the browser and waits for it and its helper processes (one process group) to end.
  async close() {
    const gone = new Promise((r) => {
      if (this.child.exitCode !== null || this.child.signalCode !== null) r();
      else this.child.once('exit', r);
    });
    this.send('Browser.close').catch(() => {});
    const timer = setTimeout(() => this.killGroup(), 5000);
    await gone;
    clearTimeout(timer);
    this.killGroup();
    fs.rmSync(this.profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }

  killGroup() {
    try {
      process.kill(-this.child.pid, 'SIGKILL');
    } catch (e) { /* every process of the group has ended */ }
  }
}

module.exports = { Browser };
