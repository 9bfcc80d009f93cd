// The page around the game: the terminal view, the keys, the typed lines,
// the save kept in this browser, and the end of a game.
import { Terminal } from './xterm/xterm.mjs';
import createYanqing from './yanqing.js';

const cols = 80;
const rows = 30;
const saveKey = 'yanqing:file/userdata.txt';
const savePath = '/game/file/userdata.txt';

// The console's own sixteen colours (those of a Windows console), in the
// terminal's order: black, red, green, yellow, blue, magenta, cyan, white.
const theme = {
  background: '#0c0c0c', foreground: '#cccccc', cursor: '#cccccc',
  black: '#0c0c0c', red: '#c50f1f', green: '#13a10e', yellow: '#c19c00',
  blue: '#0037da', magenta: '#881798', cyan: '#3a96dd', white: '#cccccc',
  brightBlack: '#767676', brightRed: '#e74856', brightGreen: '#16c60c', brightYellow: '#f9f1a5',
  brightBlue: '#3b78ff', brightMagenta: '#b4009e', brightCyan: '#61d6d6', brightWhite: '#f2f2f2',
};

// A GBK console gives every double-byte character two columns, "·" and "…"
// included; the terminal must count them the same, or lines shift.
const gbkWidths = {
  version: 'gbk-console',
  wcwidth: (cp) => (cp < 0x20 ? 0 : cp < 0x80 ? 1 : 2),
  charProperties(cp) {
    return this.wcwidth(cp) << 1; // no joining: one code point, one cell run
  },
};

// The virtual-key code the game polls for a physical key (KeyboardEvent.code),
// or null for keys the game never sees (Shift, Alt and the like, which must
// not end a key wait either).
function virtualKey(code) {
  let m = /^Key([A-Z])$/.exec(code);
  if (m) return m[1].charCodeAt(0);
  if ((m = /^Digit([0-9])$/.exec(code))) return 48 + Number(m[1]);
  if ((m = /^Numpad([0-9])$/.exec(code))) return 96 + Number(m[1]); // keypad digits are other keys
  switch (code) {
    case 'ControlLeft': case 'ControlRight': return 17;
    case 'Backspace': return 8;
    case 'Tab': return 9;
    case 'Enter': case 'NumpadEnter': return 13;
    case 'Escape': return 27;
    case 'Space': return 32;
    case 'ArrowLeft': return 37;
    case 'ArrowUp': return 38;
    case 'ArrowRight': return 39;
    case 'ArrowDown': return 40;
    case 'ShiftLeft': case 'ShiftRight': case 'AltLeft': case 'AltRight':
    case 'MetaLeft': case 'MetaRight': case 'CapsLock': case 'NumLock': case 'ScrollLock':
    case 'Fn': case 'ContextMenu': case '': case 'Unidentified':
      return null;
    default: return 255; // ends a key wait; no screen polls it
  }
}

// Keys whose browser meaning (find, scrolling, the address bar) would get
// in the game's way. Ctrl+W, Ctrl+T and Ctrl+N stay the browser's.
function gameOwns(e) {
  if (e.altKey || e.metaKey) return false;
  if (e.ctrlKey) return /^(Key[A-Z]|Digit[0-9])$/.test(e.code) && !/^Key[WTN]$/.test(e.code);
  return /^(Key[A-Z]|Digit[0-9]|Numpad[0-9]|Space|Enter|NumpadEnter|Backspace|Escape|Arrow\w+)$/
    .test(e.code);
}

const packType = { press: 1, repeat: 2, release: 3 };
const focusLostBit = 1 << 11;

// The console's side seen from the game (see src/console/web_backend.cpp):
// writes, a queue of key events, and the promises the game awaits.
class Console {
  constructor(term, keyTarget) {
    this.term = term;
    this.keyTarget = keyTarget;
    this.reset();
    term.onData((data) => this.typed(data));
  }

  reset(transcript = false) {
    // A replay compared as text: the game writes a plain transcript, kept
    // here whole, and shown with the line ends a terminal wants.
    this.transcript = transcript;
    this.transcriptText = '';
    this.errors = [];
    this.keys = [];
    this.lastKeyTime = 0;
    this.lastKeyCode = '';
    this.wake = null;
    this.line = null; // the line being typed: {text, done}
    this.typeahead = '';
    this.lastLine = '';
    this.running = false;
  }

  write(text) {
    if (!this.transcript) {
      this.term.write(text);
      return;
    }
    this.transcriptText += text;
    this.term.write(text.replace(/\n/g, '\r\n'));
  }

  // A line is being typed (the terminal's own input has the keys); else key
  // mode, where a focused element that takes no text has them.
  inLineMode() {
    return this.line !== null;
  }

  queue(packed, at, code = '') {
    this.keys.push({ packed, at, code });
    if (this.wake) this.wake();
  }

