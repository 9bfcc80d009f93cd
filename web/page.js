// The page around the game: the terminal view fitted to the window, the keys
// (the keyboard's and the on-screen pad's), the typed lines, the save kept in
// this browser, the end of a game, plays recorded and replayed, and the way
// in for a new player.
//
// The page's interface: the game (src/platform/web/web_port.cpp) calls
// `Module.page`, one Console (below) per game:
//   write(text)         shows UTF-8 text, escape sequences and all, as one write.
//   takeKey()           the oldest queued event, or -1. Packed:
//                         bits 0-7  the virtual-key code (the game polls these)
//                         bits 8-9  1 press, 2 repeat, 3 release
//                         bit 10    Ctrl was down
//                         bit 11    the focus was lost: every release will be missed
//                       and two kinds that come alone in their event:
//                         bit 12    a wheel step over the terminal; bits 8-9: 1 up
//                                   (scroll back), 2 down
//                         bit 13    the terminal's size in cells changed: see windowSize()
//                       Bits 12 and 13 are sent only once the game has called
//                       keyCode() or windowSize(): a game that knows neither
//                       would take them for keys.
//   keyCode()           the KeyboardEvent.code of the event takeKey() gave last
//                       ('KeyW', 'Digit0', 'Numpad1', 'ControlLeft', 'Enter', ...; a
//                       pad key gives the code of the key it stands for); '' for
//                       the focus lost, a wheel step and a new size.
//   keyTime()           the time of that event, in ms of performance.now().
//   nextKey(deadline)   a promise: resolved when an event is queued or at the
//                       deadline (ms of performance.now(); negative: none).
//   windowSize()        {cols, rows} of the terminal now.
//   readLine()          a promise of the line the player types (the page's text
//                       field, echoed in the terminal), null when Ctrl+C ended it.
//   lineText()          the line readLine() gave last.
//   discardTypeahead()  forgets text typed ahead of the next line.
//   ownKeys(codes)      the game's own keyboard, KeyboardEvent codes between
//                       spaces: every key a screen polls, and Space. The pad
//                       is made of it.
//   keepSave(text)      keeps the save file's text in this browser; false when
//                       the browser refuses.
//   transcript          true: the game writes a plain transcript (a replay compared
//                       as text); 'colours': one that keeps the colours too.
//   pipedInput          null, or with ?input=FILE the bytes of FILE as a string of
//                       chars 0-255: the game's standard input is then that file
//                       (one key per key wait, typed lines from the same bytes),
//                       and the keyboard gives the game nothing but Ctrl+C.
// At the end of a game and on a restart the page drops its queued keys and
// typed-ahead text: nothing typed after the end reaches the next game.
//
// For tests and tools, window.yanqing: terminal (the xterm.js Terminal),
// exitStatus (null while a game runs), transcript (a replay's, when asked
// for), recordedPlay() (the play recorded so far, null during a replay),
// console (the running game's Console), restart(), ownKeys (the codes the
// game gave for its pad).

import { printable, printableChar } from './printable.js';

const saveKey = 'yanqing:file/userdata.txt';
const padKey = 'yanqing:pad';
const savePath = '/game/file/userdata.txt';
const recordPath = '/plays/my.play';
const replayPath = '/plays/replay.play';
const fontFamily = 'Yanqing Mono';
const newGameCode = 'x0an';

