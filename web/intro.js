// The page around the intro: loads the files, starts the intro, shows its still frame until a click,
// runs one turn per animation frame, hands the sound to Web Audio and ends it all on Escape.
//
// Query options: seed=N fixes the random seed; step=fixed runs one turn per animation frame on a
// clock of (turn - 1) * 1000 / 60 ms with 735 sound frames a turn, as the recorder does; hold=T,...
// pauses after those turns (zorvaTelik.resume() goes on); sound=S keeps the first S seconds of
// sound for zorvaTelik.soundBase64().
'use strict';

const TURN_MS = 1000 / 60;              // at most 60 turns a second, on any display
const TURN_EARLY_MS = 1;                // how early a 60 Hz display's callback may come and still count
const SOUND_RATE = 44100;               // frames a second
const SOUND_LEAD = SOUND_RATE / 10;     // frames handed over ahead of what is being played
const SOUND_MOST = SOUND_RATE / 4;      // frames handed over at most in one turn

// PC scan codes (set 1; keys sent with the E0 prefix as 0x80 + code) by KeyboardEvent.code.
const SCAN_CODES = {
  Escape: 0x01, Digit1: 0x02, Digit2: 0x03, Digit3: 0x04, Digit4: 0x05, Digit5: 0x06, Digit6: 0x07,
  Digit7: 0x08, Digit8: 0x09, Digit9: 0x0a, Digit0: 0x0b, Minus: 0x0c, Equal: 0x0d, Backspace: 0x0e,
  Tab: 0x0f, KeyQ: 0x10, KeyW: 0x11, KeyE: 0x12, KeyR: 0x13, KeyT: 0x14, KeyY: 0x15, KeyU: 0x16,
  KeyI: 0x17, KeyO: 0x18, KeyP: 0x19, BracketLeft: 0x1a, BracketRight: 0x1b, Enter: 0x1c,
  ControlLeft: 0x1d, KeyA: 0x1e, KeyS: 0x1f, KeyD: 0x20, KeyF: 0x21, KeyG: 0x22, KeyH: 0x23,
  KeyJ: 0x24, KeyK: 0x25, KeyL: 0x26, Semicolon: 0x27, Quote: 0x28, Backquote: 0x29,
  ShiftLeft: 0x2a, Backslash: 0x2b, KeyZ: 0x2c, KeyX: 0x2d, KeyC: 0x2e, KeyV: 0x2f, KeyB: 0x30,
  KeyN: 0x31, KeyM: 0x32, Comma: 0x33, Period: 0x34, Slash: 0x35, ShiftRight: 0x36,
  NumpadMultiply: 0x37, AltLeft: 0x38, Space: 0x39, CapsLock: 0x3a, F1: 0x3b, F2: 0x3c, F3: 0x3d,
  F4: 0x3e, F5: 0x3f, F6: 0x40, F7: 0x41, F8: 0x42, F9: 0x43, F10: 0x44, NumLock: 0x45,
  ScrollLock: 0x46, Numpad7: 0x47, Numpad8: 0x48, Numpad9: 0x49, NumpadSubtract: 0x4a,
  Numpad4: 0x4b, Numpad5: 0x4c, Numpad6: 0x4d, NumpadAdd: 0x4e, Numpad1: 0x4f, Numpad2: 0x50,
  Numpad3: 0x51, Numpad0: 0x52, NumpadDecimal: 0x53, IntlBackslash: 0x56, F11: 0x57, F12: 0x58,
  NumpadEqual: 0x59, F13: 0x64, F14: 0x65, F15: 0x66, F16: 0x67, F17: 0x68, F18: 0x69, F19: 0x6a,
  F20: 0x6b, F21: 0x6c, F22: 0x6d, F23: 0x6e, KanaMode: 0x70, IntlRo: 0x73, F24: 0x76,
  Convert: 0x79, NonConvert: 0x7b, IntlYen: 0x7d, NumpadComma: 0x7e,
  MediaTrackPrevious: 0x90, MediaTrackNext: 0x99, NumpadEnter: 0x9c, ControlRight: 0x9d,
  AudioVolumeMute: 0xa0, LaunchApp2: 0xa1, MediaPlayPause: 0xa2, MediaStop: 0xa4,
  AudioVolumeDown: 0xae, AudioVolumeUp: 0xb0, BrowserHome: 0xb2, NumpadDivide: 0xb5,
  PrintScreen: 0xb7, AltRight: 0xb8, Pause: 0xc5, Home: 0xc7, ArrowUp: 0xc8, PageUp: 0xc9,
  ArrowLeft: 0xcb, ArrowRight: 0xcd, End: 0xcf, ArrowDown: 0xd0, PageDown: 0xd1, Insert: 0xd2,
  Delete: 0xd3, MetaLeft: 0xdb, MetaRight: 0xdc, ContextMenu: 0xdd, Power: 0xde, Sleep: 0xdf,
  BrowserSearch: 0xe5, BrowserFavorites: 0xe6, BrowserRefresh: 0xe7, BrowserStop: 0xe8,
  BrowserForward: 0xe9, BrowserBack: 0xea, LaunchApp1: 0xeb, LaunchMail: 0xec, MediaSelect: 0xed,
};
// MouseEvent.button to the intro's numbers: 1 left, 2 right, 3 middle, 4 the first side button.
const BUTTONS = { 0: 1, 1: 3, 2: 2, 3: 4 };