  takeKey() {
    const k = this.keys.shift();
    if (!k) return -1;
    this.lastKeyTime = k.at;
    this.lastKeyCode = k.code;
    return k.packed;
  }

  // The KeyboardEvent.code of the key takeKey gave last: the game names
  // its keys from it.
  keyCode() {
    return this.lastKeyCode;
  }

  keyTime() {
    return this.lastKeyTime;
  }

  nextKey(deadlineMs) {
    if (this.keys.length > 0) return Promise.resolve();
    return new Promise((resolve) => {
      let timer = null;
      const done = () => {
        if (timer !== null) clearTimeout(timer);
        this.wake = null;
        resolve();
      };
      if (deadlineMs >= 0) timer = setTimeout(done, Math.max(0, Math.ceil(deadlineMs - performance.now())));
      this.wake = done;
    });
  }

  keyEvent(e, type) {
    const vk = virtualKey(e.code);
    if (vk === null) return;
    let packed = vk | (packType[type] << 8);
    if (e.ctrlKey) packed |= 1 << 10;
    this.queue(packed, e.timeStamp || performance.now(), e.code);
  }

  focusLost() {
    if (this.running) this.queue(focusLostBit, performance.now());
  }

  // A typed line: the terminal's own input, echoed, with Backspace.
  readLine() {
    return new Promise((resolve) => {
      this.line = { text: '', done: resolve };
      this.term.write('\x1b[?45h'); // Backspace may go up a wrapped line
      this.term.focus();
      const pending = this.typeahead;
      this.typeahead = '';
      this.typed(pending);
    });
  }

  lineText() {
    return this.lastLine;
  }

  discardTypeahead() {
    this.typeahead = '';
  }

  // The save file's bytes, kept in this browser; false when it refuses.
  keepSave(text) {
    try {
      store.keep(text);
    } catch {
      return false;
    }
    showSavedCode(text);
    return true;
  }

  endLine(result) {
    const done = this.line.done;
    this.lastLine = result ?? '';
    this.line = null;
    this.term.write('\x1b[?45l');
    this.keyTarget.focus();
    done(result);
  }

  typed(data) {
    if (!this.running || !this.inLineMode()) return;
    if (data.startsWith('\x1b')) return; // arrows and the like: not part of a line
    const chars = Array.from(data);
    for (let i = 0; i < chars.length; i++) {
      const ch = chars[i];
      if (ch === '\r' || ch === '\n') {
        this.term.write('\r\n');
        const text = this.line.text;
        this.typeahead = chars.slice(i + 1).join('');
        this.endLine(text);
        return;
      }
      if (ch === '\x03') { // Ctrl+C: the player wants out
        this.term.write('^C\r\n');
        this.endLine(null);
        return;
      }
      if (ch === '\x7f' || ch === '\b') {
        const text = Array.from(this.line.text);
        const last = text.pop();
        if (last === undefined) continue;
        this.line.text = text.join('');
        const w = gbkWidths.wcwidth(last.codePointAt(0));
        this.term.write('\b'.repeat(w) + ' '.repeat(w) + '\b'.repeat(w));
        continue;
      }
      if (ch < ' ') continue;
      this.line.text += ch;
      this.term.write(ch);
    }
  }
}

// The save file kept in this browser's localStorage.
const store = {
  load() {
    try {
      return window.localStorage.getItem(saveKey);
    } catch {
      return null;
    }
  },
  // Throws when the browser refuses (storage full or disabled).
  keep(text) {
    window.localStorage.setItem(saveKey, text);
  },
};

function showSavedCode(text) {
  document.getElementById('saved-code').textContent = text ?? '(无 / none)';
}

function byteArray(text) {
  return Uint8Array.from(text, (ch) => ch.charCodeAt(0) & 0xff);
}

async function fetchBytes(url) {
  try {
    const r = await fetch(url);
    return r.ok ? new Uint8Array(await r.arrayBuffer()) : null;
  } catch {
    return null;
  }
}

// A play to replay, named by the page's address: ?replay=FILE (a file of
// this site; another site's is refused), &speed=N (1 the recorded pace, 0
// no waits), &transcript=1 (the plain transcript, for comparing as text).
function replayAsked() {
  const params = new URLSearchParams(location.search);
  const file = params.get('replay');
  if (file === null) return null;
  const url = new URL(file, location.href);
  return {
    url: url.origin === location.origin ? url : null,
    name: file,
    speed: params.get('speed') ?? '1',
    transcript: params.get('transcript') === '1',
  };
}

const term = new Terminal({
  cols, rows, theme,
  allowProposedApi: true,
  fontFamily: getComputedStyle(document.documentElement).getPropertyValue('--cjk-mono'),
  fontSize: 16,
  cursorBlink: false,
  scrollback: 200,
  convertEol: false,
});
const gameBox = document.getElementById('game');
term.open(document.getElementById('terminal'));
term.unicode.register(gbkWidths);
term.unicode.activeVersion = gbkWidths.version;
const con = new Console(term, gameBox);