// The console's own sixteen colours (those of a Windows console), in the
// terminal's order: black, red, green, yellow, blue, magenta, cyan, white.
// Those darker than 4.5:1 on the black are made lighter, each keeping its
// hue: red (was #c50f1f), blue (#0037da), magenta (#881798), grey
// (#767676) and bright magenta (#b4009e); bright red (#e74856) and bright
// blue (#3b78ff) are lighter too, so that they still stand apart from red
// and blue.
const theme = {
  background: '#0c0c0c', foreground: '#cccccc', cursor: '#cccccc',
  black: '#0c0c0c', red: '#ee2436', green: '#13a10e', yellow: '#c19c00',
  blue: '#4070ff', magenta: '#c92edf', cyan: '#3a96dd', white: '#cccccc',
  brightBlack: '#7b7b7b', brightRed: '#ec6c77', brightGreen: '#16c60c', brightYellow: '#f9f1a5',
  brightBlue: '#5f91ff', brightMagenta: '#e000c4', brightCyan: '#61d6d6', brightWhite: '#f2f2f2',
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

// The cells a text takes in the terminal.
function cellsOf(text) {
  let n = 0;
  for (const ch of text) n += gbkWidths.wcwidth(ch.codePointAt(0));
  return n;
}

// --- keys -------------------------------------------------------------------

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

// The physical key of a key event. Some keyboards (a phone's, some remote
// ones) name no key: a plain letter or digit then stands for its own key.
function codeOf(e) {
  if (e.code && e.code !== 'Unidentified') return e.code;
  const k = e.key ?? '';
  if (/^[a-zA-Z]$/.test(k)) return `Key${k.toUpperCase()}`;
  if (/^[0-9]$/.test(k)) return `Digit${k}`;
  if (k === ' ') return 'Space';
  if (k === 'Enter') return 'Enter';
  return '';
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
const ctrlBit = 1 << 10;
const focusLostBit = 1 << 11;
const wheelBit = 1 << 12;
const resizeBit = 1 << 13;
const wheelUp = 1;
const wheelDown = 2;

function isCtrlC(code, ctrl, type) {
  return code === 'KeyC' && ctrl && type !== 'release';
}

// --- the game's console -----------------------------------------------------

// Runs f in a task of its own, as soon as the current one is over. A posted
// message, not a timer: a browser holds timers back while a finger is down.
const taskChannel = new MessageChannel();
const afterTask = [];
taskChannel.port1.onmessage = () => afterTask.shift()?.();
function afterThisTask(f) {
  afterTask.push(f);
  taskChannel.port2.postMessage(null);
}

// A promise kept in a task of its own: long work cut in pieces leaves the
// page answering in between.
function nextTask() {
  return new Promise((resolve) => afterThisTask(resolve));
}

// The console's side seen from the game: writes, a queue of key events, the
// promises the game awaits, the typed line. One per game: a game left behind
// by a restart gets nothing more from it and shows nothing.
class Console {
  constructor(term, ui, { transcript = false, piped = null } = {}) {
    this.term = term;
    this.ui = ui;
    // A replay compared as text: the game writes a plain transcript, kept
    // here whole, and shown with the line ends a terminal wants.
    this.transcript = transcript;
    this.transcriptText = '';
    this.pipedInput = piped;
    this.errors = [];
    this.keys = [];
    this.down = new Set(); // the keyboard's keys pressed and not yet let go
    this.lastKey = { at: 0, code: '' };
    this.wake = null;
    this.waitingFor = null;
    this.line = null; // the line being typed: {text, done}
    this.linesRead = 0;
    this.typeahead = '';
    this.lastLine = '';
    this.running = false;
    this.retired = false;
    this.hearsEvents = false; // the game knows the wheel and the size events
    this.interrupted = false; // the player pressed Ctrl+C
  }

  // A restart: this game hears and shows nothing more.
  retire() {
    this.retired = true;
    this.running = false;
    this.dropQueues();
    this.wake = null;
    this.line = null;
  }

  // Nothing queued or typed ahead reaches the game.
  dropQueues() {
    this.keys = [];
    this.typeahead = '';
  }

  write(text) {
    if (this.retired) return;
    const shown = () => this.ui.written(this);
    if (!this.transcript) {
      this.term.write(text, shown);
      return;
    }
    this.transcriptText += text;
    this.term.write(text.replace(/\n/g, '\r\n'), shown);
  }

  // The frame being drawn flows as text, or is a picture.
  frameFlows(flows) {
    if (!this.retired) this.ui.frameFlows(this, flows);
  }

  // A line is being typed (the page's text field has the keys); else key
  // mode, where a focused element that takes no text has them.
  inLineMode() {
    return this.line !== null;
  }

  atLogin() {
    return this.running && this.line !== null && this.linesRead === 0;
  }

  // `together`: wake the game once this task is over, not at once, so that
  // what came in the same task (two fingers landing in one touch) reaches it
  // together, as keys held together.
  queue(packed, at, code, together = false) {
    if (!this.running) return;
    this.keys.push({ packed, at, code });
    if (together) afterThisTask(() => this.wakeNow());
    else this.wakeNow();
  }

  // The game, if it waits, takes what is queued now.
  wakeNow() {
    if (this.wake) this.wake();
  }

  takeKey() {
    const k = this.keys.shift();
    if (!k) return -1;
    this.lastKey = k;
    return k.packed;
  }

  keyCode() {
    this.hearsEvents = true;
    return this.lastKey.code;
  }

  keyTime() {
    return this.lastKey.at;
  }

  nextKey(deadlineMs) {
    if (this.keys.length > 0) return Promise.resolve();
    return new Promise((resolve) => {
      let timer = null;
      let frame = null;
      const done = () => {
        if (timer !== null) clearTimeout(timer);
        if (frame !== null) cancelAnimationFrame(frame);
        this.wake = null;
        this.waitingFor = null;
        if (!this.retired) resolve();
      };
      // What the game waits for: a key ('key'), or a key or its time ('time').
      this.waitingFor = deadlineMs >= 0 ? 'time' : 'key';
      if (deadlineMs < 0) this.ui.keyWait(this);
      if (deadlineMs >= 0) {
        timer = setTimeout(done, Math.max(0, Math.ceil(deadlineMs - performance.now())));
        // Just after a finger lands, a browser holds timers back (by about
        // 100 ms, in case a gesture begins) but keeps drawing frames: the
        // time is also looked at once a frame, so that the chord window
        // after a touch on the pad ends on time.
        const look = () => {
          if (performance.now() >= deadlineMs) done();
          else frame = requestAnimationFrame(look);
        };
        frame = requestAnimationFrame(look);
      }
      this.wake = done;
    });
  }

  windowSize() {
    this.hearsEvents = true;
    return { cols: this.term.cols, rows: this.term.rows };
  }

  // A key from the keyboard. Piped input leaves the keyboard nothing but
  // Ctrl+C.
  keyEvent(e, type) {
    const code = codeOf(e);
    const vk = virtualKey(code);
    if (vk === null) return;
    if (isCtrlC(code, e.ctrlKey, type)) this.interrupted = true;
    if (this.pipedInput !== null && !isCtrlC(code, e.ctrlKey, type)) return;
    // A release whose press went elsewhere (the Enter that pressed 重新开始)
    // is no key of this game's.
    if (type === 'release' && !this.down.delete(code)) return;
    if (type !== 'release') this.down.add(code);
    let packed = vk | (packType[type] << 8);
    if (e.ctrlKey) packed |= ctrlBit;
    this.queue(packed, e.timeStamp || performance.now(), code);
  }

  // A key of the on-screen pad, as the keyboard's key it stands for. Its
  // presses and releases wake the game once this task is over (two fingers
  // landing together), its repeats at once, as the keyboard's do.
  padEvent(code, type, ctrl, at) {
    // While a line is typed the pad is no keyboard, as the keyboard is none.
    if (this.pipedInput !== null || this.line) return;
    let packed = virtualKey(code) | (packType[type] << 8);
    if (ctrl) packed |= ctrlBit;
    this.queue(packed, at, code, type !== 'repeat');
  }

  // The game's own keyboard, which the pad is made of.
  ownKeys(codes) {
    if (!this.retired) this.ui.ownKeys(codes);
  }

  wheel(direction, at) {
    if (!this.hearsEvents || this.pipedInput !== null || this.line) return;
    this.queue(wheelBit | (direction << 8), at, '');
  }

  resized() {
    if (this.hearsEvents) this.queue(resizeBit, performance.now(), '');
  }

  focusLost() {
    this.down.clear();
    this.queue(focusLostBit, performance.now(), '');
  }

  // A typed line: the page's text field, echoed in the terminal.
  readLine() {
    return new Promise((resolve) => {
      if (this.retired) return;
      this.line = { text: '', done: resolve };
      this.term.write('\x1b[?45h'); // Backspace may go up a wrapped line
      const pending = this.typeahead;
      this.typeahead = '';
      this.ui.lineStarted(this);
      if (pending) this.showLine(pending);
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
    this.ui.saved(text);
    return true;
  }

  // The line's text is now `text`: the echo follows, erasing what changed.
  // The line is the text less C0 controls and DEL (a field takes them only
  // from a paste); the echo shows every other hidden character as the game
  // shows one, as an escape (a code kept in this browser's storage, entered
  // by 继续, may hold anything).
  showLine(text) {
    if (!this.line) return;
    const next = Array.from(text).filter((ch) => ch >= ' ' && ch !== '\x7f');
    const was = Array.from(this.line.text);
    let same = 0;
    while (same < was.length && same < next.length && was[same] === next[same]) same++;
    let out = '';
    for (const ch of was.slice(same).reverse()) {
      const w = cellsOf(printableChar(ch));
      out += '\b'.repeat(w) + ' '.repeat(w) + '\b'.repeat(w);
    }
    out += next.slice(same).map((ch) => printableChar(ch)).join('');
    this.line.text = next.join('');
    if (out) this.term.write(out);
  }

  submitLine() {
    if (!this.line) return;
    this.term.write('\r\n');
    this.endLine(this.line.text);
  }

  // Ctrl+C: the player wants out.
  cancelLine() {
    if (!this.line) return;
    this.interrupted = true;
    this.term.write('^C\r\n');
    this.endLine(null);
  }

  endLine(result) {
    const done = this.line.done;
    this.lastLine = result ?? '';
    this.line = null;
    this.linesRead++;
    this.term.write('\x1b[?45l');
    this.ui.lineEnded(this);
    done(result);
  }
}

// --- the save kept in this browser -----------------------------------------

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

// --- the page's elements ----------------------------------------------------

const $ = (id) => document.getElementById(id);
const el = {
  app: $('app'), game: $('game'), terminal: $('terminal'), loading: $('loading'),
  ended: $('ended'), endedTitle: $('ended-title'), endedText: $('ended-text'), restart: $('restart'),
  bar: $('bar'), hint: $('bar-hint'), line: $('line'), lineLabel: $('line-label'), lineInput: $('line-input'),
  pad: $('pad'), padPage: $('pad-page'), padResting: $('pad-resting'), padToggle: $('pad-toggle'), newGame: $('new-game'), continueGame: $('continue'),
  continueCode: $('continue-code'), savedCode: $('saved-code'), openPlay: $('open-play'),
  playFile: $('play-file'), download: $('download'), announce: $('announce'), screenReader: $('screen-reader'), help: $('help'),
  update: $('update'),
};
const wideLayout = window.matchMedia('(min-aspect-ratio: 5/4) and (min-width: 640px) and (min-height: 501px)');
const touchFirst = window.matchMedia('(any-pointer: coarse)');

function bilingual(zh, en) {
  const span = document.createElement('span');
  span.lang = 'en';
  span.textContent = en;
  const frag = document.createDocumentFragment();
  frag.append(`${zh} `, span);
  return frag;
}

function setText(node, zh, en) {
  node.replaceChildren(bilingual(zh, en));
}

// A file that did not load, or a browser that cannot run the game: said in
// the terminal's place, with a way to try again.
function showFailure(zh, en) {
  el.loading.hidden = false;
  el.loading.classList.add('failed');
  el.loading.setAttribute('role', 'alert');
  setText(el.loading, zh, en);
  const again = document.createElement('button');
  again.type = 'button';
  setText(again, '重新加载', 'Reload');
  again.addEventListener('click', () => location.reload());
  el.loading.append(document.createElement('br'), again);
}

// The code as this browser keeps it, which the page did not write itself
// (any script of this site may have), shown with its hidden characters as
// escapes.
function showSavedCode(text) {
  el.savedCode.textContent = text === null || text === undefined ? '(无 / none)' : printable(text);
  el.continueCode.textContent = printable(text?.trim() ?? '');
  // Kept in the layout either way, so that the header never changes size.
  el.continueGame.hidden = false;
  el.continueGame.style.visibility = text ? 'visible' : 'hidden';
}

// --- fitting the terminal to its room ---------------------------------------

// A cell's size per pixel of font size, measured as the terminal measures
// it: ASCII is half an em wide in the bundled font; the height is its line.
function measureFont(family) {
  const probe = document.createElement('span');
  probe.textContent = 'W'.repeat(32);
  probe.style.cssText = `position:absolute;visibility:hidden;white-space:pre;font-kerning:none;` +
    `font-family:${family};font-size:100px;line-height:normal`;
  document.body.append(probe);
  const r = probe.getBoundingClientRect();
  probe.remove();
  return { width: r.width / 32 / 100, height: r.height / 100 };
}

// The font size and the cells for a room of width x height CSS px: the
// largest font that shows 80 columns and 24 rows, or where that would be
// small, 60 and 20 (what the game's widest and tallest screens need); the
// room's whole width (up to 100 columns) and height in cells at that size.
function chooseFit(room, cell, dpr) {
  const cellWidth = (f) => f * cell.width;
  const cellHeight = (f) => Math.ceil(f * cell.height * dpr) / dpr;
  const cells = (f) => ({
    cols: Math.floor(room.width / cellWidth(f)),
    rows: Math.floor(room.height / cellHeight(f)),
  });
  const largest = (cols, rows) => {
    for (let f = 48; f >= 6; f--) {
      const c = cells(f);
      if (c.cols >= cols && c.rows >= rows) return f;
    }
    return null;
  };
  let fontSize = largest(80, 24);
  if (fontSize === null || fontSize < 14) fontSize = largest(60, 20) ?? 6;
  const c = cells(fontSize);
  return {
    fontSize,
    cols: Math.min(100, Math.max(60, c.cols)),
    rows: Math.min(80, Math.max(20, c.rows)),
  };
}

// The room the terminal has: the game box less a little margin.
function roomOf(box) {
  const margin = 6;
  return { width: box.clientWidth - 2 * margin, height: box.clientHeight - 2 * margin };
}

// --- the screen for a screen reader ---------------------------------------

// Each frame's text reaches assistive technology through a live log: the
// lines that are new on the screen, said once they are whole (the line the
// cursor is on may still be being typed), so that a story typed letter by
// letter is read line by line, and each of its lines is a sentence (the game
// breaks its stories at their spaces). At a key wait, and when a line is to
// be typed, everything new is said at once.
const reader = { said: [], timer: null, kept: 12, pauseMs: 250 };

function readScreen(whole) {
  clearTimeout(reader.timer);
  reader.timer = null;
  const b = term.buffer.active;
  const upTo = whole ? term.rows : Math.min(term.rows, b.cursorY);
  const fresh = [];
  for (let y = 0; y < upTo; y++) {
    const text = b.getLine(b.viewportY + y)?.translateToString(true) ?? '';
    if (text === reader.said[y]) continue;
    reader.said[y] = text;
    if (text.trim()) fresh.push(text.trim());
  }
  if (fresh.length === 0) return;
  const entry = document.createElement('p');
  for (const [i, line] of fresh.entries()) {
    if (i > 0) entry.append(document.createElement('br'));
    entry.append(line);
  }
  el.screenReader.append(entry);
  while (el.screenReader.childElementCount > reader.kept) el.screenReader.firstElementChild.remove();
}

// Soon, not at every letter: what a story has typed by then.
function readSoon() {
  reader.timer ??= setTimeout(() => readScreen(false), reader.pauseMs);
}

function forgetScreen() {
  clearTimeout(reader.timer);
  reader.timer = null;
  reader.said = [];
  el.screenReader.replaceChildren();
}

// --- the picture fills the screen -------------------------------------------

// The game's window is the terminal's cells at the base font (chooseFit):
// what the game knows of, and what a text that flows wraps in. A picture
// (a menu, a level's map) usually takes far less of it; on a phone it would
// be small. So a picture is shown in the largest font (up to 24 px) that
// shows the part of the window it takes (from the top left to its widest
// line and its last one) in the game box, centred there; the window's cells
// stay as they are, and the game sees no change.
const view = {
  base: null, // {fontSize, cols, rows}: the window at its own font
  flows: true, // the frame on the screen is text that flows (the login)
  picture: null, // {cols, rows} the picture takes, when shown larger
};
const largestPictureFont = 24;

// The cells the frame on the screen takes: to its widest line, to its
// last line that shows anything.
function usedCells() {
  const b = term.buffer.active;
  let cols = 0;
  let rows = 0;
  for (let y = 0; y < term.rows; y++) {
    const line = b.getLine(b.viewportY + y);
    if (!line || line.translateToString(true) === '') continue;
    for (let x = term.cols - 1; x >= 0; x--) {
      const c = line.getCell(x);
      const ch = c?.getChars();
      if (ch && ch !== ' ') {
        cols = Math.max(cols, x + c.getWidth());
        break;
      }
    }
    rows = y + 1;
  }
  return { cols, rows };
}

function cellSize(fontSize) {
  const dpr = window.devicePixelRatio || 1;
  return { width: fontSize * cell.width, height: Math.ceil(fontSize * cell.height * dpr) / dpr };
}

// The largest font that shows `used` cells in the room, never less than
// the window's own.
function pictureFont(used) {
  const room = roomOf(el.game);
  const most = Math.max(view.base.fontSize, largestPictureFont);
  if (used.cols === 0) return view.base.fontSize;
  for (let f = most; f > view.base.fontSize; f--) {
    const c = cellSize(f);
    if (used.cols * c.width <= room.width && used.rows * c.height <= room.height) return f;
  }
  return view.base.fontSize;
}

// Does the picture on the screen still show whole, at the font in use?
function pictureFits(used) {
  if (!view.picture) return true;
  const room = roomOf(el.game);
  const c = cellSize(term.options.fontSize);
  return used.cols * c.width <= room.width + 0.5 && used.rows * c.height <= room.height + 0.5;
}

// Shows `used` cells of a picture as large as fits, or (null, or a picture
// that needs the whole window) the window at its own font.
function showPicture(used) {
  const fontSize = used ? pictureFont(used) : view.base.fontSize;
  if (term.options.fontSize !== fontSize) term.options.fontSize = fontSize;
  const larger = fontSize > view.base.fontSize;
  view.picture = larger ? used : null;
  el.game.classList.toggle('picture', larger);
  if (!larger) {
    el.terminal.style.left = '';
    el.terminal.style.top = '';
    return;
  }
  // Centred in the box, by the cells as the terminal draws them.
  const screen = el.terminal.querySelector('.xterm-screen');
  const cellWidth = screen ? screen.offsetWidth / term.cols : cellSize(fontSize).width;
  const cellHeight = screen ? screen.offsetHeight / term.rows : cellSize(fontSize).height;
  const left = (el.game.clientWidth - used.cols * cellWidth) / 2;
  const top = (el.game.clientHeight - used.rows * cellHeight) / 2;
  el.terminal.style.left = `${Math.max(0, Math.round(left))}px`;
  el.terminal.style.top = `${Math.max(0, Math.round(top))}px`;
}

// --- the pad ----------------------------------------------------------------

// A key's name, as keyboards print it (an accessible name begins with it),
// and its label on the pad, which says no more than the key's name: what a
// key does, the screens say.
function keyName(code) {
  const m = /^(?:Key|Digit)(.)$/.exec(code);
  if (m) return m[1];
  return { ControlLeft: 'Ctrl', Space: 'Space' }[code] ?? code;
}

function keyLabel(code) {
  return code === 'Space' ? '空格' : keyName(code);
}

// Where a key sits: the direction keys as on a keyboard, the digits on a
// page of their own, Ctrl and Space (and the page's own key) on both
// pages, so that a chord with Ctrl works from either; any other key of
// the game's goes with the letters.
const dpadPlaces = { KeyW: 'up', KeyA: 'left', KeyS: 'down', KeyD: 'right' };
function padGroup(code) {
  if (code in dpadPlaces) return 'dpad';
  if (/^Digit\d$/.test(code)) return 'digits';
  if (code === 'ControlLeft' || code === 'Space') return 'shared';
  return 'letters';
}

// The pad's keys, made from the game's own keyboard (the list the game
// gives when it starts): every key it polls, so the pad cannot fall behind.
function buildPad(root, codes) {
  const groups = Object.fromEntries(['dpad', 'letters', 'digits', 'shared'].map((g) => [g, root.querySelector(`.${g}`)]));
  for (const g of Object.values(groups)) g.replaceChildren();
  const digits = codes.filter((c) => padGroup(c) === 'digits')
    .sort((a, b) => ((Number(a.at(-1)) + 9) % 10) - ((Number(b.at(-1)) + 9) % 10)); // 1 … 9, 0
  const order = [...codes.filter((c) => padGroup(c) !== 'digits'), ...digits];
  for (const code of order) {
    const button = document.createElement('button');
    button.type = 'button';
    button.dataset.code = code;
    const name = keyName(code);
    const label = keyLabel(code);
    button.setAttribute('aria-label', name === label ? name : `${name} ${label}`);
    const b = document.createElement('b');
    b.textContent = label;
    button.append(b);
    if (dpadPlaces[code]) button.classList.add(dpadPlaces[code]);
    groups[padGroup(code)].append(button);
  }
  groups.shared.append(el.padPage);
}

// The on-screen keys: each finger holds the key it lands on until it lifts,
// slides off or is cancelled; two fingers hold two keys. Ctrl held on the pad
// sets Ctrl on the keys pressed meanwhile, as a keyboard's Ctrl does. A key
// held repeats as a keyboard's does: after half a second, then 25 times a
// second, the key pressed last, and Ctrl never, until its finger lifts.
class Pad {
  static repeatDelayMs = 500;
  static repeatEveryMs = 40;

  constructor(root, send) {
    this.root = root;
    this.send = send; // (code, type, ctrl, at)
    this.fingers = new Map(); // pointerId -> button
    this.holders = new Map(); // code -> fingers on it
    this.repeating = null; // {code, timer}
    this.codes = '';
    root.addEventListener('pointerdown', (e) => this.down(e));
    root.addEventListener('pointermove', (e) => this.moved(e));
    for (const type of ['pointerup', 'pointercancel', 'lostpointercapture'])
      root.addEventListener(type, (e) => this.lift(e.pointerId, e.timeStamp));
    // A key pressed from the keyboard or by assistive technology (a click
    // with no pointer): a tap held as long as a route's tap is.
    root.addEventListener('click', (e) => {
      const button = e.target.closest('button[data-code]');
      if (button && e.detail === 0) this.tap(button);
    });
    root.addEventListener('contextmenu', (e) => e.preventDefault());
    // A mouse on the pad leaves the focus with the game.
    root.addEventListener('mousedown', (e) => e.preventDefault());
  }

  // The game's own keyboard, as the game names it.
  keys(codes) {
    if (codes === this.codes) return;
    this.forget();
    this.codes = codes;
    buildPad(this.root, codes.split(' ').filter(Boolean));
  }

  ctrlHeld() {
    return (this.holders.get('ControlLeft') ?? 0) > 0;
  }

  down(e) {
    const button = e.target.closest('button[data-code]');
    if (!button || (e.pointerType === 'mouse' && e.button !== 0)) return;
    e.preventDefault(); // the focus stays where it is; no text is selected
    try {
      button.setPointerCapture(e.pointerId);
    } catch { /* a pointer already gone */ }
    this.fingers.set(e.pointerId, button);
    this.press(button, e.timeStamp);
  }

  moved(e) {
    const button = this.fingers.get(e.pointerId);
    if (!button) return;
    const r = button.getBoundingClientRect();
    const off = e.clientX < r.left || e.clientX > r.right || e.clientY < r.top || e.clientY > r.bottom;
    if (off) this.lift(e.pointerId, e.timeStamp);
  }

  lift(pointerId, at) {
    const button = this.fingers.get(pointerId);
    if (!button) return;
    this.fingers.delete(pointerId);
    this.release(button, at);
  }

  press(button, at) {
    const code = button.dataset.code;
    const n = this.holders.get(code) ?? 0;
    this.holders.set(code, n + 1);
    if (n > 0) return;
    button.classList.add('held');
    this.send(code, 'press', code === 'ControlLeft' || this.ctrlHeld(), at);
    // A key pressed ends the repeat of the one before, as on a keyboard.
    if (code === 'ControlLeft') this.stopRepeat();
    else this.repeat(code, at);
  }

  release(button, at) {
    const code = button.dataset.code;
    const n = (this.holders.get(code) ?? 0) - 1;
    if (n < 0) return;
    this.holders.set(code, n);
    if (n > 0) return;
    button.classList.remove('held');
    if (this.repeating?.code === code) this.stopRepeat();
    this.send(code, 'release', code !== 'ControlLeft' && this.ctrlHeld(), at);
  }

  // Repeats of the key pressed last, each due on a clock of its own from
  // the press, so that late timers never add up.
  repeat(code, pressedAt) {
    this.stopRepeat();
    let due = pressedAt + Pad.repeatDelayMs;
    const next = () => {
      const timer = setTimeout(() => {
        if (this.repeating?.timer !== timer) return;
        this.send(code, 'repeat', this.ctrlHeld(), performance.now());
        due = Math.max(due + Pad.repeatEveryMs, performance.now());
        next();
      }, Math.max(0, due - performance.now()));
      this.repeating = { code, timer };
    };
    next();
  }

  stopRepeat() {
    if (this.repeating) clearTimeout(this.repeating.timer);
    this.repeating = null;
  }

  tap(button) {
    this.press(button, performance.now());
    setTimeout(() => this.release(button, performance.now()), 100);
  }

  // The page lost the focus: the game forgets every key, and so does the pad.
  forget() {
    this.stopRepeat();
    this.fingers.clear();
    this.holders.clear();
    for (const b of this.root.querySelectorAll('.held')) b.classList.remove('held');
  }
}

// While a line is typed the pad rests (the text field has the keys), and
// shows it.
function padResting(on) {
  el.pad.classList.toggle('resting', on);
  el.padResting.hidden = !on;
  for (const b of el.pad.querySelectorAll('button[data-code]')) {
    if (on) b.setAttribute('aria-disabled', 'true');
    else b.removeAttribute('aria-disabled');
  }
}

// The pad's second page: the digits, as a phone's keyboard has them.
function showPadPage(digits) {
  el.pad.dataset.page = digits ? 'digits' : 'letters';
  el.padPage.textContent = digits ? 'ABC' : '123';
  el.padPage.setAttribute('aria-label', digits ? 'ABC 字母键 letters' : '123 数字键 digits');
}

// The pad shows on touch screens, and anywhere the player asks for it.
function padShown() {
  const choice = document.documentElement.dataset.pad;
  return choice ? choice === 'on' : touchFirst.matches;
}

function showPad(on) {
  document.documentElement.dataset.pad = on ? 'on' : 'off';
  el.padToggle.setAttribute('aria-pressed', String(on));
  try {
    localStorage.setItem(padKey, on ? 'on' : 'off');
  } catch { /* not kept: fine */ }
}

// --- the wheel --------------------------------------------------------------

// Wheel notches over the terminal, as steps for the game: one per notch
// (three lines, or about 48 px), a few at most per animation frame. The
// terminal's own view and the page never scroll under it.
class Wheel {
  constructor(send) {
    this.send = send; // (direction, at)
    this.pending = 0;
    this.sentThisFrame = 0;
    this.perFrame = 3;
  }

  take(e) {
    const unit = e.deltaMode === 1 ? 3 : e.deltaMode === 2 ? 1 : 48;
    if (Math.sign(e.deltaY) !== Math.sign(this.pending)) this.pending = 0; // turned back: afresh
    this.pending += e.deltaY / unit;
    const steps = Math.trunc(this.pending);
    if (steps === 0) return;
    this.pending -= steps;
    if (this.sentThisFrame === 0) requestAnimationFrame(() => (this.sentThisFrame = 0));
    const n = Math.min(Math.abs(steps), this.perFrame - this.sentThisFrame);
    for (let i = 0; i < n; i++) this.send(steps < 0 ? wheelUp : wheelDown, e.timeStamp);
    this.sentThisFrame += n;
    if (n < Math.abs(steps)) this.pending = 0; // a fling beyond a few a frame is dropped
  }
}

// --- where a game comes from ------------------------------------------------

// What a replay's transcript holds: '1' the plain text, 'colours' its
// colours too (as the kept plays compare them).
function transcriptAsked(value) {
  if (value === 'colours') return 'colours';
  return value === '1';
}

// ?replay=FILE (a file of this site; another site's is refused), &speed=N (1
// the recorded pace, 0 no waits), &transcript=1 (the plain transcript, for
// comparing as text); ?input=FILE: the game's standard input.
function siteFile(param) {
  const name = new URLSearchParams(location.search).get(param);
  if (name === null) return null;
  const url = new URL(name, location.href);
  return { name, url: url.origin === location.origin ? url : null };
}

function sourceFromAddress() {
  const params = new URLSearchParams(location.search);
  const replay = siteFile('replay');
  if (replay) {
    return {
      replay: { ...replay, speed: params.get('speed') ?? '1', transcript: transcriptAsked(params.get('transcript')) },
    };
  }
  return { input: siteFile('input') };
}

async function fetchBytes(url) {
  try {
    const r = await fetch(url);
    return r.ok ? new Uint8Array(await r.arrayBuffer()) : null;
  } catch {
    return null;
  }
}

function byteArray(text) {
  return Uint8Array.from(text, (ch) => ch.charCodeAt(0) & 0xff);
}

function byteString(bytes) {
  let s = '';
  for (let i = 0; i < bytes.length; i += 8192) s += String.fromCharCode(...bytes.subarray(i, i + 8192));
  return s;
}

// --- the game ---------------------------------------------------------------

let term = null;
let createYanqing = null;
let con = null; // the running (or ended) game's console
let game = null; // its module
let session = null; // {replay, input}: what it plays
let pad = null;
let cell = null;

// The wasm, compiled once for every game of this visit.
let compiled = null;
function compileGame() {
  compiled ??= (async () => {
    const r = await fetch('yanqing.wasm');
    if (!r.ok) throw new Error(`yanqing.wasm: ${r.status}`);
    // Compiled as it arrives; a host that sends it under another type than
    // application/wasm only makes it wait for the whole file.
    try {
      return await WebAssembly.compileStreaming(r.clone());
    } catch {
      return WebAssembly.compile(await r.arrayBuffer());
    }
  })();
  compiled.catch(() => (compiled = null));
  return compiled;
}

function instantiate(imports, receive) {
  compileGame()
    // The game starts in a task of its own, after the one that made it.
    .then((module) => WebAssembly.instantiate(module, imports).then(async (instance) => {
      await nextTask();
      receive(instance, module);
    }))
    .catch((e) => {
      console.warn(e);
      showFailure('无法加载 yanqing.wasm,请检查网络后重新加载。',
        'yanqing.wasm could not be loaded: check the connection and reload.');
    });
  return {};
}

// What the console asks of the page.
const ui = {
  lineStarted(c) {
    if (c !== con) return;
    if (c.pipedInput !== null) return; // the line comes from the input file
    el.hint.hidden = true;
    el.line.hidden = false;
    const login = c.linesRead === 0;
    setText(el.lineLabel, login ? '读档码' : '输入', login ? 'Code' : 'Type');
    el.lineInput.value = '';
    el.lineInput.focus({ preventScroll: true });
    padResting(true);
    term.write('', () => c === con && readScreen(true));
    if (login && codeAtLogin !== null) {
      const code = codeAtLogin;
      codeAtLogin = null;
      queueMicrotask(() => c === con && enterAtLogin(code));
    }
    updateButtons();
  },
  lineEnded(c) {
    if (c !== con) return;
    el.line.hidden = true;
    el.hint.hidden = false;
    el.lineInput.value = '';
    padResting(false);
    // The keys go back to the game at once (from the field, from 确定 or
    // a button that entered the code), unless the player has gone elsewhere.
    const at = document.activeElement;
    const here = !at || at === document.body || el.bar.contains(at) || at === el.newGame || at === el.continueGame;
    if (c.running && here) el.game.focus({ preventScroll: true });
    updateButtons();
  },
  saved(text) {
    showSavedCode(text);
  },
  ownKeys(codes) {
    pad?.keys(codes);
  },
  // The picture on the screen sets the font: a text that flows takes the
  // window's own; a written picture that no longer fits shrinks it at
  // once; at a key wait, the frame being whole, it fits the picture.
  frameFlows(c, flows) {
    if (c !== con) return;
    view.flows = flows;
    if (flows) showPicture(null);
  },
  written(c) {
    if (c !== con) return;
    readSoon();
    if (view.flows || !view.picture) return;
    const used = usedCells();
    if (!pictureFits(used)) showPicture(used);
  },
  keyWait(c) {
    if (c !== con) return;
    // Once every write so far is parsed: the whole frame.
    term.write('', () => {
      if (c !== con || c.waitingFor !== 'key') return;
      if (!view.flows) showPicture(usedCells());
      readScreen(true);
    });
  },
};

// 新游戏 and 继续 enter a code at the login of the player's own game, and
// start that game first when the page shows anything else: a replay, or a
// game that has ended.
function updateButtons() {
  const login = con?.atLogin() && con.pipedInput === null && !session?.replay;
  const other = !con?.running || Boolean(session?.replay);
  el.newGame.disabled = !(login || other);
  el.continueGame.disabled = !(login || other) || !store.load();
}

function showHint() {
  if (session?.replay && con?.running) {
    setText(el.hint, '回放中:按 Ctrl+C 结束。', 'Replaying: Ctrl+C stops it.');
  } else if (session?.replay) {
    setText(el.hint, '回放已结束:点“新游戏”或“重新开始”,玩你自己的游戏。', 'The replay is over: New game or Start again plays your own.');
  } else if (con && !con.running) {
    setText(el.hint, '游戏已结束:点“重新开始”再玩一次。', 'The game has ended: Start again plays again.');
  } else if (padShown()) {
    setText(el.hint, '按住屏幕按键来玩,可以同时按住两个。', 'Hold the on-screen keys; two at once count together.');
  } else {
    setText(el.hint, '按住按键来玩;输入法请切换到英文模式。', 'Hold keys to play; input method in English mode.');
  }
}

// What the end box says: what happened and what the player can do now, in
// the player's words (Chinese, then English). A replay's end leads back to
// the player's own game.
function endWords(status, replay, stopped) {
  const again = ['点“重新开始”再玩一次。', 'Press 重新开始 (Start again) to play again.'];
  const own = ['点“新游戏”或“重新开始”,玩你自己的游戏。', 'Press 新游戏 (New game) or 重新开始 (Start again) to play your own game.'];
  if (replay) {
    // A play ends as its game did (Ctrl+C, a refused code): that is its end.
    if (stopped) return ['回放已停止', 'The replay was stopped', ...own];
    if ([65, 66, 74, 134].includes(status)) return ['无法回放', 'The play could not be replayed', ...own];
    return ['回放结束', 'The replay has ended', ...own];
  }
  if (status === 1 || status === 2) {
    return ['读档码错误', 'Wrong save code', '这个读档码读不出存档。开始新游戏:点“新游戏”,或在登录时输入 x0an。',
      'This code holds no save. To begin a new game, press 新游戏 (New game), or type x0an at the login.'];
  }
  if (status === 130) return ['游戏已结束', 'The game has ended', `你按了 Ctrl+C。${again[0]}`, `You pressed Ctrl+C. ${again[1]}`];
  if (status === 134) return ['游戏出错,已停止', 'The game stopped on an error', ...again];
  return ['游戏已结束', 'The game has ended', ...again];
}

function ended(status, detail = '') {
  if (!con) return;
  con.running = false;
  con.dropQueues();
  if (con.line) {
    con.line = null;
    el.line.hidden = true;
    el.hint.hidden = false;
  }
  padResting(false);
  window.yanqing.exitStatus = status;
  const [title, titleEn, text, textEn] = endWords(status, Boolean(session?.replay), con.interrupted);
  setText(el.endedTitle, title, titleEn);
  const said = con.errors.length ? printable(con.errors.join(' '), { keepLineEnds: true }) : '';
  el.endedText.replaceChildren(bilingual(text, textEn));
  for (const more of [detail, said].filter(Boolean)) el.endedText.append(document.createElement('br'), more);
  el.game.classList.add('over');
  el.ended.hidden = false;
  el.announce.textContent = `${el.endedTitle.textContent}。${el.endedText.textContent}`;
  el.restart.focus({ preventScroll: true });
  showHint();
  updateButtons();
}

// The play recorded so far, as text; null during a replay.
function recordedPlay() {
  if (session?.replay || !game) return null;
  try {
    return new TextDecoder().decode(game.FS.readFile(recordPath));
  } catch {
    return null;
  }
}

// The play being shown, or the one recorded so far, as a file the browser saves.
function downloadPlay() {
  let bytes = session?.replay?.bytes ?? null;
  if (!bytes && game && !session?.replay) {
    try {
      bytes = game.FS.readFile(recordPath);
    } catch {
      bytes = null;
    }
  }
  if (!bytes) return;
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([bytes], { type: 'text/plain' }));
  link.download = session?.replay ? session.replay.name.split('/').pop() : 'yanqing.play';
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 0);
  giveBackFocus();
}

async function start(source = sourceFromAddress()) {
  con?.retire();
  session = source;
  const replay = source.replay ?? null;
  el.ended.hidden = true;
  el.game.classList.remove('over');
  el.announce.textContent = '';
  el.line.hidden = true;
  el.hint.hidden = false;
  padResting(false);
  window.yanqing.exitStatus = null;
  term.reset();
  forgetScreen();
  view.flows = true; // the login is text
  showPicture(null);
  const c = new Console(term, ui, { transcript: replay?.transcript ?? false });
  con = c;
  game = null;
  window.yanqing.transcript = replay?.transcript ? '' : null;
  c.running = true;
  showHint();
  updateButtons();
  el.game.focus({ preventScroll: true });
  const saved = store.load();
  showSavedCode(saved);
  const [notice, play, input] = await Promise.all([
    fetchBytes('strings/notice1.rtq'),
    replay && !replay.bytes && replay.url ? fetchBytes(replay.url) : replay?.bytes ?? null,
    source.input?.url ? fetchBytes(source.input.url) : null,
  ]);
  if (c !== con) return; // started again meanwhile
  if (replay && !play) {
    ended(66, `无法读取回放文件 / cannot read the play ${printable(replay.name)}`);
    return;
  }
  if (source.input && !input) {
    ended(66, `无法读取输入文件 / cannot read the input ${printable(source.input.name)}`);
    return;
  }
  if (replay) replay.bytes = play;
  if (input) c.pipedInput = byteString(input);
  // Every game is recorded as it goes, for the player to download.
  const args = replay ? [`--replay=${replayPath}`, `--speed=${replay.speed}`] : [`--record=${recordPath}`];
  const mine = (f) => (...a) => {
    if (c === con) f(...a);
  };
  try {
    await createYanqing({
      page: c,
      arguments: args,
      noExitRuntime: false,
      instantiateWasm: instantiate,
      preRun: [(mod) => {
        const FS = mod.FS;
        FS.mkdirTree('/game/strings');
        FS.mkdirTree('/game/file');
        if (notice) FS.writeFile('/game/strings/notice1.rtq', notice);
        if (saved !== null) FS.writeFile(savePath, byteArray(saved));
        FS.mkdirTree('/plays');
        if (play) FS.writeFile(replayPath, play);
        if (c === con) game = mod;
        FS.chdir('/game');
      }],
      onExit: mine((status) => {
        if (replay?.transcript) window.yanqing.transcript = c.transcriptText;
        ended(status);
      }),
      onAbort: mine(() => ended(134, '游戏出错,已停止 / The game stopped on an error.')),
      print: (text) => console.log(text),
      printErr: (text) => {
        c.errors.push(text);
        console.warn(text);
      },
    });
    el.loading.hidden = true;
    keepOffline();
  } catch (e) {
    if (c === con && window.yanqing.exitStatus === null) ended(134, `游戏无法启动 / The game could not start: ${printable(String(e))}`);
  }
}

// After a control of the page: the keys go back to the game, or to its line.
function giveBackFocus() {
  if (!con?.running) return;
  if (con.inLineMode() && con.pipedInput === null) el.lineInput.focus({ preventScroll: true });
  else el.game.focus({ preventScroll: true });
}

// A line the page types for the player at the login: a new game's code, or
// the code saved in this browser.
function enterAtLogin(code) {
  if (!con?.atLogin() || !code) return;
  el.lineInput.value = code;
  con.showLine(code);
  con.submitLine();
}

// The player's own game: the page's address without a replay or an input
// file, kept so for a reload.
function ownGame() {
  const url = new URL(location.href);
  if (url.search) history.replaceState(null, '', url.pathname + url.hash);
  return { input: null };
}

// 新游戏 and 继续: the code at the login of the player's own game, started
// first if need be.
let codeAtLogin = null;
function beginOwnGame(code) {
  if (!code) return;
  if (con?.atLogin() && con.pipedInput === null && !session?.replay) {
    enterAtLogin(code);
    return;
  }
  codeAtLogin = code;
  start(ownGame());
}

// Opens a play from the player's own disk and replays it at its pace.
async function openPlay(file) {
  const bytes = new Uint8Array(await file.arrayBuffer());
  start({ replay: { name: file.name, url: null, bytes, speed: '1', transcript: false } });
}

// After the first game has loaded: the site's files kept for later visits.
// A newer build, once kept, is offered: taken, it loads the page again.
let offlineAsked = false;
function keepOffline() {
  if (offlineAsked || !('serviceWorker' in navigator) || !window.isSecureContext) return;
  offlineAsked = true;
  navigator.serviceWorker.register('sw.js').then((reg) => {
    const offer = () => {
      if (reg.waiting && navigator.serviceWorker.controller) el.update.hidden = false;
    };
    offer();
    reg.addEventListener('updatefound', () => {
      reg.installing?.addEventListener('statechange', offer);
    });
    el.update.addEventListener('click', () => {
      navigator.serviceWorker.addEventListener('controllerchange', () => location.reload(), { once: true });
      reg.waiting?.postMessage('take over');
    });
  }).catch((e) => console.warn('service worker:', e));
}

// --- the page's events ------------------------------------------------------

// The game has the keyboard while its box has the focus.
function gameHasFocus() {
  return document.hasFocus() && el.game.contains(document.activeElement);
}

function listen() {
  window.addEventListener('keydown', (e) => {
    if (!con?.running || !gameHasFocus()) return;
    if (con.inLineMode()) {
      // Piped input: the line comes from the file; only Ctrl+C counts.
      if (con.pipedInput !== null && isCtrlC(codeOf(e), e.ctrlKey, 'press')) con.cancelLine();
      return;
    }
    if (gameOwns(e)) e.preventDefault();
    e.stopPropagation();
    con.keyEvent(e, e.repeat ? 'repeat' : 'press');
  }, true);
  window.addEventListener('keyup', (e) => {
    if (!con?.running || !gameHasFocus() || con.inLineMode()) return;
    if (gameOwns(e)) e.preventDefault();
    e.stopPropagation();
    con.keyEvent(e, 'release');
  }, true);

  // Releases made while the page has no focus never arrive.
  const lost = () => {
    pad.forget();
    if (con?.running) con.focusLost();
  };
  window.addEventListener('blur', lost);
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') lost();
  });
  el.game.addEventListener('focusout', (e) => {
    const to = e.relatedTarget;
    if (!el.game.contains(to) && to !== el.lineInput) lost();
  });
  // The terminal's own text input never has the focus (a click, Tab): in
  // key mode an input method would take the letters there; a typed line
  // has the page's field. A tap on the game while a line is read opens the
  // phone's keyboard on that field.
  el.game.addEventListener('mousedown', (e) => {
    if (e.target.closest('#ended')) return;
    e.preventDefault();
    e.stopPropagation();
    if (con?.inLineMode() && con.pipedInput === null) el.lineInput.focus();
    else el.game.focus();
  }, true);
  el.game.addEventListener('focusin', (e) => {
    if (e.target.closest('.xterm')) {
      if (con?.inLineMode() && con.pipedInput === null) el.lineInput.focus();
      else el.game.focus();
    }
  });
  const wheel = new Wheel((direction, at) => con?.wheel(direction, at));
  el.game.addEventListener('wheel', (e) => {
    e.preventDefault();
    e.stopPropagation();
    if (con?.running) wheel.take(e);
  }, { capture: true, passive: false });

  // The typed line: what the field holds is the line, echoed as it changes;
  // composition (an input method) shows once it is done.
  el.lineInput.addEventListener('input', (e) => {
    if (!e.isComposing) con?.showLine(el.lineInput.value);
  });
  el.lineInput.addEventListener('compositionend', () => con?.showLine(el.lineInput.value));
  el.lineInput.addEventListener('keydown', (e) => {
    if (isCtrlC(codeOf(e), e.ctrlKey, 'press')) {
      e.preventDefault();
      con?.cancelLine();
    }
  });
  el.bar.addEventListener('submit', (e) => {
    e.preventDefault();
    if (!con?.inLineMode()) return;
    con.showLine(el.lineInput.value);
    con.submitLine();
  });

  // The same again: the game, the replay or the piped input just played.
  // A replay's end leads to the player's own game.
  el.restart.addEventListener('click', () => start(session?.replay ? ownGame() : session ?? sourceFromAddress()));
  el.download.addEventListener('click', () => downloadPlay());
  el.newGame.addEventListener('click', () => beginOwnGame(newGameCode));
  el.continueGame.addEventListener('click', () => beginOwnGame(store.load()?.trim()));
  // A click that lands on no control of the page's gives the keys back to
  // the game (or to its typed line).
  document.addEventListener('mousedown', (e) => {
    if (e.button !== 0 || e.target.closest('button, a, input, select, textarea, summary, label, [tabindex], #pad')) return;
    e.preventDefault();
    giveBackFocus();
  });
  el.openPlay.addEventListener('click', () => el.playFile.click());
  el.playFile.addEventListener('change', () => {
    const file = el.playFile.files?.[0];
    el.playFile.value = '';
    if (file) openPlay(file);
  });
  el.padToggle.addEventListener('click', () => {
    showPad(!padShown());
    showHint();
    giveBackFocus();
  });
  el.padPage.addEventListener('click', () => {
    showPadPage(el.pad.dataset.page !== 'digits');
    giveBackFocus();
  });
  // The game's own end arrives as an ExitStatus thrown out of its last wait.
  window.addEventListener('unhandledrejection', (e) => {
    if (e.reason && e.reason.name === 'ExitStatus') e.preventDefault();
  });
  window.addEventListener('error', (e) => {
    if (e.error && e.error.name === 'ExitStatus') e.preventDefault();
  });
}