const query = new URLSearchParams(location.search);
const fixedStep = query.get('step') === 'fixed';
const holds = new Set((query.get('hold') || '').split(',').filter(Boolean).map(Number));
const soundKept = Math.max(0, Number(query.get('sound')) || 0) * SOUND_RATE;
const seed = query.has('seed') ? Number(query.get('seed')) >>> 0
                               : crypto.getRandomValues(new Uint32Array(1))[0];

const stage = document.getElementById('stage');
const canvas = document.getElementById('screen');
const line = document.getElementById('line');
const messages = document.getElementById('messages');

// What the page is doing, and the hooks its tests use.
const intro = window.zorvaTelik = {
  state: 'loading',       // loading, still, running, held, ended, failed
  turn: 0,                // turns run so far
  firstFrameMs: null,     // performance.now() when the still frame was shown
  marks: { script: performance.now() },  // when the steps of loading ended, for the benchmark
  log: [],                // what the browser did to the page while it ran: [turn, what]
  messages: [],           // the intro's messages, "title: text"
  sound: [],              // kept sound, Int16Array chunks
  soundFrames: 0,         // frames kept
  audioState: () => (audio ? audio.state : 'none'),
  clock: () => clockNow(),
  motionReachesScene: () => motionReachesScene(),   // for tests
  resume() { if (intro.state === 'held') { intro.state = 'running'; requestAnimationFrame(frame); } },
  soundBase64() {
    const bytes = new Uint8Array(intro.soundFrames * 4);
    let at = 0;
    for (const c of intro.sound) { bytes.set(new Uint8Array(c.buffer, c.byteOffset, c.byteLength), at); at += c.byteLength; }
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(text);
  },
};

// The clock: milliseconds that run only while the intro runs, so that the wait at the still frame
// is no part of the scene's time. In the fixed-step mode it is the turn's own time.
let clockBase = 0;        // clock reading when it last stopped
let clockSince = null;    // performance.now() when it last started, null while stopped
function clockNow() {
  if (fixedStep) return intro.turn === 0 ? 0 : Math.floor(((intro.turn - 1) * 1000) / 60);
  return Math.floor(clockBase + (clockSince === null ? 0 : performance.now() - clockSince));
}
function clockRun(on) {
  if (on && clockSince === null) clockSince = performance.now();
  if (!on && clockSince !== null) { clockBase += performance.now() - clockSince; clockSince = null; }
}

