// The browser suite's tools: the built site served from build/web/, headless
// Chromium through playwright-core, and the game's screen read back from the
// page's terminal, with colours.
import { createServer } from 'node:http';
import { readFileSync } from 'node:fs';
import { readFile, stat } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const root = path.resolve(here, '../..');
export const site = path.join(root, 'build/web');

// Every wait for a screen ends by this deadline; YANQING_TIMEOUT_SCALE
// stretches it on a slow machine.
export const deadlineMs = 10_000 * Number(process.env.YANQING_TIMEOUT_SCALE || 1);

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.woff2': 'font/woff2',
  '.webmanifest': 'application/manifest+json',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.txt': 'text/plain; charset=utf-8',
};

// The kept plays are served under /plays/, for the page to replay them, and
// the suite's input files under /inputs/, for ?input=.
export const plays = path.join(root, 'tests/plays');
export const inputs = path.join(here, 'inputs');
// axe-core, for the audits, under /axe/: a script of the site's own, as
// the page's policy wants.
const mounts = [['/plays/', plays], ['/inputs/', inputs], ['/axe/', path.join(root, 'node_modules/axe-core')]];

// The file sent for a request: the precompressed .br or .gz beside it when
// the browser takes that encoding, as a host with brotli_static or
// gzip_static sends it.
async function encoded(file, acceptEncoding) {
  const taken = acceptEncoding.split(',').map((e) => e.trim().split(';')[0]);
  for (const [name, suffix] of [['br', '.br'], ['gzip', '.gz']]) {
    if (!taken.includes(name)) continue;
    try {
      return { body: await readFile(file + suffix), encoding: name };
    } catch { /* none beside it */ }
  }
  return { body: await readFile(file), encoding: null };
}

// The policy index.html states for hosts that send none.
export function pagePolicy() {
  const page = readFileSync(path.join(site, 'index.html'), 'utf8');
  const m = /<meta\s+http-equiv="Content-Security-Policy"\s+content="([^"]*)"/i.exec(page);
  if (!m) throw new Error('index.html states no Content-Security-Policy');
  return m[1].replace(/&#39;|&apos;/g, "'").replace(/&quot;/g, '"').replace(/&amp;/g, '&').trim().replace(/;$/, '');
}

// The safety headers scripts/web_serve.py sends, sent by the suite's server
// too, so that every case plays under them.
export function safetyHeaders() {
  return {
    'Content-Security-Policy': `${pagePolicy()}; frame-ancestors 'self'`,
    'X-Content-Type-Options': 'nosniff',
    'Referrer-Policy': 'no-referrer',
  };
}