// Fits the terminal to its room now, and again whenever the room changes
// (a resized window, a phone turned, the pad shown or hidden).
function fitTerminal() {
  const f = chooseFit(roomOf(el.game), cell, window.devicePixelRatio || 1);
  view.base = f;
  if (term.cols !== f.cols || term.rows !== f.rows) {
    term.resize(f.cols, f.rows);
    con?.resized();
  }
  // The picture again, for the new room, once the game has drawn it anew.
  showPicture(null);
  if (!view.flows && con?.waitingFor === 'key') term.write('', () => !view.flows && showPicture(usedCells()));
}

// Kept once the page's first words are on the screen, as the browser
// reports them shown; or after a second, for a page opened behind others
// paints nothing.
function firstPaint() {
  return new Promise((resolve) => {
    let observer = null;
    const done = () => {
      observer?.disconnect();
      clearTimeout(timer);
      resolve();
    };
    const timer = setTimeout(done, 1000);
    if (!PerformanceObserver.supportedEntryTypes?.includes('paint')) {
      requestAnimationFrame(() => afterThisTask(done));
      return;
    }
    observer = new PerformanceObserver((list) => {
      if (list.getEntriesByName('first-contentful-paint').length > 0) done();
    });
    observer.observe({ type: 'paint', buffered: true });
  });
}