// Web Audio: a worklet plays what each turn hands over. The mixer runs on the page's thread, fed
// from the frame callback: a worker sharing the mixer's memory needs a cross-origin isolated page,
// which a plain static host does not give.
let audio = null;         // the AudioContext, made at load and resumed by the click
let audioNode = null;     // the worklet that plays the frames
let soundOut = 0;         // frames handed over since the click
let soundPlayed = 0;      // frames the output has played since the click, as of soundAt
let soundAt = null;       // the output's clock (seconds) at the last reading, null: none yet
function audioPrepare() {
  try {
    audio = new AudioContext({ sampleRate: SOUND_RATE, latencyHint: 'interactive' });
    audio.audioWorklet.addModule('sound-worklet.js').then(() => {
      audioNode = new AudioWorkletNode(audio, 'intro-sound', { outputChannelCount: [2] });
      audioNode.connect(audio.destination);
    }, () => {
      audioNode = null;
      Module.ztMessage('Zorva Telik', 'the sound output could not be loaded: the intro plays silent');
    });
  } catch (e) {
    audio = null;   // no Web Audio: the intro runs silent, and says so
    Module.ztMessage('Zorva Telik', 'this browser gives the page no sound (Web Audio): the intro plays silent');
  }
}
function soundHandOver(samples) {
  if (intro.soundFrames < soundKept) {
    const keep = Math.min(samples.length / 2, soundKept - intro.soundFrames);
    intro.sound.push(samples.slice(0, keep * 2));
    intro.soundFrames += keep;
  }
  if (!audioNode) return;
  const f = new Float32Array(samples.length);
  for (let i = 0; i < samples.length; ++i) f[i] = samples[i] / 32768;
  audioNode.port.postMessage(f, [f.buffer]);
}
// The output's clock: Web Audio's while it runs, else the page's (a context the browser keeps
// suspended plays nothing, but the music must still keep time with the scene).
function soundClock() {
  return audio && audio.state === 'running' ? audio.currentTime : performance.now() / 1000;
}
function soundTurn() {
  let frames;
  if (fixedStep) {
    frames = 735;
  } else {
    const now = soundClock();
    if (soundAt !== null) soundPlayed += Math.max(0, Math.min(now - soundAt, 1)) * SOUND_RATE;
    soundAt = now;
    // Far behind after a stall (a hidden page has no frame callbacks): the music goes on from where
    // it was rather than racing to catch up.
    if (soundPlayed - soundOut > SOUND_MOST) soundPlayed = soundOut;
    frames = Math.min(SOUND_MOST, Math.max(0, Math.floor(soundPlayed) + SOUND_LEAD - soundOut));
  }
  soundOut += frames;
  Module._zt_web_sound(frames);
}

function note(what) { if (intro.log.length < 200) intro.log.push([intro.turn, what]); }

function say(text) { line.textContent = text; line.hidden = !text; }

// Fitting the canvas's pixels to its box, so that the frame is scaled once, by the layer.
function fitCanvas() {
  const ratio = window.devicePixelRatio || 1;
  const w = Math.max(1, Math.round(canvas.clientWidth * ratio));
  const h = Math.max(1, Math.round(canvas.clientHeight * ratio));
  if (canvas.width !== w || canvas.height !== h) {
    canvas.width = w;
    canvas.height = h;
    note(`canvas ${w}x${h}`);
    return true;
  }
  return false;
}

let nextDue = null;   // the animation-frame time at which the next turn is due, null: the first
function frame(now) {
  if (intro.state !== 'running') return;
  requestAnimationFrame(frame);
  if (!fixedStep) {
    // A display faster than 60 Hz calls back more often: a callback before the next turn is due
    // passes. Due times advance by a turn from the last, so that the average stays at 60 a second;
    // after a stall (more than a turn late) they count afresh from now.
    if (nextDue !== null && now < nextDue - TURN_EARLY_MS) return;
    nextDue = nextDue === null || now - nextDue > TURN_MS ? now + TURN_MS : nextDue + TURN_MS;
  }
  fitCanvas();
  intro.turn += 1;
  const escape = Module._zt_web_turn();
  soundTurn();
  if (escape) end();
  else if (holds.has(intro.turn)) intro.state = 'held';
}

function showStill() {
  fitCanvas();
  Module._zt_web_show_still();
  intro.firstFrameMs = performance.now();
  intro.state = 'still';
  stage.classList.remove('running');
  say('Click to start');
}

function start() {
  intro.state = 'running';
  stage.classList.add('running');
  say('');
  if (audio) audio.resume().catch(() => {});
  soundAt = null;
  // Full screen (the layer draws 4:3 with black bars) where the browser grants it, else the box.
  if (stage.requestFullscreen) {
    stage.requestFullscreen({ navigationUI: 'hide' }).then(() => {
      // Escape reaches the page rather than only leaving full screen, where the browser allows it.
      if (navigator.keyboard && navigator.keyboard.lock) navigator.keyboard.lock(['Escape']).catch(() => {});
    }, () => {});
  }
  settle();
  lockPointer();
  clockRun(true);
  nextDue = null;
  requestAnimationFrame(frame);
}