// For tests and tools: the terminal, the exit status (null while the game
// runs), and a replay's transcript (null unless one was asked for).
window.yanqing = { terminal: term, exitStatus: null, transcript: null, restart: start };

// The game has the keyboard while its box has the focus.
function gameHasFocus() {
  return document.hasFocus() && gameBox.contains(document.activeElement);
}

window.addEventListener('keydown', (e) => {
  if (!con.running || !gameHasFocus() || con.inLineMode()) return;
  if (gameOwns(e)) e.preventDefault();
  e.stopPropagation();
  con.keyEvent(e, e.repeat ? 'repeat' : 'press');
}, true);
window.addEventListener('keyup', (e) => {
  if (!con.running || !gameHasFocus() || con.inLineMode()) return;
  if (gameOwns(e)) e.preventDefault();
  e.stopPropagation();
  con.keyEvent(e, 'release');
}, true);
// Releases made while the page has no focus never arrive.
window.addEventListener('blur', () => con.focusLost());
document.addEventListener('visibilitychange', () => {
  if (document.visibilityState === 'hidden') con.focusLost();
});
gameBox.addEventListener('focusout', (e) => {
  if (!gameBox.contains(e.relatedTarget)) con.focusLost();
});
// In key mode the terminal's own text input must not have the focus (a
// click, Tab): an input method would take the letters there.
gameBox.addEventListener('mousedown', (e) => {
  if (con.inLineMode()) return;
  e.preventDefault();
  e.stopPropagation();
  gameBox.focus();
}, true);
gameBox.addEventListener('focusin', (e) => {
  if (!con.inLineMode() && e.target !== gameBox) gameBox.focus();
});

function ended(status, text) {
  con.running = false;
  window.yanqing.exitStatus = status;
  document.getElementById('ended-text').textContent = text;
  document.getElementById('ended').hidden = false;
}

const recordPath = '/plays/my.play';
let game = null; // the running (or ended) game's module

// The play recorded so far, as a file the browser saves.
function downloadPlay() {
  let bytes;
  try {
    bytes = game.FS.readFile(recordPath);
  } catch {
    return; // a replay records nothing
  }
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([bytes], { type: 'text/plain' }));
  link.download = 'yanqing.play';
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 0);
  if (con.running) gameBox.focus(); // the keys go back to the game
}

async function start() {
  document.getElementById('ended').hidden = true;
  window.yanqing.exitStatus = null;
  term.reset();
  const replay = replayAsked();
  con.reset(replay?.transcript ?? false);
  window.yanqing.transcript = replay?.transcript ? '' : null;
  con.running = true;
  gameBox.focus();
  const saved = store.load();
  showSavedCode(saved);
  const [notice, play] = await Promise.all([
    fetchBytes('strings/notice1.rtq'),
    replay?.url ? fetchBytes(replay.url) : null,
  ]);
  if (replay && !play) {
    ended(66, `无法读取回放文件 / cannot read the play ${replay.name}`);
    return;
  }
  const playPath = '/plays/replay.play';
  // Every game is recorded as it goes, for the player to download.
  const args = replay ? [`--replay=${playPath}`, `--speed=${replay.speed}`] : [`--record=${recordPath}`];
  const stopped = (status) => {
    if (replay?.transcript) window.yanqing.transcript = con.transcriptText;
    const said = con.errors.length ? ` ${con.errors.join(' ')}` : '';
    ended(status, `游戏已结束(退出状态 ${status})。/ The game has ended (exit status ${status}).${said}`);
  };
  try {
    await createYanqing({
      page: con,
      arguments: args,
      noExitRuntime: false,
      preRun: [(mod) => {
        const FS = mod.FS;
        FS.mkdirTree('/game/strings');
        FS.mkdirTree('/game/file');
        if (notice) FS.writeFile('/game/strings/notice1.rtq', notice);
        if (saved !== null) FS.writeFile(savePath, byteArray(saved));
        FS.mkdirTree('/plays');
        if (play) FS.writeFile(playPath, play);
        game = mod;
        FS.chdir('/game');
      }],
      onExit: stopped,
      onAbort: () => ended(134, '游戏出错,已停止。/ The game stopped on an error.'),
      print: (text) => console.log(text),
      printErr: (text) => {
        con.errors.push(text);
        console.warn(text);
      },
    });
  } catch (e) {
    if (window.yanqing.exitStatus === null) ended(134, `游戏无法启动 / The game could not start: ${e}`);
  }
}

// The game's own end arrives as an ExitStatus thrown out of its last wait.
window.addEventListener('unhandledrejection', (e) => {
  if (e.reason && e.reason.name === 'ExitStatus') e.preventDefault();
});
window.addEventListener('error', (e) => {
  if (e.error && e.error.name === 'ExitStatus') e.preventDefault();
});

document.getElementById('restart').addEventListener('click', () => start());
document.getElementById('download').addEventListener('click', () => downloadPlay());
start();