// The terminal's own style sheet, wanted only once the terminal opens: it
// holds back no paint of the page.
function loadStyle(href) {
  return new Promise((resolve, reject) => {
    const link = document.createElement('link');
    link.rel = 'stylesheet';
    link.href = href;
    link.addEventListener('load', resolve);
    link.addEventListener('error', () => reject(new Error(`${href} could not be loaded`)));
    document.head.append(link);
  });
}

async function boot() {
  el.padToggle.setAttribute('aria-pressed', String(padShown()));
  if (wideLayout.matches) el.help.open = true;
  showSavedCode(store.load());
  if (typeof WebAssembly !== 'object') {
    showFailure('这个浏览器不支持 WebAssembly,无法运行游戏。请换用新版的浏览器。',
      'This browser has no WebAssembly: the game cannot run here. Please use a recent browser.');
    return;
  }
  // Everything the game needs is fetched from here, all at once, once the
  // page has been painted: nothing of it holds back the first paint, nor
  // takes bandwidth from what that paint waits for.
  await firstPaint();
  compileGame().catch(() => {}); // the wasm is fetched and compiled while the rest loads
  const fontLoaded = document.fonts.load(`16px "${fontFamily}"`, '我').catch(() => []);
  let xterm;
  try {
    [xterm, { default: createYanqing }] = await Promise.all([
      import('./xterm/xterm.mjs'), import('./yanqing.js'), loadStyle('xterm/xterm.css'),
    ]);
  } catch (e) {
    console.warn(e);
    showFailure('无法加载游戏的文件,请检查网络后重新加载。',
      'A file of the game could not be loaded: check the connection and reload.');
    return;
  }
  // The cells are measured on the bundled font, never on a fallback.
  await fontLoaded;
  const family = getComputedStyle(document.documentElement).getPropertyValue('--cjk-mono').trim();
  cell = measureFont(family);
  const f = chooseFit(roomOf(el.game), cell, window.devicePixelRatio || 1);
  view.base = f;
  term = new xterm.Terminal({
    cols: f.cols, rows: f.rows, fontSize: f.fontSize, theme,
    fontFamily: family,
    lineHeight: 1,
    allowProposedApi: true,
    cursorBlink: false,
    // The game draws whole screens: the view never scrolls back, and the
    // wheel is the game's.
    scrollback: 0,
    convertEol: false,
  });
  await nextTask();
  term.open(el.terminal);
  await nextTask();
  term.unicode.register(gbkWidths);
  term.unicode.activeVersion = gbkWidths.version;
  term.attachCustomWheelEventHandler(() => false);
  window.yanqing = {
    terminal: term, exitStatus: null, transcript: null, restart: () => start(), recordedPlay,
    get console() {
      return con;
    },
    theme,
    // The game's own keyboard as the game named it, which the pad is made of.
    get ownKeys() {
      return pad?.codes.split(' ').filter(Boolean) ?? [];
    },
  };
  pad = new Pad(el.pad, (code, type, ctrl, at) => {
    // Input, for the terminal: it shows the game's answer at once rather
    // than behind a timer (which a browser holds back while a finger is down).
    term.input('', true);
    con?.padEvent(code, type, ctrl, at);
  });
  listen();
  new ResizeObserver(() => fitTerminal()).observe(el.game);
  start();
}

boot();