// While the browser grants the lock (and enters full screen) it may report a motion of its own, the
// jump to where the locked pointer rests, which the user never made: motion waits for the answer.
// Motion counts only while the pointer is locked, or where the lock was refused (then it arrives,
// relative, while the pointer is over the page). A browser may report that jump just before the
// lock takes hold, or just after it, or just after the click or after the page's box changes as
// full screen begins or ends (with no lock it measures the pointer from the window's old corner),
// and more than one of these: motion within SETTLE_MS of each counts as the browser's. A hand
// moving the mouse as it clicks loses a quarter of a second of motion at the start.
const SETTLE_MS = 250;
let settleUntil = -Infinity;   // performance.now() up to which motion is the browser's
function settle() { settleUntil = performance.now() + SETTLE_MS; }
const settling = () => performance.now() <= settleUntil;
let lockPending = false;
let lockRefused = !canvas.requestPointerLock;
function lockSettled() { lockPending = false; }
function lockFailed() { lockPending = false; lockRefused = true; }
function lockPointer() {
  if (!canvas.requestPointerLock) return;
  try {
    lockPending = true;
    const p = canvas.requestPointerLock();
    if (p && p.then) p.then(lockSettled, lockFailed);
    else setTimeout(lockSettled, 500);   // no promise: the events below, or this, end the wait
  } catch (e) {
    lockFailed();
  }
}
const motionCounts = () => !lockPending && (document.pointerLockElement === canvas || lockRefused);
const motionReachesScene = () => motionCounts() && !settling();

function end() {
  Module._zt_web_end();
  clockRun(false);
  intro.state = 'ended';
  stage.classList.remove('running');
  if (audio) audio.suspend().catch(() => {});
  if (document.pointerLockElement) document.exitPointerLock();
  if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
  say('The intro has ended. Click to load it again.');
}

function fail(text) {
  intro.state = 'failed';
  say(text);
}

// The module's hooks for the layer (src/platform/web).
var Module = {
  canvas,
  ztClock: clockNow,
  ztSeed: () => seed,
  ztSound: soundHandOver,
  ztMessage(title, text) {
    const p = document.createElement('p');
    p.textContent = `${title}: ${text}`;
    messages.appendChild(p);
    intro.messages.push(`${title}: ${text}`);
  },
  ztReleasePointer() { if (document.pointerLockElement) document.exitPointerLock(); },
  print: (t) => console.log(t),
  printErr: (t) => console.warn(t),
  onAbort: () => fail('The intro stopped on an internal error.'),
  // The pictures and the module into the file system, then start-up, the first turn, the still frame.
  async onRuntimeInitialized() {
    intro.marks.runtime = performance.now();
    const files = await filesLoaded;
    intro.marks.files = performance.now();
    Module.FS.mkdir('/fonts');
    for (const [name, data] of files) Module.FS.writeFile('/' + name, data);
    if (!Module._zt_web_start()) {
      Module._zt_web_end();
      // The intro's own message says what failed; the line says why, where the page can tell.
      const webgl = document.createElement('canvas').getContext('webgl');
      fail(webgl ? 'The intro cannot run here.'
                 : 'The intro cannot run here: this browser gives the page no WebGL to draw with.');
      return;
    }
    intro.turn = 1;
    clockRun(false);
    if (Module._zt_web_turn()) { end(); return; }
    soundTurnBeforeClick = true;
    intro.marks.started = performance.now();
    showStill();
  },
};
let soundTurnBeforeClick = false;   // turn 1 ran at load; its sound is handed over at the click

// The pictures and the module, fetched while the program itself loads. A file the server does not
// have stays missing, as on a disk without it.
let filesLoaded = null;
async function loadFiles() {
  const list = await fetch('files.txt').then((r) => (r.ok ? r.text() : ''), () => '');
  const files = await Promise.all(list.split('\n').filter(Boolean).map(async (name) => {
    const r = await fetch(name).catch(() => null);
    return r && r.ok ? [name, new Uint8Array(await r.arrayBuffer())] : null;
  }));
  return files.filter(Boolean);
}

// ---------------------------------------------------------------------------------------------
// Events
// ---------------------------------------------------------------------------------------------