// A static server for the site, as a host would serve it: compressed,
// with validators and the safety headers. Counts the bytes of the bodies it sends (`sent`), and
// can be told to refuse files (`refuse`, a set of paths), as a host whose
// connection broke, or to send other bytes for one (`replace`, path to
// text), as a host with a newer build.
export async function serveSite() {
  const counter = { sent: 0, refuse: new Set(), replace: new Map() };
  const safety = safetyHeaders();
  const server = createServer(async (req, res) => {
    for (const [k, v] of Object.entries(safety)) res.setHeader(k, v);
    const url = new URL(req.url, 'http://localhost');
    const name = decodeURIComponent(url.pathname);
    const [prefix, base] = mounts.find(([p]) => name.startsWith(p)) ?? ['/', site];
    let file = path.normalize(path.join(base, name.slice(prefix.length - 1)));
    if (!file.startsWith(base)) {
      res.writeHead(403).end();
      return;
    }
    if (url.pathname.endsWith('/')) file = path.join(file, 'index.html');
    if (counter.refuse.has(url.pathname)) {
      res.writeHead(503).end();
      return;
    }
    try {
      const { mtimeMs } = await stat(file);
      const replaced = counter.replace.get(url.pathname);
      const { body, encoding } = replaced
        ? { body: Buffer.from(replaced), encoding: null }
        : await encoded(file, req.headers['accept-encoding'] ?? '');
      const etag = `"${Math.floor(mtimeMs).toString(16)}-${body.length.toString(16)}-${encoding ?? 'identity'}"`;
      const headers = {
        'Content-Type': types[path.extname(file)] || 'application/octet-stream',
        'Cache-Control': 'no-cache',
        ETag: etag,
        Vary: 'Accept-Encoding',
      };
      if (encoding) headers['Content-Encoding'] = encoding;
      if ((req.headers['if-none-match'] ?? '').split(',').map((t) => t.trim()).includes(etag)) {
        res.writeHead(304, headers).end();
        return;
      }
      res.writeHead(200, { ...headers, 'Content-Length': body.length });
      counter.sent += body.length;
      res.end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}/`, counter,
    close: () => new Promise((r) => {
      server.closeAllConnections();
      server.close(r);
    }),
  };
}

export async function launch() {
  return chromium.launch({
    executablePath: process.env.YANQING_CHROMIUM || '/usr/bin/chromium',
    headless: true,
  });
}

// The screens the page is played on: a laptop's window, and a phone held
// upright (a touch screen, the phone's own keyboard, three device pixels
// to a CSS pixel).
export const profiles = {
  desktop: { viewport: { width: 1000, height: 800 } },
  laptop: { viewport: { width: 1280, height: 800 } },
  wide: { viewport: { width: 1366, height: 768 } },
  phone: { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true, deviceScaleFactor: 3 },
  landscape: { viewport: { width: 844, height: 390 }, hasTouch: true, isMobile: true, deviceScaleFactor: 3 },
};

// A page of its own (a fresh context: an empty localStorage) that fails the
// test on any request outside the site and on any page error.
// `init`: a script run before the page's own (with `initArg`);
// `allow`: console errors the case expects (a file it has the server refuse);
// `beforeGoto`: set the page up before it loads.
export async function openGame(browser, url,
  { init, initArg, watch = true, query = '', profile = 'desktop', context: given, allow = null, beforeGoto } = {}) {
  const context = given ?? await browser.newContext(profiles[profile]);
  context.setDefaultTimeout(deadlineMs);
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('console', (m) => {
    if (m.type() === 'error' && !(allow && allow.test(m.text()))) problems.push(`console error: ${m.text()}`);
  });
  page.on('request', (r) => {
    if (!r.url().startsWith(url)) problems.push(`request outside the site: ${r.url()}`);
  });
  if (init) await page.addInitScript(init, initArg);
  if (beforeGoto) await beforeGoto(page);
  await page.goto(url + query);
  if (watch) await instrument(page);
  return { context, page, problems };
}

// The screen as text, one string a row, wide glyphs once (their second
// cell dropped).
export async function screenLines(page) {
  return page.evaluate(() => {
    const b = window.yanqing.terminal.buffer.active;
    const lines = [];
    for (let y = 0; y < window.yanqing.terminal.rows; y++)
      lines.push(b.getLine(b.viewportY + y).translateToString(true));
    return lines;
  });
}

export async function screenText(page) {
  return (await screenLines(page)).join('\n');
}

// Waits until every text is on the screen (or, with `gone`, none of them);
// on timeout the message shows the screen.
export async function waitFor(page, texts, { gone = false, timeout = deadlineMs } = {}) {
  const want = Array.isArray(texts) ? texts : [texts];
  try {
    await page.waitForFunction(
      ([want, gone]) => {
        const t = window.yanqing?.terminal;
        if (!t) return false;
        const b = t.buffer.active;
        let all = '';
        for (let y = 0; y < t.rows; y++) all += b.getLine(b.viewportY + y).translateToString(true) + '\n';
        return want.every((w) => all.includes(w) !== gone);
      },
      [want, gone],
      { timeout, polling: 'raf' },
    );
  } catch (e) {
    throw new Error(`waiting for ${gone ? 'the end of ' : ''}${JSON.stringify(want)}: ${e.message}\n` +
      `screen:\n${await screenText(page)}`);
  }
}

// The colour of the first occurrence of a text on the screen: the palette
// index of its first cell (8 grey, 10 bright green, ...), -1 for the default,
// null when the text is not there.
export async function colourOf(page, text) {
  return page.evaluate((text) => {
    const t = window.yanqing.terminal;
    const b = t.buffer.active;
    for (let y = 0; y < t.rows; y++) {
      const line = b.getLine(b.viewportY + y);
      // Find the text cell by cell, so that wide glyphs count once.
      const cells = [];
      for (let x = 0; x < t.cols; x++) {
        const c = line.getCell(x);
        if (c.getWidth() === 0) continue;
        cells.push({ ch: c.getChars() || ' ', cell: c });
      }
      const str = cells.map((c) => c.ch).join('');
      const at = str.indexOf(text);
      if (at < 0) continue;
      const cell = cells[Array.from(str.slice(0, at)).length].cell;
      return cell.isFgPalette() ? cell.getFgColor() : -1;
    }
    return null;
  }, text);
}

// Every distinct colour along a text's cells.
export async function cellsOf(page, row) {
  return page.evaluate((row) => {
    const t = window.yanqing.terminal;
    const b = t.buffer.active;
    const line = b.getLine(b.viewportY + row);
    const out = [];
    for (let x = 0; x < t.cols; x++) {
      const c = line.getCell(x);
      out.push({ ch: c.getChars(), width: c.getWidth(), fg: c.isFgPalette() ? c.getFgColor() : -1 });
    }
    return out;
  }, row);
}

// A key held: down, then (after `until` has shown, when given) up.
export async function hold(page, keys, until) {
  for (const k of keys) await page.keyboard.down(k);
  if (until) await until();
  for (const k of [...keys].reverse()) await page.keyboard.up(k);
}

export async function tap(page, key, until) {
  return hold(page, [key], until);
}

// Types a line in the terminal and ends it with Enter.
export async function typeLine(page, text) {
  await page.keyboard.type(text);
  await page.keyboard.press('Enter');
}

export const loginPrompt = '请输入读档码(./file/userdata.txt)';
export const homeLine = '请选择想要游玩的章节:';

// The game reads a typed line: the page's text field shows, with the focus.
export async function waitLineMode(page) {
  await page.waitForFunction(
    () => !document.getElementById('line').hidden && document.activeElement?.id === 'line-input', null,
    { timeout: deadlineMs, polling: 'raf' });
}

// From a fresh page to the home screen with a code.
export async function login(page, code = 'x0an') {
  await waitFor(page, loginPrompt);
  await waitLineMode(page);
  await typeLine(page, code);
  await waitFor(page, homeLine);
}

// Watches the page's terminal: every write with its time, when it reached
// the buffer, and the frames (a write that starts a screen) parsed so far;
// every keydown and every pointerdown with its event time and when the page
// heard it. Installed after the page has loaded.
export async function instrument(page) {
  await page.waitForFunction(() => window.yanqing?.terminal, null, { timeout: deadlineMs });
  await page.evaluate(() => {
    if (window.__probe) return;
    const t = window.yanqing.terminal;
    const probe = (window.__probe = { writes: [], frames: 0, keys: [] });
    const write = t.write.bind(t);
    t.write = (data, done) => {
      const entry = { at: performance.now(), data: String(data), parsedAt: null };
      probe.writes.push(entry);
      write(data, () => {
        entry.parsedAt = performance.now();
        if (entry.data.includes('\x1b[H')) probe.frames++;
        if (done) done();
      });
    };
    // After the page's own listener: whether it took the key from the browser.
    // `at` when the event happened, `handled` when the page heard it.
    window.addEventListener('keydown', (e) => probe.keys.push({
      code: e.code, ctrl: e.ctrlKey, at: e.timeStamp, handled: performance.now(), prevented: e.defaultPrevented,
    }), true);
    probe.touches = [];
    window.addEventListener('pointerdown', (e) => probe.touches.push({
      code: e.target.closest?.('button[data-code]')?.dataset.code ?? null, at: e.timeStamp, handled: performance.now(),
    }), true);
  });
}

export async function frames(page) {
  return page.evaluate(() => window.__probe.frames);
}

export async function waitFrame(page, mark, what = 'a new frame') {
  try {
    await page.waitForFunction((mark) => window.__probe.frames > mark, mark, {
      timeout: deadlineMs, polling: 'raf',
    });
  } catch (e) {
    throw new Error(`waiting for ${what}: ${e.message}\nscreen:\n${await screenText(page)}`);
  }
}

// A key as a player presses it: once the game waits for a key, down until
// it has drawn its next frame, then let go. `keys` is a route: "SSD" is S,
// S, D one after another. (Pressed before the wait, a key could count for
// a frame the game was still drawing for the key before.)
export async function key(page, k) {
  await waitKeyWait(page, `the key wait for ${k}`, { timeout: 3 * deadlineMs });
  const mark = await frames(page);
  await page.keyboard.down(k);
  await waitFrame(page, mark, `the frame after ${k}`);
  await page.keyboard.up(k);
}

export async function keys(page, route) {
  for (const k of route.replace(/\s+/g, '')) await key(page, k.toLowerCase());
}

// Where "我" stands on a level's map, which begins below the status line
// and an empty line; every cell is two columns wide.
export async function player(page) {
  return page.evaluate(() => {
    const t = window.yanqing.terminal;
    const b = t.buffer.active;
    for (let row = 0; row < 20; row++) {
      const line = b.getLine(b.viewportY + 2 + row);
      for (let col = 0; 2 * col < t.cols; col++)
        if (line.getCell(2 * col).getChars() === '我') return [row, col];
    }
    return null;
  });
}

// Waits until "我" stands at [row, col] on a level's map.
export async function waitPlayer(page, at, what = `the player at ${JSON.stringify(at)}`) {
  try {
    await page.waitForFunction(([row, col]) => {
      const t = window.yanqing.terminal;
      const b = t.buffer.active;
      return b.getLine(b.viewportY + 2 + row)?.getCell(2 * col)?.getChars() === '我';
    }, at, { timeout: deadlineMs, polling: 'raf' });
  } catch (e) {
    throw new Error(`waiting for ${what}: ${e.message}\nscreen:\n${await screenText(page)}`);
  }
}

// Console attribute of a terminal palette index: the terminal orders its
// colours red, green, blue, the console blue, green, red.
export function attributeOf(paletteIndex) {
  if (paletteIndex < 0) return paletteIndex;
  return (paletteIndex & 0b1010) | ((paletteIndex & 1) << 2) | ((paletteIndex & 4) >> 2);
}

export async function attributeOfText(page, text) {
  const c = await colourOf(page, text);
  return c === null ? null : attributeOf(c);
}

// Through the control panel from the home screen: Ctrl+E, the keys, B.
export async function controlPanel(page, route) {
  await waitKeyWait(page, 'the home screen');
  const mark = await frames(page);
  await page.keyboard.down('Control');
  await page.keyboard.down('e');
  await waitFrame(page, mark);
  await waitFor(page, '控制台(第1页)');
  await page.keyboard.up('e');
  await page.keyboard.up('Control');
  await keys(page, route);
  await key(page, 'b');
  await waitFor(page, homeLine);
}

// From the home screen through the level list and the launch screen (its
// three seconds) to the level's first turn.
export async function launchLevel(page, levelKey, title, status) {
  await key(page, '1');
  await waitFor(page, '开始冒险吧!');
  await key(page, levelKey);
  await waitFor(page, ['游戏将在3秒后开始', title]);
  await waitFor(page, status);
}

export async function savedCodeShown(page) {
  return page.evaluate(() => document.getElementById('saved-code').textContent);
}

export async function exitStatus(page) {
  return page.evaluate(() => window.yanqing.exitStatus);
}

export async function waitExit(page, { timeout = deadlineMs } = {}) {
  await page.waitForFunction(() => (window.yanqing?.exitStatus ?? null) !== null, null, { timeout });
  return exitStatus(page);
}

// The game waits for a key (not for the time, nor for a typed line), with
// none queued for it.
export async function waitKeyWait(page, what = 'a key wait', { timeout = deadlineMs } = {}) {
  try {
    await page.waitForFunction(() => window.yanqing?.console?.waitingFor === 'key' && window.yanqing.console.keys.length === 0, null,
      { timeout, polling: 'raf' });
  } catch (e) {
    throw new Error(`waiting for ${what}: ${e.message}\nscreen:\n${await screenText(page)}`);
  }
}

// The pth percentile of the figures.
export function percentile(xs, p) {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor((p / 100) * s.length))];
}

// How long the home screen takes to show the frame an input brings,
// `count` times: from each input the page's probe notes in its list
// `inputs` ('keys' or 'touches') to that frame in the terminal's buffer.
// `press` makes one input that the home screen answers by drawing again.
export async function inputToFrameMs(page, inputs, press, count = 40) {
  const latencies = [];
  for (let i = 0; i < count; i++) {
    await waitKeyWait(page, 'the home screen');
    const before = await page.evaluate((list) => ({ inputs: window.__probe[list].length, writes: window.__probe.writes.length }), inputs);
    await press();
    latencies.push(await page.evaluate(({ list, before }) => {
      const p = window.__probe;
      const down = p[list][before.inputs].at;
      const frame = p.writes.slice(before.writes).find((w) => w.data.includes('\x1b[H'));
      return frame.parsedAt - down;
    }, { list: inputs, before }));
  }
  return latencies;
}

// Watches every key event the game takes from the page from now on, with
// the name keyCode() gives it and its time. Gives a function that hands
// over (and forgets) those taken so far, each as { key, code, at }.
export async function watchTakenKeys(page) {
  await page.evaluate(() => {
    window.__taken = [];
    const c = window.yanqing.console;
    const take = c.takeKey.bind(c);
    c.takeKey = () => {
      const key = take();
      if (key >= 0) window.__taken.push({ key, code: c.keyCode(), at: c.keyTime() });
      return key;
    };
  });
  return () => page.evaluate(() => window.__taken.splice(0));
}

// axe-core's findings on the page as it stands, serious and critical ones,
// each as "impact id: what (how many)".
export async function axeFindings(page) {
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.addScriptTag({ url: '/axe/axe.min.js' });
  return page.evaluate(async () => {
    const r = await window.axe.run(document);
    return r.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical')
      .map((v) => `${v.impact} ${v.id}: ${v.nodes.map((n) => n.target.join(' ')).slice(0, 4).join(', ')} (${v.nodes.length})`);
  });
}

// --- the touch screen -------------------------------------------------------

// Fingers on the on-screen pad, through the DevTools protocol (Playwright's
// own touch screen has one finger, and lifts it at once).
export class Fingers {
  constructor(page, cdp) {
    this.page = page;
    this.cdp = cdp;
    this.points = [];
  }

  static async of(page) {
    return new Fingers(page, await page.context().newCDPSession(page));
  }

  async centre(selector) {
    const box = await this.page.locator(selector).boundingBox();
    if (!box) throw new Error(`${selector} is not shown`);
    return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  }

  // The pad's page that shows a key: its digits are on a page of their
  // own. Turned by a tap on the page's key, with no finger down.
  async pageFor(code) {
    const want = /^Digit/.test(code) ? 'digits' : /^Key/.test(code) ? 'letters' : null;
    const page = await this.page.getAttribute('#pad', 'data-page');
    if (want === null || page === want) return;
    if (this.points.length) throw new Error(`${code} is on the other page of the pad, under a held finger`);
    await this.tap('#pad-page');
    await this.page.waitForFunction((want) => document.getElementById('pad').dataset.page === want, want,
      { timeout: deadlineMs });
  }

  // Another finger on the element (a pad key by its code: 'KeyD').
  async down(target) {
    const key = /^[A-Z]/.test(target);
    if (key) await this.pageFor(target);
    const selector = key ? `#pad button[data-code="${target}"]` : target;
    await this.downAt(await this.centre(selector));
  }

  // Another finger at a point found before: nothing between the call and
  // the touch.
  async downAt(at) {
    this.points.push({ ...at, id: this.points.length + 1 });
    await this.cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: this.points });
  }

  // Fingers landing together on the keys: one touch with every point.
  async downTogether(codes) {
    for (const code of codes) await this.pageFor(code);
    for (const code of codes)
      this.points.push({ ...(await this.centre(`#pad button[data-code="${code}"]`)), id: this.points.length + 1 });
    await this.cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: this.points });
  }

  // Every finger lifted.
  async up() {
    if (this.points.length === 0) return;
    this.points = [];
    await this.cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  }

  // The touches cancelled (the system took them: a call, a gesture).
  async cancel() {
    this.points = [];
    await this.cdp.send('Input.dispatchTouchEvent', { type: 'touchCancel', touchPoints: [] });
  }

  // The keys held together until the game has drawn its next frame (or
  // `until` has shown), then let go.
  async hold(codes, until) {
    for (const c of codes) if (this.points.length === 0) await this.pageFor(c);
    const mark = await frames(this.page);
    for (const c of codes) await this.down(c);
    if (until) await until();
    else await waitFrame(this.page, mark, `the frame after ${codes.join('+')} on the pad`);
    await this.up();
  }

  async tap(target) {
    await this.down(target);
    await this.up();
  }
}

// The pad key for a route's key name, or null when the pad has none.
export function padCode(k) {
  if (/^[WASDBYNTEKZ]$/.test(k)) return `Key${k}`;
  if (/^[0-9]$/.test(k)) return `Digit${k}`;
  if (k === ' ' || k === '-' || k === '.') return 'Space';
  return null;
}

// A route (tests/plays/*.route) as steps: {line} for a typed line, {keys}
// for a key wait with the keys held together ('^' before a key: Ctrl with
// it).
export function routeSteps(text) {
  const steps = [];
  for (const raw of text.replace(/#.*$/gm, '').split(/\s+/)) {
    if (!raw) continue;
    if (raw.startsWith('>')) {
      steps.push({ line: raw.slice(1) });
      continue;
    }
    if (raw.startsWith('=')) {
      for (const ch of raw.slice(1)) steps.push({ keys: [ch === '.' ? ' ' : ch] });
      continue;
    }
    const [word, times = '1'] = raw.split('@')[0].split('*');
    const keys = word === '-' ? [' '] : word.startsWith('^') ? ['Ctrl', word[1]] : Array.from(word);
    for (let i = 0; i < Number(times); i++) steps.push({ keys });
  }
  return steps;
}