stage.addEventListener('click', () => {
  if (intro.state === 'still') {
    start();
    if (soundTurnBeforeClick) { soundTurnBeforeClick = false; soundTurn(); }
  } else if (intro.state === 'ended') {
    location.reload();
  } else if (intro.state === 'running' && !document.pointerLockElement) {
    lockPointer();   // back after the pointer was released (another window, say)
  }
});
function keyEvent(e, down) {
  if (!taking()) return;
  const code = SCAN_CODES[e.code];
  if (code) Module._zt_web_key(code, down ? 1 : 0);
  e.preventDefault();
}
window.addEventListener('keydown', (e) => keyEvent(e, true));
window.addEventListener('keyup', (e) => keyEvent(e, false));
// Input counts while the intro runs (or is held by a test between two turns).
const taking = () => intro.state === 'running' || intro.state === 'held';
canvas.addEventListener('mousemove', (e) => {
  if (!e.movementX && !e.movementY) return;
  const counts = motionReachesScene();
  note(`motion ${e.movementX} ${e.movementY}${counts ? '' : ' (not counted)'}`);
  if (taking() && counts) Module._zt_web_motion(e.movementX | 0, e.movementY | 0);
});
canvas.addEventListener('mousedown', (e) => {
  if (!taking()) return;
  const b = BUTTONS[e.button];
  if (b) Module._zt_web_button(b, 1);
  e.preventDefault();   // no scrolling by the middle button
});
window.addEventListener('mouseup', (e) => {
  const b = BUTTONS[e.button];
  if (b && taking()) Module._zt_web_button(b, 0);
});
canvas.addEventListener('contextmenu', (e) => e.preventDefault());
canvas.addEventListener('wheel', (e) => {
  if (!taking()) return;
  // Notches away from the user are positive. A notch is 100 pixels in Chromium, 3 lines elsewhere.
  const per = e.deltaMode === 0 ? 100 : e.deltaMode === 1 ? 3 : 1;
  Module._zt_web_wheel(-e.deltaY / per);
  e.preventDefault();
}, { passive: false });
// Out of view: the display is inactive, as the desktop loses the foreground. The browser then runs
// no animation frames, so no turns and no music: the clock stops too, and the whole intro goes on
// from where it was when it is back in view. The fixed-step mode keeps the display active, as the
// recorder does.
document.addEventListener('visibilitychange', () => {
  note(document.hidden ? 'hidden' : 'visible');
  if (!taking() || fixedStep) return;
  clockRun(!document.hidden);
  Module._zt_web_focus(document.hidden ? 0 : 1);
});
// Leaving full screen or the pointer lock with the page still in front is the browser's own use of
// Escape, which then never reaches the page: the intro ends as on Escape.
function leftByEscape() {
  if (intro.state === 'running' && document.hasFocus() && !document.hidden) end();
}
let wasFullscreen = false;
document.addEventListener('fullscreenchange', () => {
  note(document.fullscreenElement ? 'full screen' : 'left full screen');
  settle();
  if (document.fullscreenElement) wasFullscreen = true;
  else if (wasFullscreen) { wasFullscreen = false; leftByEscape(); }
});
let wasLocked = false;
document.addEventListener('pointerlockerror', lockFailed);
document.addEventListener('pointerlockchange', () => {
  lockSettled();
  note(document.pointerLockElement ? 'pointer locked' : 'pointer released');
  if (document.pointerLockElement) { settle(); wasLocked = true; }
  else if (wasLocked) { wasLocked = false; if (!document.fullscreenElement) leftByEscape(); }
});
// The browser may take the WebGL context away (a driver reset, too many contexts): the layer then
// ends the intro with its message, as the desktop does for a display it cannot restore.
canvas.addEventListener('webglcontextlost', (e) => {
  e.preventDefault();
  if (intro.state !== 'loading') Module._zt_web_context_lost();
});
window.addEventListener('resize', () => { if (intro.state === 'still' && fitCanvas()) Module._zt_web_show_still(); });

if (typeof WebAssembly !== 'object') {
  fail('This browser cannot run the intro: it has no WebAssembly.');
} else {
  audioPrepare();
  filesLoaded = loadFiles();
  const core = document.createElement('script');
  core.src = 'zorva-telik.js';
  core.onerror = () => fail('The intro could not be loaded.');
  document.body.appendChild(core);
}
