// The browser suite's cases for the page around the game: a phone's touch
// screen and its own keyboard, the terminal fitted to the window, the end of
// a game, the bundled font, the way in, offline visits, loading, and the
// page's side of the game's interface. Each gets `env` and throws on failure.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { get } from 'node:http';
import path from 'node:path';
import { createInterface } from 'node:readline';
import * as h from './harness.mjs';
import { printable } from '../../web/printable.js';

const homeLast = '冷知识:按下Ctrl+E即可进入控制台!';
const level1Title = '第一关:初探矩阵';
const level1Start = '尝试着使用W,A,S,D控制角色进入大门吧!';
const won = '恭喜解锁第二关:千万别手欠!';
const saved = (code) => `./file/userdata.txt修改已生效:${code}`;

// The login through a phone's own keyboard: text inserted with no key
// events, as a soft keyboard sends it, then its Enter.
async function softLogin(page, code) {
  await h.waitFor(page, h.loginPrompt);
  await h.waitLineMode(page);
  await page.keyboard.insertText(code);
  await h.waitFor(page, code);
  await page.keyboard.press('Enter');
  await h.waitFor(page, h.homeLine);
}

// Plays a kept route's steps on the pad alone, each key held until the game
// has drawn its frame. Stops before a key the pad does not carry (the
// routes end on Ctrl+C); the lines are typed on the phone's keyboard.
async function playOnPad(page, fingers, steps) {
  for (const [i, step] of steps.entries()) {
    if (step.line !== undefined) {
      if (step.line === 'x0an') {
        await h.waitLineMode(page);
        await fingers.tap('#new-game'); // a new game's code, entered by the page
      } else {
        await h.waitLineMode(page);
        await page.keyboard.insertText(step.line);
        await page.keyboard.press('Enter');
      }
      continue;
    }
    const codes = step.keys.map((k) => (k === 'Ctrl' ? 'ControlLeft' : h.padCode(k)));
    if (codes.includes(null)) return steps.slice(i);
    // A story may type for a while before its key wait.
    await h.waitKeyWait(page, `step ${i + 1} (${step.keys.join('+')})`, { timeout: 3 * h.deadlineMs });
    await fingers.hold(codes);
  }
  return [];
}

// From a fresh page on a phone to level 1's first turn, by the pad: the
// code typed on the phone's keyboard, 1, then 4.
async function level1OnPad(page, fingers, code = 'xaan') {
  await softLogin(page, code);
  await fingers.hold(['Digit1']);
  await h.waitFor(page, '开始冒险吧!');
  await fingers.hold(['Digit4']);
  await h.waitFor(page, ['游戏将在3秒后开始', level1Title]);
  await h.waitFor(page, level1Start);
  await h.waitKeyWait(page, 'the first turn');
}

// Where an element lies, and the viewport.
async function boxes(page, selectors) {
  return page.evaluate((selectors) => ({
    viewport: { width: innerWidth, height: innerHeight },
    ...Object.fromEntries(selectors.map((s) => [s, document.querySelector(s)?.getBoundingClientRect().toJSON()])),
  }), selectors);
}

function inside(box, viewport) {
  return box && box.width > 0 && box.height > 0 && box.left >= 0 && box.top >= 0 &&
    box.right <= viewport.width + 0.5 && box.bottom <= viewport.height + 0.5;
}

// What a screen looks like on the page: whether the page scrolls sideways,
// the font, and the part of the terminal the frame takes (to its widest
// line and its last), in cells, in CSS px and as a share of the window's
// width, and whether that part lies inside the game's box; the game's lines
// wrapped (with `lines`: a picture's never are).
async function shownPart(page, { lines = true } = {}) {
  return page.evaluate((lines) => {
    const t = window.yanqing.terminal;
    const b = t.buffer.active;
    const screen = document.querySelector('.xterm-screen').getBoundingClientRect();
    const box = document.getElementById('game').getBoundingClientRect();
    const cell = { width: screen.width / t.cols, height: screen.height / t.rows };
    let cols = 0;
    let rows = 0;
    const wrapped = [];
    for (let y = 0; y < t.rows; y++) {
      const line = b.getLine(b.viewportY + y);
      if (y > 0 && line.isWrapped) wrapped.push(b.getLine(y - 1).translateToString(true));
      if (line.translateToString(true) === '') continue;
      for (let x = t.cols - 1; x >= 0; x--) {
        const c = line.getCell(x);
        if (c.getChars() && c.getChars() !== ' ') {
          cols = Math.max(cols, x + c.getWidth());
          break;
        }
      }
      rows = y + 1;
    }
    const part = { left: screen.left, top: screen.top, right: screen.left + cols * cell.width, bottom: screen.top + rows * cell.height };
    return {
      scrolls: document.scrollingElement.scrollWidth > innerWidth,
      inside: part.left >= box.left - 0.5 && part.right <= box.right + 0.5 && part.top >= box.top - 0.5 && part.bottom <= box.bottom + 0.5,
      fontSize: t.options.fontSize, cols, rows, width: cols * cell.width, share: (cols * cell.width) / innerWidth,
      cell: cell.width, wrapped: lines ? wrapped : [],
    };
  }, lines);
}

// scripts/web's own server (scripts/web_serve.py) on a free port, until stopped.
async function startServer() {
  const child = spawn('python3', [path.join(h.root, 'scripts/web_serve.py'), h.site, '0'], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const lines = createInterface({ input: child.stdout });
  const url = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('scripts/web_serve.py did not start')), h.deadlineMs);
    lines.once('line', (line) => {
      clearTimeout(timer);
      resolve(/^serving (\S+)$/.exec(line)?.[1]);
    });
    child.once('exit', (code) => reject(new Error(`scripts/web_serve.py ended: ${code}`)));
  });
  return { url, stop: () => child.kill() };
}

// One request, its status, headers and body as sent (not decoded).
function request(url, headers = {}) {
  return new Promise((resolve, reject) => {
    get(url, { headers }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
    }).on('error', reject);
  });
}

export const cases = [
  {
    name: 'on a phone: the login through the phone\'s own keyboard, a tap on the game giving it the field',
    async run(env) {
      const { page } = await env.open({ profile: 'phone' });
      await h.waitFor(page, h.loginPrompt);
      await h.waitLineMode(page);
      // As on iOS, where the keyboard opens only from a tap: the field has
      // lost the focus, and a tap on the game gives it back.
      await page.evaluate(() => document.getElementById('line-input').blur());
      await page.touchscreen.tap(200, 300);
      await h.waitLineMode(page);
      assert.ok(await page.isVisible('#line-input'), 'a field to type in');
      // An Android keyboard: keyCode 229, no code, the text as input.
      await page.evaluate(() => {
        const field = document.getElementById('line-input');
        field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Unidentified', keyCode: 229, bubbles: true }));
      });
      await page.keyboard.insertText('x0');
      await h.waitFor(page, 'x0');
      // An input method's composition shows once it is done.
      const cdp = await page.context().newCDPSession(page);
      await cdp.send('Input.imeSetComposition', { text: 'a', selectionStart: 1, selectionEnd: 1 });
      await cdp.send('Input.insertText', { text: 'a' });
      await h.waitFor(page, 'x0a');
      await page.keyboard.insertText('n');
      await h.waitFor(page, 'x0an');
      assert.equal(await page.inputValue('#line-input'), 'x0an');
      assert.equal(await h.attributeOfText(page, 'x0an'), 7, 'echoed in white');
      await page.keyboard.press('Enter');
      await h.waitFor(page, [h.homeLine, homeLast]);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'game', 'the keys go back to the game');
      assert.ok(await page.isHidden('#line'), 'the field goes with its line');
      assert.ok(await page.isVisible('#pad'), 'the pad shows on a touch screen');
    },
  },
  {
    name: 'the pad has a key for every key of the game\'s own keyboard, each named by its key and its label, thumb-sized on a phone, and Ctrl+Z by two fingers opens the notice board',
    async run(env) {
      // What any screen tests, at the least: the pad is made from the
      // game's list, and that list has these.
      const known = ['KeyW', 'KeyA', 'KeyS', 'KeyD', ...Array.from({ length: 10 }, (_, i) => `Digit${i}`),
        'KeyB', 'KeyY', 'KeyN', 'KeyE', 'KeyT', 'KeyK', 'KeyZ', 'Space', 'ControlLeft'];
      const table = [
        // profile, the least key size, the least gap
        ['phone', 44, 6],
        ['small phone', 44, 6],
        ['landscape', 44, 6],
        ['laptop', 40, 6],
      ];
      const figures = [];
      for (const [profile, least, leastGap] of table) {
        const options = profile === 'small phone'
          ? { context: await env.browser.newContext({ ...h.profiles.phone, viewport: { width: 360, height: 640 } }) }
          : { profile };
        const { page } = await env.open(options);
        await h.waitFor(page, h.loginPrompt);
        if (profile === 'laptop') await page.click('#pad-toggle');
        await page.waitForFunction(() => window.yanqing.ownKeys.length > 0, null, { timeout: h.deadlineMs });
        const own = await page.evaluate(() => window.yanqing.ownKeys);
        for (const code of known) assert.ok(own.includes(code), `${profile}: the game's keyboard has ${code}`);
        const pages = {};
        for (const p of ['letters', 'digits']) {
          if ((await page.getAttribute('#pad', 'data-page')) !== p) await page.click('#pad-page');
          pages[p] = await page.evaluate(() => [...document.querySelectorAll('#pad button')]
            .filter((b) => b.offsetParent !== null)
            .map((b) => ({ code: b.dataset.code ?? null, name: b.getAttribute('aria-label') ?? b.textContent, label: b.innerText.trim(), box: b.getBoundingClientRect().toJSON() })));
        }
        const shown = new Set([...pages.letters, ...pages.digits].map((k) => k.code).filter(Boolean));
        assert.deepEqual([...shown].sort(), [...own].sort(), `${profile}: a key for every key of the game's, on one page or the other`);
        for (const k of [...pages.letters, ...pages.digits].filter((k) => k.code)) {
          const name = { ControlLeft: 'Ctrl', Space: 'Space' }[k.code] ?? k.code.at(-1);
          assert.ok(k.name.startsWith(name), `${profile}: ${k.code}'s name "${k.name}" begins with its key`);
          assert.ok(k.name.includes(k.label), `${profile}: ${k.code}'s name "${k.name}" has its label "${k.label}"`);
        }
        for (const shared of ['ControlLeft', 'Space'])
          for (const p of ['letters', 'digits'])
            assert.ok(pages[p].some((k) => k.code === shared), `${profile}: ${shared} on the ${p} page`);
        // Every key at least `least` px both ways, `leastGap` px from its neighbours.
        let small = Infinity;
        let gap = Infinity;
        for (const keys of Object.values(pages)) {
          for (const k of keys) small = Math.min(small, k.box.width, k.box.height);
          for (const a of keys) {
            for (const b of keys) {
              if (a === b) continue;
              const dx = Math.max(b.box.left - a.box.right, a.box.left - b.box.right);
              const dy = Math.max(b.box.top - a.box.bottom, a.box.top - b.box.bottom);
              gap = Math.min(gap, Math.max(dx, dy));
            }
          }
        }
        figures.push(`${profile} ${small.toFixed(1)} px, gaps ${gap.toFixed(1)} px`);
        assert.ok(small >= least, `${profile}: the smallest key is ${small.toFixed(1)} px`);
        assert.ok(gap >= leastGap - 0.01, `${profile}: the closest keys are ${gap.toFixed(1)} px apart`);
        if (profile !== 'phone') continue;
        // Ctrl and Z, two fingers: the notice board the home screen speaks of.
        await softLogin(page, 'x0an');
        await h.waitKeyWait(page, 'the home screen');
        const fingers = await h.Fingers.of(page);
        await fingers.hold(['ControlLeft', 'KeyZ'], () => h.waitFor(page, '按任意键返回首页'));
        await h.waitKeyWait(page, 'the notice board');
        await fingers.hold(['Space'], () => h.waitFor(page, homeLast));
      }
      env.figure(`the pad's smallest key: ${figures.join('; ')}`);
    },
  },
  {
    name: 'on a phone: level 1 won in normal mode with taps on the pad alone, its kept route key by key',
    async run(env) {
      const { page } = await env.open({ profile: 'phone' });
      const fingers = await h.Fingers.of(page);
      const route = readFileSync(path.join(h.plays, 'level1-normal-won.route'), 'utf8');
      const left = await playOnPad(page, fingers, h.routeSteps(route));
      assert.deepEqual(left, [{ keys: ['Ctrl', 'C'] }], 'the route up to its Ctrl+C');
      await h.waitFor(page, won, { timeout: 3 * h.deadlineMs });
      await h.waitFor(page, homeLast, { timeout: 3 * h.deadlineMs });
      assert.equal(await h.savedCodeShown(page), 'xaan', 'the win saved progress 1');
      // Played by touch, recorded like any other play.
      const play = await page.evaluate(() => window.yanqing.recordedPlay());
      assert.match(play, /^login \d+ x0an\\n$/m);
      assert.match(play, /^\d+ press S$/m);
      assert.match(play, /^\d+ release S$/m);
    },
  },
  {
    name: 'on a phone: D and A held by two fingers leave the player in place',
    async run(env) {
      const { page } = await env.open({ profile: 'phone' });
      const fingers = await h.Fingers.of(page);
      await level1OnPad(page, fingers);
      assert.deepEqual(await h.player(page), [1, 1]);
      // Both fingers land together: one touch event with two points.
      const mark = await h.frames(page);
      await fingers.downTogether(['KeyD', 'KeyA']);
      await h.waitFrame(page, mark, 'the turn with D and A held');
      assert.deepEqual(await h.player(page), [1, 1], 'D and A together: no step');
      assert.ok((await h.screenText(page)).includes(level1Start));
      await fingers.up();
      // One finger alone steps again.
      await h.waitKeyWait(page, 'the next turn');
      await fingers.hold(['KeyD']);
      assert.deepEqual(await h.player(page), [1, 2], 'D alone: a step right');
    },
  },
  {
    name: 'D and A pressed 30 ms apart count together, 250 ms apart as two turns: by two fingers on the pad and by the keyboard',
    async run(env) {
      const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
      // Two fingers `gap` ms apart as the pad hears them: the pointer events
      // go down in the page itself, timed there, for the DevTools protocol
      // takes some 40 ms a touch on a busy machine, more than the gap. (Real
      // touches reach the pad in the other cases.)
      const fingersApart = (page, gap) => page.evaluate((gap) => new Promise((resolve) => {
        const land = (code, pointerId) => {
          const b = document.querySelector(`#pad button[data-code="${code}"]`).getBoundingClientRect();
          document.querySelector(`#pad button[data-code="${code}"]`).dispatchEvent(new PointerEvent('pointerdown', {
            bubbles: true, cancelable: true, pointerId, pointerType: 'touch', isPrimary: pointerId === 21,
            clientX: b.x + b.width / 2, clientY: b.y + b.height / 2,
          }));
        };
        land('KeyD', 21);
        setTimeout(() => {
          land('KeyA', 22);
          resolve();
        }, gap);
      }), gap);
      const ways = {
        // D, then A `gap` ms later; both up; the page's record of the presses
        fingers: {
          press: (page, gap) => fingersApart(page, gap),
          up: (page) => page.evaluate(() => {
            for (const pointerId of [21, 22])
              document.getElementById('pad').dispatchEvent(new PointerEvent('pointerup', { bubbles: true, pointerId, pointerType: 'touch' }));
          }),
          probe: 'touches',
        },
        keyboard: {
          press: async (page, gap) => {
            await page.keyboard.down('d');
            await sleep(gap);
            await page.keyboard.down('a');
          },
          up: async (page) => {
            await page.keyboard.up('a');
            await page.keyboard.up('d');
          },
          probe: 'keys',
        },
      };
      for (const [way, w] of Object.entries(ways)) {
        const { page } = await env.open({ profile: 'phone' });
        const fingers = await h.Fingers.of(page);
        await level1OnPad(page, fingers);
        await fingers.pageFor('KeyD');
        const presses = (from) => page.evaluate(([probe, from]) => window.__probe[probe].slice(from), [w.probe, from]);
        const attempt = async (gap) => {
          await h.waitKeyWait(page, `the turn before D and A ${gap} ms apart`);
          const before = await h.player(page);
          const frames = await h.frames(page);
          const from = (await presses(0)).length;
          await w.press(page, gap);
          await h.waitKeyWait(page, `the turns after D and A ${gap} ms apart`);
          const [d, a] = await presses(from);
          const result = {
            apart: a.at - d.at, heard: a.handled - d.at, // A pressed, and heard, after D's press
            turns: (await h.frames(page)) - frames, before, after: await h.player(page),
          };
          await w.up(page);
          return result;
        };
        // A busy machine may stretch the time between the presses, or
        // between A's press and the page hearing it, past the window: such
        // a try tells nothing, and is made again.
        // The sleep between the presses shrinks by what the busy machine
        // added to the last try.
        let together = null;
        const tries = [];
        let gap = way === 'fingers' ? 30 : 22;
        for (let i = 0; i < 20 && !together; i++) {
          const r = await attempt(gap);
          tries.push(r);
          gap = Math.max(0, Math.round(gap - (r.heard - 30)));
          if (r.heard <= 40) together = r;
          else if (r.after[1] !== r.before[1]) {
            // Back where the try began, for the next one.
            await h.waitKeyWait(page, 'the turn after a try that told nothing');
            await fingers.hold(['KeyA']);
          }
        }
        assert.ok(together, `${way}: no try had A pressed and heard within the window: ${JSON.stringify(tries)}`);
        assert.equal(together.turns, 1, `${way}: one turn ${JSON.stringify(together)}`);
        assert.deepEqual(together.after, together.before, `${way}: together, no step ${JSON.stringify(together)}`);
        const two = await attempt(250);
        assert.ok(two.apart >= 250, `${way}: ${JSON.stringify(two)}`);
        assert.equal(two.turns, 2, `${way}: two turns ${JSON.stringify(two)}`);
        assert.deepEqual(two.after, [two.before[0], two.before[1] + 1], `${way}: D's turn stepped right, then D and A none`);
        env.figure(`chord window, ${way}: D and A ${together.apart.toFixed(0)} ms apart (A heard after ` +
          `${together.heard.toFixed(0)} ms) one turn, ${two.apart.toFixed(0)} ms apart two turns; ${tries.length} tries`);
      }
    },
  },
  {
    name: 'a pad key held repeats as a keyboard\'s does: level 1 walked by one finger held on D, after half a second then 25 times a second, recorded as a keyboard\'s repeats',
    async run(env) {
      for (const profile of ['phone', 'laptop']) {
        const { page } = await env.open({ profile });
        const fingers = await h.Fingers.of(page);
        if (profile === 'laptop') await page.click('#pad-toggle');
        await level1OnPad(page, fingers);
        assert.deepEqual(await h.player(page), [1, 1], profile);
        const takenKeys = await h.watchTakenKeys(page);
        // A finger on a phone, the mouse's button on a laptop.
        if (profile === 'phone') await fingers.down('KeyD');
        else {
          await fingers.pageFor('KeyD');
          await page.hover('#pad button[data-code="KeyD"]');
          await page.mouse.down();
        }
        await h.waitPlayer(page, [1, 8], `${profile}: the walk to the wall, D held`);
        if (profile === 'phone') await fingers.up();
        else await page.mouse.up();
        // K, after D's release: its chord window is longer than a repeat's
        // step, so a repeat that outlived the finger would come first.
        await h.waitKeyWait(page, 'the turn after D');
        await fingers.hold(['KeyK']);
        await h.waitKeyWait(page, 'the turn after K');
        const events = (await takenKeys()).filter(({ code }) => code !== '')
          .map(({ key, code, at }) => ({ code, type: ['', 'press', 'repeat', 'release'][(key >> 8) & 3], at }));
        const d = events.filter((e) => e.code === 'KeyD');
        assert.equal(d[0].type, 'press', profile);
        assert.equal(d.at(-1).type, 'release', profile);
        const repeats = d.filter((e) => e.type === 'repeat');
        assert.ok(repeats.length >= 6, `${profile}: ${repeats.length} repeats`);
        const first = repeats[0].at - d[0].at;
        assert.ok(first >= 480 && first < 700, `${profile}: the first repeat ${first.toFixed(0)} ms after the press`);
        const steps = repeats.slice(1).map((r, i) => r.at - repeats[i].at).sort((a, b) => a - b);
        const median = steps[Math.floor(steps.length / 2)];
        assert.ok(median >= 35 && median <= 60, `${profile}: repeats ${median.toFixed(0)} ms apart`);
        const afterRelease = events.slice(events.findIndex((e) => e.code === 'KeyD' && e.type === 'release') + 1);
        assert.deepEqual(afterRelease.map((e) => e.code), ['KeyK', 'KeyK'], `${profile}: nothing of D after its release`);
        // Recorded as a keyboard's held key is.
        const play = await page.evaluate(() => window.yanqing.recordedPlay());
        assert.match(play, /^\d+ repeat D$/m, profile);
        if (profile === 'phone') env.figure(`a pad key held: first repeat ${first.toFixed(0)} ms after the press, then every ${median.toFixed(0)} ms (a keyboard's: 500 and 40)`);
      }
    },
  },
  {
    name: 'on a phone: Ctrl and E held by two fingers open the control panel, B goes back',
    async run(env) {
      const { page } = await env.open({ profile: 'phone' });
      const fingers = await h.Fingers.of(page);
      await softLogin(page, 'x0an');
      await h.waitKeyWait(page, 'the home screen');
      const mark = await h.frames(page);
      await fingers.down('ControlLeft');
      await fingers.down('KeyE');
      await h.waitFor(page, '控制台(第1页)');
      assert.equal(await h.frames(page), mark + 1, 'Ctrl alone drew nothing');
      assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('#pad .held')].map((b) => b.dataset.code)),
        ['KeyE', 'ControlLeft'], 'the keys under the fingers show held');
      await fingers.up();
      assert.equal(await page.locator('#pad .held').count(), 0, 'and let go');
      await h.waitKeyWait(page, 'the control panel');
      await fingers.hold(['KeyB']);
      await h.waitFor(page, homeLast);
    },
  },
  {
    name: 'on a phone: a finger sliding off a key, a cancelled touch and the page losing the focus let it go',
    async run(env) {
      const { page } = await env.open({ profile: 'phone' });
      await softLogin(page, 'x0an');
      await h.waitKeyWait(page, 'the home screen');
      // The pad's events, as the game will take them: [key, type].
      const takenKeys = await h.watchTakenKeys(page);
      const taken = async () => (await takenKeys()).map(({ key }) => [key & 255, (key >> 8) & 3]);
      const fingers = await h.Fingers.of(page);
      const k = await fingers.centre('#pad button[data-code="KeyK"]');
      const ways = {
        'slid off': () => fingers.cdp.send('Input.dispatchTouchEvent',
          { type: 'touchMove', touchPoints: [{ x: k.x, y: k.y - 200, id: 1 }] }),
        cancelled: () => fingers.cancel(),
        'the window blurred': () => page.evaluate(() => window.dispatchEvent(new Event('blur'))),
      };
      for (const [way, letGo] of Object.entries(ways)) {
        const mark = await h.frames(page);
        await fingers.down('KeyK');
        await h.waitFrame(page, mark, `the frame after K (${way})`);
        await letGo();
        await page.waitForFunction(() => !document.querySelector('#pad .held'), null, { timeout: h.deadlineMs });
        await h.waitKeyWait(page, `the home screen again (${way})`);
        const events = await taken();
        const released = way === 'the window blurred'
          ? events.some(([vk]) => vk === 0) // the focus lost: every key forgotten
          : events.some(([vk, type]) => vk === 75 && type === 3);
        assert.ok(events.some(([vk, type]) => vk === 75 && type === 1), `K pressed (${way})`);
        assert.ok(released, `K let go (${way}): ${JSON.stringify(events)}`);
        await fingers.up();
        await taken();
      }
    },
  },
  {
    name: 'the terminal fills its room: font and cells from the window, on a phone upright and sideways, a laptop and a resize',
    async run(env) {
      const table = [
        // profile, the least font size, columns between
        ['phone', 12, [60, 70]],
        ['landscape', 12, [60, 100]],
        ['laptop', 20, [80, 100]],
        ['wide', 20, [80, 100]],
      ];
      for (const [profile, leastFont, [fewest, most]] of table) {
        const { page } = await env.open({ profile });
        await h.waitFor(page, h.loginPrompt);
        const fit = await page.evaluate(() => {
          const t = window.yanqing.terminal;
          const box = document.getElementById('game');
          const game = box.getBoundingClientRect();
          const screen = document.querySelector('.xterm-screen').getBoundingClientRect();
          return {
            cols: t.cols, rows: t.rows, fontSize: t.options.fontSize,
            size: window.yanqing.console.windowSize(),
            // What is left of the room (the box less its margins) around
            // the terminal, in cells.
            spareCols: (box.clientWidth - 12 - screen.width) / (screen.width / t.cols),
            spareRows: (box.clientHeight - 12 - screen.height) / (screen.height / t.rows),
            inside: screen.left >= game.left && screen.right <= game.right && screen.bottom <= game.bottom,
          };
        });
        assert.ok(fit.fontSize >= leastFont, `${profile}: font ${fit.fontSize}`);
        assert.ok(fit.cols >= fewest && fit.cols <= most, `${profile}: ${fit.cols} columns`);
        assert.ok(fit.rows >= 20, `${profile}: ${fit.rows} rows`);
        assert.deepEqual(fit.size, { cols: fit.cols, rows: fit.rows }, `${profile}: windowSize() is the terminal's`);
        assert.ok(fit.inside, `${profile}: the terminal inside its box`);
        // Filled: less than a cell and the margins to spare, or the most columns.
        assert.ok(fit.spareCols < 1 || fit.cols === 100, `${profile}: ${fit.spareCols.toFixed(2)} columns to spare`);
        assert.ok(fit.spareRows < 1, `${profile}: ${fit.spareRows.toFixed(2)} rows to spare`);
        if (profile !== 'laptop') continue;
        // A smaller window: fitted again.
        await page.setViewportSize({ width: 800, height: 600 });
        await page.waitForFunction((fontSize) => window.yanqing.terminal.options.fontSize < fontSize,
          fit.fontSize, { timeout: h.deadlineMs });
        const again = await page.evaluate(() => ({
          cols: window.yanqing.terminal.cols, size: window.yanqing.console.windowSize(),
          right: document.querySelector('.xterm-screen').getBoundingClientRect().right,
        }));
        assert.ok(again.cols >= 60 && again.right <= 800, JSON.stringify(again));
        assert.equal(again.size.cols, again.cols);
        await h.waitFor(page, h.loginPrompt);
      }
    },
  },
  {
    name: 'on a phone every screen fits without scrolling sideways and shows its picture as large as fits: level 1\'s map over 45 % of the width, text at 12 px or more (11 on 360 px, where level 5\'s 60 columns leave no more)',
    async run(env) {
      // the phone's window, the least font of any screen
      const phones = { '390x844': [{ width: 390, height: 844 }, 12], '360x640': [{ width: 360, height: 640 }, 11] };
      const table = [];
      const failures = [];
      for (const [phone, [viewport, least]] of Object.entries(phones)) {
        const context = () => env.browser.newContext({ ...h.profiles.phone, viewport });
        const rows = [];
        const check = async (page, what, options) => {
          const f = await shownPart(page, options);
          rows.push([what, f]);
          // The game's window is 60 columns at least (level 5's map): on
          // 360 px that leaves 11 px for what fills it.
          if (f.scrolls || !f.inside || f.wrapped.length || f.fontSize < least)
            failures.push(`${phone} ${what}: ${JSON.stringify(f)}`);
        };
        // The menus, one after another.
        const { page } = await env.open({ context: await context() });
        const fingers = await h.Fingers.of(page);
        await h.waitFor(page, h.loginPrompt);
        await check(page, 'the login', { lines: false });
        await softLogin(page, 'xpan');
        await h.waitKeyWait(page, 'the home screen');
        await check(page, 'the home screen');
        const screens = [
          ['the level list', ['Digit1'], '开始冒险吧!'],
          ['the home screen again', ['KeyB'], homeLast, null],
          ['the achievements', ['Digit9'], '成就列表('],
          ['the home screen once more', ['KeyK'], homeLast, null],
          ['the control panel, page 1', ['ControlLeft', 'KeyE'], '控制台(第1页)'],
          ['the control panel, page 2', ['KeyD'], '控制台(第2页)'],
          ['the home screen from the panel', ['KeyB'], homeLast, null],
          ['the notice board', ['ControlLeft', 'KeyZ'], '按任意键返回首页', { lines: false }],
        ];
        for (const [what, codes, text, options] of screens) {
          await h.waitKeyWait(page, what);
          await fingers.hold(codes, () => h.waitFor(page, text));
          await h.waitKeyWait(page, what);
          if (options !== null) await check(page, what, options ?? {}); // the notice's long lines wrap, as a story's
        }
        // Each level's first turn, a page each: a level is left only by its end.
        const levels = [['Digit4', 'level 1'], ['Digit5', 'level 2'], ['Digit6', 'level 3'], ['Digit7', 'level 4'], ['Digit8', 'level 5']];
        for (const [code, what] of levels) {
          const { page } = await env.open({ context: await context() });
          const fingers = await h.Fingers.of(page);
          await softLogin(page, 'xpan');
          await fingers.hold(['Digit1'], () => h.waitFor(page, '开始冒险吧!'));
          await h.waitKeyWait(page, 'the level list');
          await fingers.hold([code], () => h.waitFor(page, '游戏将在3秒后开始'));
          await check(page, `${what} launched`);
          await h.waitKeyWait(page, `${what}: its story or its first turn`, { timeout: 3 * h.deadlineMs });
          if (!(await h.screenText(page)).includes('按任意键继续游戏')) {
            await check(page, `${what}'s first turn`);
            continue;
          }
          await check(page, `${what}'s story`, { lines: false }); // a story's long lines wrap
          await fingers.hold(['Space']);
          await h.waitKeyWait(page, `${what}'s first turn`);
          await check(page, `${what}'s first turn`);
        }
        const level1 = rows.find(([what]) => what === 'level 1\'s first turn')[1];
        // Its map: ten cells of two columns.
        const map = (20 * level1.cell) / viewport.width;
        if (phone === '390x844' && map < 0.45) failures.push(`${phone}: level 1's map takes ${(100 * map).toFixed(0)} % of the width`);
        table.push(`${phone}: level 1's map ${(100 * map).toFixed(0)} % of the width; ` +
          rows.map(([what, f]) => `${what} ${f.fontSize} px, ${f.cols}x${f.rows} cells, ${(100 * f.share).toFixed(0)} %`).join('; '));
      }
      for (const line of table) env.figure(`screens on a phone ${line}`);
      assert.deepEqual(failures, []);
    },
  },
  {
    name: 'a screen reader reads the screen: the login, the home screen and a level\'s status line reach the accessibility tree, a story line by line, never letter by letter',
    async run(env) {
      // Every text the accessibility tree holds, as a screen reader gets it.
      const tree = async (page) => {
        const cdp = await page.context().newCDPSession(page);
        const { nodes } = await cdp.send('Accessibility.getFullAXTree');
        await cdp.detach();
        return nodes.filter((n) => !n.ignored).map((n) => n.name?.value ?? '').join('\n');
      };
      const log = (page) => page.evaluate(() => [...document.querySelectorAll('#screen-reader p')].map((p) => p.innerText));
      for (const profile of ['phone', 'laptop']) {
        const { page } = await env.open({ profile });
        await h.waitFor(page, h.loginPrompt);
        await h.waitLineMode(page);
        await page.waitForFunction((prompt) => document.getElementById('screen-reader').textContent.includes(prompt),
          h.loginPrompt, { timeout: h.deadlineMs });
        assert.ok((await tree(page)).includes(h.loginPrompt), `${profile}: the login's prompt in the tree`);
        const live = await page.evaluate(() => {
          const r = document.getElementById('screen-reader');
          return [r.getAttribute('role'), r.getAttribute('aria-live')];
        });
        assert.deepEqual(live, ['log', 'polite'], profile);
        await page.keyboard.insertText('x0an');
        await page.keyboard.press('Enter');
        await h.waitFor(page, homeLast);
        await h.waitKeyWait(page, 'the home screen');
        await page.waitForFunction((last) => document.getElementById('screen-reader').textContent.includes(last),
          homeLast, { timeout: h.deadlineMs });
        const all = await tree(page);
        for (const line of [h.homeLine, '第一章节:矩阵探秘(冒险中)', '成就列表:按下数字9查看', '想要查看游戏动态?按Ctrl+Z查看公告!', homeLast])
          assert.ok(all.includes(line), `${profile}: "${line}" in the accessibility tree`);
        if (profile !== 'phone') continue;
        // Level 1 for the first time: its story is typed, then its first
        // turn's status line is said.
        const fingers = await h.Fingers.of(page);
        await fingers.hold(['Digit1'], () => h.waitFor(page, '开始冒险吧!'));
        await h.waitKeyWait(page, 'the level list');
        const before = (await log(page)).length;
        await fingers.hold(['Digit4'], () => h.waitFor(page, '游戏将在3秒后开始'));
        await h.waitFor(page, '按任意键继续游戏', { timeout: 3 * h.deadlineMs });
        await h.waitKeyWait(page, 'the end of the story');
        const story = (await h.screenLines(page)).map((l) => l.trim()).filter(Boolean);
        const said = (await log(page)).slice(before - Math.min(before, 12)).flatMap((e) => e.split('\n')).map((l) => l.trim());
        const storySaid = said.filter((l) => story.includes(l));
        assert.ok(storySaid.length >= story.length - 1, `the story's lines were said: ${JSON.stringify({ story, said })}`);
        // A letter or a half line said alone would be no line of the story.
        const pieces = said.filter((l) => !story.includes(l) && story.some((s) => s.startsWith(l) && s !== l));
        assert.deepEqual(pieces, [], 'no part of a line said alone');
        await fingers.hold(['Space']);
        await h.waitFor(page, level1Start);
        await page.waitForFunction((status) => {
          const last = document.getElementById('screen-reader').lastElementChild;
          return last?.textContent.includes(status);
        }, level1Start, { timeout: h.deadlineMs });
        assert.ok((await tree(page)).includes(level1Start), 'the status line in the accessibility tree');
      }
    },
  },
  {
    name: 'every colour the game draws with stands 4.5:1 against the black, in its own hue; axe finds nothing serious on the login, the home screen, a level and the end, on a phone and a laptop',
    async run(env) {
      // The Windows console's own colours, whose hues the page keeps.
      const console16 = {
        red: '#c50f1f', green: '#13a10e', yellow: '#c19c00', blue: '#0037da', magenta: '#881798', cyan: '#3a96dd',
        white: '#cccccc', brightBlack: '#767676', brightRed: '#e74856', brightGreen: '#16c60c', brightYellow: '#f9f1a5',
        brightBlue: '#3b78ff', brightMagenta: '#b4009e', brightCyan: '#61d6d6', brightWhite: '#f2f2f2',
      };
      const rgb = (hex) => [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16) / 255);
      const luminance = (hex) => {
        const [r, g, b] = rgb(hex).map((c) => (c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4));
        return 0.2126 * r + 0.7152 * g + 0.0722 * b;
      };
      const contrast = (a, b) => {
        const [x, y] = [luminance(a), luminance(b)].sort((p, q) => q - p);
        return (x + 0.05) / (y + 0.05);
      };
      const hue = (hex) => {
        const [r, g, b] = rgb(hex);
        const max = Math.max(r, g, b);
        const d = max - Math.min(r, g, b);
        if (d === 0) return null;
        const h = max === r ? ((g - b) / d) % 6 : max === g ? (b - r) / d + 2 : (r - g) / d + 4;
        return (h * 60 + 360) % 360;
      };
      const first = await env.open({ profile: 'phone' });
      await h.waitFor(first.page, h.loginPrompt);
      const theme = await first.page.evaluate(() => window.yanqing.theme);
      const figures = [];
      for (const [name, was] of Object.entries(console16)) {
        const ratio = contrast(theme[name], theme.background);
        figures.push(`${name} ${ratio.toFixed(2)}`);
        assert.ok(ratio >= 4.5, `${name} ${theme[name]}: ${ratio.toFixed(2)}:1`);
        const [a, b] = [hue(theme[name]), hue(was)];
        assert.ok(a === b || Math.abs(a - b) < 1, `${name} keeps its hue: ${a} for ${b}`);
      }
      env.figure(`the game's colours against the black: ${figures.join(', ')}`);
      const failures = [];
      const audit = async (page, what) => {
        for (const f of await h.axeFindings(page)) failures.push(`${what}: ${f}`);
      };
      for (const profile of ['phone', 'laptop']) {
        const { page } = profile === 'phone' ? first : await env.open({ profile });
        await h.waitFor(page, h.loginPrompt);
        await h.waitLineMode(page);
        await audit(page, `${profile}, the login`);
        await page.keyboard.insertText('xaan');
        await page.keyboard.press('Enter');
        await h.waitFor(page, homeLast);
        await h.waitKeyWait(page, 'the home screen');
        await audit(page, `${profile}, the home screen`);
        await h.key(page, '1');
        await h.waitFor(page, '开始冒险吧!');
        await h.key(page, '4');
        await h.waitFor(page, level1Start);
        await h.waitKeyWait(page, 'level 1');
        await audit(page, `${profile}, level 1`);
        const ended = await env.open({ profile });
        await h.waitLineMode(ended.page);
        await h.typeLine(ended.page, 'zzzz');
        await h.waitExit(ended.page);
        await audit(ended.page, `${profile}, the end`);
      }
      assert.deepEqual(failures, []);
    },
  },
  {
    name: 'the end of a game lies over the terminal inside the window, says what happened, and takes the focus',
    async run(env) {
      const ends = [
        ['phone', 'zzzz', 1, '读档码错误'],
        ['laptop', 'x0zz', 2, '读档码错误'],
        ['wide', 'zzzz', 1, '读档码错误'],
        ['laptop', null, 130, '游戏已结束'],
      ];
      for (const [profile, code, status, title] of ends) {
        const { page } = await env.open({ profile });
        await h.waitFor(page, h.loginPrompt);
        await h.waitLineMode(page);
        if (code) await h.typeLine(page, code);
        else {
          await page.keyboard.down('Control');
          await page.keyboard.press('c');
          await page.keyboard.up('Control');
        }
        assert.equal(await h.waitExit(page), status, `${profile} ${code}`);
        const b = await boxes(page, ['#ended', '#restart', '#game']);
        const what = `${profile}, status ${status}`;
        assert.ok(inside(b['#ended'], b.viewport), `${what}: the end inside the window ${JSON.stringify(b)}`);
        assert.ok(inside(b['#restart'], b.viewport), `${what}: its button inside the window`);
        assert.ok(b['#ended'].top >= b['#game'].top && b['#ended'].bottom <= b['#game'].bottom, `${what}: over the terminal`);
        assert.equal(await page.evaluate(() => document.activeElement.id), 'restart', `${what}: 重新开始 has the focus`);
        assert.match(await page.textContent('#ended-title'), new RegExp(title), what);
        const said = await page.textContent('#ended-text');
        assert.doesNotMatch(said, /退出状态|exit status|\b\d{2,3}\b/i, `${what}: no exit status in "${said}"`);
        assert.match(said, status === 130 ? /你按了 Ctrl\+C/ : /新游戏.*x0an/, `${what}: "${said}"`);
        const announced = await page.evaluate(() => {
          const a = document.getElementById('announce');
          return { live: a.getAttribute('aria-live'), text: a.textContent };
        });
        assert.equal(announced.live, 'assertive');
        assert.match(announced.text, new RegExp(title), `${what}: announced`);
        assert.ok(await page.evaluate(() => document.getElementById('game').classList.contains('over')), 'dimmed');
        // Keys typed after the end reach nothing; Enter on the focused
        // button starts again, with empty queues.
        await page.evaluate(() => document.getElementById('game').focus());
        for (const k of ['d', 'x', '0']) await page.keyboard.press(k);
        await page.focus('#restart');
        await page.keyboard.press('Enter');
        await h.waitFor(page, h.loginPrompt);
        await h.waitLineMode(page);
        assert.deepEqual(await page.evaluate(() => ({
          // Keys only: a new size of the terminal may well be queued.
          keys: window.yanqing.console.keys.filter((k) => !(k.packed & (3 << 12))).length,
          typed: document.getElementById('line-input').value,
          over: document.getElementById('game').classList.contains('over'),
        })), { keys: 0, typed: '', over: false }, `${what}: a fresh start`);
        assert.ok(!(await h.screenText(page)).includes('读入存档码错误'), `${what}: a new screen`);
      }
    },
  },
  {
    name: 'no dead ends: 确定 by the mouse or a finger gives the keys to the game at once, and so does a click on the page that lands on no control; while a line is typed the pad rests and says so',
    async run(env) {
      for (const profile of ['laptop', 'phone']) {
        const { page } = await env.open({ profile });
        // The mouse's click on a laptop, a finger's tap on a phone.
        const press = (selector) => (profile === 'phone' ? page.tap(selector) : page.click(selector));
        await h.waitFor(page, h.loginPrompt);
        await h.waitLineMode(page);
        if (profile === 'laptop') {
          await press('#pad-toggle');
          await h.waitLineMode(page);
        }
        // The pad rests while the code is typed: dimmed, out of reach of
        // assistive technology, and it says so.
        const resting = () => page.evaluate(() => ({
          resting: document.getElementById('pad').classList.contains('resting'),
          said: !document.getElementById('pad-resting').hidden,
          disabled: [...document.querySelectorAll('#pad button[data-code]')].every((b) => b.getAttribute('aria-disabled') === 'true'),
        }));
        assert.deepEqual(await resting(), { resting: true, said: true, disabled: true }, `${profile}: at the login`);
        assert.match(await page.textContent('#pad-resting'), /暂停/);
        await page.fill('#line-input', 'x0an');
        await h.waitFor(page, 'x0an');
        await press('#line-enter');
        await h.waitFor(page, homeLast);
        assert.deepEqual(await resting(), { resting: false, said: false, disabled: false }, `${profile}: the code entered`);
        assert.equal(await page.evaluate(() => document.activeElement.id), 'game', `${profile}: after 确定 the keys are the game's`);
        await h.waitKeyWait(page, 'the home screen');
        // The very next key plays, with no click on the game first.
        await page.keyboard.down('0');
        await h.waitFor(page, saved('x0an'));
        await page.keyboard.up('0');
        assert.match(await page.textContent('#bar-hint'), /按住按键来玩|按住屏幕按键/, `${profile}: the bar says how to play`);
        // The focus gone elsewhere (a button of the page), then a click on
        // the page's title and one on the bar's words: the game has the keys.
        for (const where of ['h1', '#bar-hint']) {
          await page.focus('#open-play');
          await press(where);
          assert.equal(await page.evaluate(() => document.activeElement.id), 'game', `${profile}: a press on ${where}`);
        }
        await h.waitFor(page, saved('x0an'), { gone: true });
        await h.waitKeyWait(page, 'the home screen');
        await h.key(page, '9');
        await h.waitFor(page, '成就列表(');
      }
    },
  },
  {
    name: 'no dead ends: after a replay ends or is stopped the page comes back to the player\'s own game: 新游戏 and 继续 begin it, the bar says so, 重新开始 starts it',
    async run(env) {
      const ways = [
        // the screen, how the replay ends, the button then pressed, what it enters
        ['laptop', 'ends', '#new-game', 'x0an'],
        ['laptop', 'is stopped', '#continue', 'xaan'],
        ['laptop', 'ends', '#restart', null],
        ['phone', 'ends', '#new-game', 'x0an'],
      ];
      for (const [profile, how, button, code] of ways) {
        const { page } = await env.open({
          profile, query: `?replay=plays/level1-normal-won.play&speed=${how === 'ends' ? 0 : 1}`,
          init: () => localStorage.setItem('yanqing:file/userdata.txt', 'xaan'),
        });
        const what = `${profile}: a replay that ${how}, then ${button}`;
        await h.waitFor(page, h.homeLine, { timeout: 3 * h.deadlineMs });
        if (how === 'is stopped') {
          assert.match(await page.textContent('#bar-hint'), /回放中/, what);
          await page.keyboard.down('Control');
          await page.keyboard.press('c');
          await page.keyboard.up('Control');
        }
        await h.waitExit(page, { timeout: 3 * h.deadlineMs });
        assert.match(await page.textContent('#ended-title'), how === 'ends' ? /回放结束/ : /回放已停止/, what);
        assert.match(await page.textContent('#ended-text'), /新游戏/, what);
        assert.match(await page.textContent('#bar-hint'), /回放已结束/, `${what}: the bar is true`);
        assert.ok(await page.isEnabled('#new-game'), `${what}: 新游戏 works`);
        assert.ok(await page.isEnabled('#continue'), `${what}: 继续 works`);
        await (profile === 'phone' ? page.tap(button) : page.click(button));
        if (code) {
          await h.waitFor(page, homeLast);
          await h.waitKeyWait(page, `${what}: the home screen`);
          await h.key(page, 'x'); // the play's login is written with its first key
          await page.waitForFunction((code) => new RegExp(`^login \\d+ ${code}\\\\n$`, 'm').test(window.yanqing.recordedPlay() ?? ''),
            code, { timeout: h.deadlineMs });
        } else {
          await h.waitFor(page, h.loginPrompt);
          await h.waitLineMode(page);
          assert.ok(await page.evaluate(() => window.yanqing.recordedPlay() !== null), `${what}: a game of the player's own, recorded`);
          await h.typeLine(page, 'x0an');
          await h.waitFor(page, homeLast);
        }
        assert.equal(await page.evaluate(() => location.search), '', `${what}: a reload gives the player's own game too`);
        assert.match(await page.textContent('#bar-hint'), /按住按键来玩|按住屏幕按键/, `${what}: the bar says how to play`);
        assert.equal(await h.exitStatus(page), null, `${what}: running`);
      }
    },
  },
  {
    name: 'the bundled font is the one in use, its glyphs two cells wide, "·" and "…" centred in them',
    async run(env) {
      const { page } = await env.open({ profile: 'laptop' });
      await h.waitFor(page, h.loginPrompt);
      const font = await page.evaluate(async () => {
        const t = window.yanqing.terminal;
        const face = [...document.fonts].find((f) => f.family.replace(/"/g, '') === 'Yanqing Mono');
        const ctx = document.createElement('canvas').getContext('2d');
        ctx.font = `${t.options.fontSize}px "Yanqing Mono"`;
        const m = (ch) => {
          const x = ctx.measureText(ch);
          return { width: x.width, inkCentre: (x.actualBoundingBoxRight - x.actualBoundingBoxLeft) / 2 };
        };
        const cell = document.querySelector('.xterm-screen').getBoundingClientRect().width / t.cols;
        return {
          status: face?.status, checked: document.fonts.check(`16px "Yanqing Mono"`, '我'),
          family: t.options.fontFamily, fontSize: t.options.fontSize, cell,
          a: m('a'), wo: m('我'), dot: m('·'), ellipsis: m('…'),
        };
      });
      assert.equal(font.status, 'loaded', 'the font face loaded');
      assert.ok(font.checked, 'document.fonts.check');
      assert.match(font.family, /^"Yanqing Mono",/, 'first in the terminal\'s fonts');
      assert.ok(Math.abs(font.a.width - font.cell) < 0.1, `ASCII fills its cell: ${font.a.width} of ${font.cell}`);
      for (const g of ['wo', 'dot', 'ellipsis']) {
        assert.ok(Math.abs(font[g].width - 2 * font.cell) < 0.1, `${g} fills two cells`);
        assert.ok(Math.abs(font[g].inkCentre - font.cell) < font.fontSize * 0.06, `${g} centred: ${font[g].inkCentre}`);
      }
    },
  },
  {
    name: 'the way in: 新游戏 and 继续 enter a code at the login only; a new browser shows no 继续',
    async run(env) {
      const first = await env.open({ profile: 'laptop' });
      await h.waitFor(first.page, h.loginPrompt);
      await h.waitLineMode(first.page);
      assert.ok(await first.page.isVisible('text=新游戏:输入'), 'says how to begin');
      assert.equal(await first.page.evaluate(() => getComputedStyle(document.getElementById('continue')).visibility),
        'hidden', 'no save: no 继续');
      await first.page.click('#new-game');
      await h.waitFor(first.page, [h.homeLine, homeLast]);
      assert.ok(await first.page.isDisabled('#new-game'), 'only while the login waits');
      assert.equal(await first.page.evaluate(() => document.activeElement.id), 'game');

      const { page } = await env.open({
        profile: 'laptop', init: () => localStorage.setItem('yanqing:file/userdata.txt', 'xaan'),
      });
      await h.waitFor(page, h.loginPrompt);
      await h.waitLineMode(page);
      assert.match(await page.textContent('#continue'), /xaan/);
      await page.click('#continue');
      await h.waitFor(page, h.homeLine);
      assert.ok(await page.isDisabled('#continue'));
      // The play's header (the login with it) is written once the first key wait is over.
      await h.key(page, 'x');
      await page.waitForFunction(() => /^login \d+ xaan\\n$/m.test(window.yanqing.recordedPlay() ?? ''), null,
        { timeout: h.deadlineMs });
      // Progress 1: level 1 is passed, so its launch shows no intro.
      await h.key(page, '1');
      await h.waitFor(page, '第二关');
    },
  },
  {
    name: '打开回放 replays a play from the player\'s disk, never touching the save; 下载 gives the play shown',
    async run(env) {
      // A short play of our own: the login, a save.
      const rec = await env.open();
      await h.login(rec.page, 'x0an');
      await rec.page.keyboard.down('0');
      await h.waitFor(rec.page, saved('x0an'));
      await rec.page.keyboard.up('0');
      await h.waitFor(rec.page, saved('x0an'), { gone: true });
      const play = await rec.page.evaluate(() => window.yanqing.recordedPlay());
      assert.match(play, /^\d+ press 0$/m);

      const { page } = await env.open({ init: () => localStorage.setItem('yanqing:file/userdata.txt', 'xaan') });
      await h.waitFor(page, h.loginPrompt);
      await page.setInputFiles('#play-file', { name: 'mine.play', mimeType: 'text/plain', buffer: Buffer.from(play) });
      await h.waitFor(page, saved('x0an'), { timeout: 3 * h.deadlineMs });
      assert.equal(await page.evaluate(() => window.yanqing.recordedPlay()), null, 'a replay records nothing');
      const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download')]);
      assert.equal(download.suggestedFilename(), 'mine.play');
      assert.equal(readFileSync(await download.path(), 'utf8'), play, 'the play being shown');
      assert.equal(await h.waitExit(page), 0);
      assert.equal(await page.evaluate(() => localStorage.getItem('yanqing:file/userdata.txt')), 'xaan', 'the save untouched');
      assert.equal(await h.savedCodeShown(page), 'xaan');
    },
  },
  {
    name: 'the game box is an application with a Chinese name; the pad\'s toggle works anywhere',
    async run(env) {
      const { page } = await env.open({ profile: 'laptop' });
      await h.waitFor(page, h.loginPrompt);
      const app = page.getByRole('application', { name: /游戏/ });
      assert.equal(await app.getAttribute('id'), 'game');
      assert.ok(await page.isHidden('#pad'), 'no pad without a touch screen');
      await page.click('#pad-toggle');
      assert.equal(await page.getAttribute('#pad-toggle', 'aria-pressed'), 'true');
      assert.ok(await page.isVisible('#pad'));
      // The terminal refits beside the pad, and a mouse holds a pad key too.
      await h.login(page, 'x0an');
      await h.waitKeyWait(page, 'the home screen');
      const mark = await h.frames(page);
      await page.click('#pad-page'); // the digits' page
      const nine = page.locator('#pad button[data-code="Digit9"]');
      await nine.hover();
      await page.mouse.down();
      await h.waitFor(page, '成就列表(');
      await page.mouse.up();
      assert.ok((await h.frames(page)) > mark);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'game', 'the focus stays with the game');
      // The choice is kept for the next visit.
      await page.reload();
      await h.waitFor(page, h.loginPrompt);
      assert.ok(await page.isVisible('#pad'), 'still shown after a reload');
    },
  },
  {
    name: 'loading keeps the terminal\'s place and says so; a browser without WebAssembly or a file that fails is told why',
    async run(env) {
      // The wasm held back a moment: the loading line shows where the
      // terminal will be, and nothing moves when it comes.
      const context = await env.browser.newContext(h.profiles.laptop);
      let release;
      const held = new Promise((r) => (release = r));
      await context.route('**/yanqing.wasm', async (route) => {
        await held;
        await route.continue();
      });
      const slow = await env.open({ context, watch: false });
      await slow.page.waitForSelector('#loading', { state: 'visible' });
      const before = await boxes(slow.page, ['#game', '#top', '#bar']);
      assert.match(await slow.page.textContent('#loading'), /正在加载/);
      release();
      await h.waitFor(slow.page, h.loginPrompt);
      assert.ok(await slow.page.isHidden('#loading'));
      const after = await boxes(slow.page, ['#game', '#top', '#bar']);
      assert.deepEqual(after, before, 'the layout never jumps');

      const none = await env.open({ watch: false, init: () => delete window.WebAssembly });
      await none.page.waitForSelector('#loading.failed');
      assert.match(await none.page.textContent('#loading'), /WebAssembly/);
      assert.match(await none.page.textContent('#loading'), /不支持/);

      env.server.counter.refuse.add('/yanqing.wasm');
      try {
        const broken = await env.open({ watch: false, allow: /status of 503/ });
        await broken.page.waitForSelector('#loading.failed');
        assert.match(await broken.page.textContent('#loading'), /无法加载 yanqing\.wasm/);
        assert.match(await broken.page.textContent('#loading'), /could not be loaded/);
      } finally {
        env.server.counter.refuse.delete('/yanqing.wasm');
      }
      // page.js itself: the page still says what went wrong, from the head's boot.js.
      env.server.counter.refuse.add('/page.js');
      try {
        const broken = await env.open({ watch: false, allow: /status of 503/ });
        await broken.page.waitForFunction(() => /无法加载 page\.js/.test(document.getElementById('loading').textContent),
          null, { timeout: h.deadlineMs });
      } finally {
        env.server.counter.refuse.delete('/page.js');
      }
    },
  },
  {
    name: 'the wheel over the terminal scrolls nothing and is no key; the game hears its steps and new sizes',
    async run(env) {
      const { page } = await env.open({ profile: 'laptop' });
      await h.login(page, 'x0an');
      await h.waitKeyWait(page, 'the home screen');
      const taken = await h.watchTakenKeys(page);
      const box = await page.locator('.xterm-screen').boundingBox();
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      const wheel = async (dy) => {
        await page.mouse.wheel(0, dy);
        await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      };
      const view = await page.evaluate(() => ({
        page: document.scrollingElement.scrollTop,
        terminal: window.yanqing.terminal.buffer.active.viewportY,
        scrollback: window.yanqing.terminal.options.scrollback,
      }));
      assert.deepEqual(view, { page: 0, terminal: 0, scrollback: 0 }, 'nothing to scroll');
      // The game asks the size from its start: it hears every notch and
      // every new size, and none of them is a key (the home screen's key
      // wait goes on).
      await wheel(-100); // two notches of 48 px up
      await wheel(48);
      await page.setViewportSize({ width: 900, height: 640 });
      await page.waitForFunction(() => window.__taken.some(({ key }) => key & (1 << 13)), null, { timeout: h.deadlineMs });
      const events = (await taken()).map(({ key: k }) => ((k & (1 << 12)) ? `wheel ${(k >> 8) & 3}` : (k & (1 << 13)) ? 'size' : k));
      assert.deepEqual(events.filter((e) => e !== 'size'), ['wheel 1', 'wheel 1', 'wheel 2']);
      assert.ok(events.includes('size'));
      const size = await page.evaluate(() => [window.yanqing.console.windowSize(), window.yanqing.terminal.cols, window.yanqing.terminal.rows]);
      assert.deepEqual(size[0], { cols: size[1], rows: size[2] });
      assert.deepEqual(await page.evaluate(() => ({
        page: document.scrollingElement.scrollTop,
        terminal: window.yanqing.terminal.buffer.active.viewportY,
      })), { page: 0, terminal: 0 }, 'still nothing scrolled');
      assert.ok((await h.screenText(page)).includes('冷知识:按下Ctrl+E即可进入控制台!'), 'still the home screen: no key ended its wait');
    },
  },
  {
    name: 'keyCode() names the key the game took last, from the keyboard and from the pad',
    async run(env) {
      const { page } = await env.open({ profile: 'phone' });
      await softLogin(page, 'x0an');
      await h.waitKeyWait(page, 'the home screen');
      const taken = await h.watchTakenKeys(page);
      const fingers = await h.Fingers.of(page);
      await fingers.hold(['KeyK']);
      await h.waitKeyWait(page, 'the home screen after K');
      await h.key(page, 'Numpad1');
      await h.waitKeyWait(page, 'the home screen after the keypad\'s 1');
      const codes = (await taken()).filter(({ code }) => code !== '')
        .map(({ key, code }) => [key & 255, (key >> 8) & 3, (key >> 10) & 1, code]);
      assert.deepEqual(codes, [
        [75, 1, 0, 'KeyK'], [75, 3, 0, 'KeyK'], [97, 1, 0, 'Numpad1'], [97, 3, 0, 'Numpad1'],
      ]);
    },
  },
  {
    name: '?input=FILE: its bytes are the game\'s piped input, played as `yanqing < FILE` plays them',
    async run(env) {
      const file = readFileSync(path.join(h.inputs, 'login-and-save.keys'));
      const { page } = await env.open({ query: '?input=inputs/login-and-save.keys' });
      await page.waitForFunction(() => window.yanqing.console?.pipedInput != null, null, { timeout: h.deadlineMs });
      const piped = await page.evaluate(() => Array.from(window.yanqing.console.pipedInput, (c) => c.charCodeAt(0)));
      assert.deepEqual(piped, [...file], 'the file\'s bytes, each a char 0-255');
      assert.ok(file.some((b) => b >= 0x80), 'the fixture holds bytes past ASCII');
      // The code typed, then key 0 saves; the input's end ends the game.
      assert.equal(await h.waitExit(page), 0, 'the end of the input ends the game');
      assert.equal(await page.evaluate(() => localStorage.getItem('yanqing:file/userdata.txt')), 'x0an',
        'key 0 saved, in this browser');
      const play = await page.evaluate(() => window.yanqing.recordedPlay());
      assert.match(play, /^keyboard piped$/m, 'recorded as a piped play');
      assert.match(play, /^login 0 x0an\\n$/m, 'the code as it was typed, at the game\'s own time');
      const missing = await env.open({ watch: false, query: '?input=inputs/none.keys', allow: /status of 404/ });
      assert.equal(await h.waitExit(missing.page), 66);
      assert.match(await missing.page.textContent('#ended-text'), /none\.keys/);
    },
  },
  {
    name: 'a second visit loads from the service worker, offline too',
    async run(env) {
      const { page, context } = await env.open({ profile: 'phone', watch: false });
      await h.waitFor(page, h.loginPrompt);
      await page.evaluate(async () => {
        await navigator.serviceWorker.ready;
        if (!navigator.serviceWorker.controller) {
          await new Promise((r) => navigator.serviceWorker.addEventListener('controllerchange', r, { once: true }));
        }
      });
      const loads = [];
      let fromNetwork = 0;
      for (let i = 0; i < 3; i++) {
        const before = env.server.counter.sent;
        const outside = [];
        const watch = (r) => {
          if (!r.fromServiceWorker()) outside.push(r.url());
        };
        page.on('response', watch);
        await page.reload();
        await h.waitFor(page, h.loginPrompt);
        loads.push(await page.evaluate(() => performance.now()));
        page.off('response', watch);
        fromNetwork += env.server.counter.sent - before;
        assert.deepEqual(outside, [], 'every file from the worker');
      }
      await context.setOffline(true);
      await page.reload();
      await h.waitFor(page, h.loginPrompt);
      await softLogin(page, 'x0an');
      env.figure(`second visit through the service worker: navigation to the login prompt median ` +
        `${h.percentile(loads, 50).toFixed(0)} ms of ${loads.length} (target under 300 ms); ` +
        `${fromNetwork} bytes from the network (target 0); offline: the login reached`);
    },
  },
  {
    name: 'a first visit on a slow link (1.6 Mbit/s, 150 ms), compressed',
    async run(env) {
      const before = env.server.counter.sent;
      const { page } = await env.open({
        profile: 'phone', watch: false,
        beforeGoto: async (p) => {
          const cdp = await p.context().newCDPSession(p);
          await cdp.send('Network.enable');
          await cdp.send('Network.emulateNetworkConditions', {
            offline: false, latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 1.6e6 / 8,
          });
        },
      });
      await h.waitFor(page, h.loginPrompt, { timeout: 3 * h.deadlineMs });
      const load = await page.evaluate(() => performance.now());
      const sentToLogin = env.server.counter.sent - before;
      // And once the worker has kept the site: everything this visit cost.
      await page.evaluate(() => navigator.serviceWorker.ready);
      const sent = env.server.counter.sent - before;
      env.figure(`first visit on a slow link (1.6 Mbit/s, 150 ms round trip): navigation to the login prompt ` +
        `${load.toFixed(0)} ms (target under 3000 ms); ${(sentToLogin / 1000).toFixed(0)} kB sent by then, ` +
        `${(sent / 1000).toFixed(0)} kB once the service worker has kept the site (target under 450 kB)`);
    },
  },
  {
    name: 'touch press to frame latency on the home screen',
    async run(env) {
      const { page } = await env.open({ profile: 'phone' });
      await softLogin(page, 'x0an');
      const fingers = await h.Fingers.of(page);
      // Polled by nothing: the home screen is drawn again.
      const latencies = await h.inputToFrameMs(page, 'touches', () => fingers.hold(['KeyK']));
      env.figure(`touch-to-frame latency (pointerdown on the pad to the frame in the terminal's buffer): ` +
        `p50 ${h.percentile(latencies, 50).toFixed(1)} ms, p90 ${h.percentile(latencies, 90).toFixed(1)} ms ` +
        `over ${latencies.length} taps (target p50 under 66 ms: the chord window's 50 ms and a frame)`);
    },
  },
  {
    name: 'scripts/web serves the site as a host should: each file\'s .br or .gz to a browser that takes it, and the game plays',
    async run(env) {
      const server = await startServer();
      try {
        const wasm = readFileSync(path.join(h.site, 'yanqing.wasm'));
        const table = [
          // Accept-Encoding, the encoding sent, the body sent
          ['gzip, deflate, br', 'br', 'yanqing.wasm.br'],
          ['gzip', 'gzip', 'yanqing.wasm.gz'],
          ['br;q=0, gzip', 'gzip', 'yanqing.wasm.gz'],
          ['', undefined, 'yanqing.wasm'],
        ];
        for (const [accept, encoding, file] of table) {
          const r = await request(`${server.url}yanqing.wasm`, { 'Accept-Encoding': accept });
          assert.equal(r.status, 200, accept);
          assert.equal(r.headers['content-type'], 'application/wasm', accept);
          assert.equal(r.headers['content-encoding'], encoding, accept);
          assert.match(r.headers.vary ?? '', /Accept-Encoding/, accept);
          assert.ok(r.body.equals(readFileSync(path.join(h.site, file))), `${accept}: the bytes of ${file}`);
          if (!encoding) assert.ok(r.body.equals(wasm));
          const again = await request(`${server.url}yanqing.wasm`, { 'Accept-Encoding': accept, 'If-None-Match': r.headers.etag });
          assert.equal(again.status, 304, `${accept}: asked again`);
          assert.equal(again.body.length, 0);
        }
        for (const [name, status] of [['yanqing.wasm.br', 404], ['../../CMakeLists.txt', 404], ['%2e%2e/%2e%2e/CMakeLists.txt', 404], ['nothing', 404]])
          assert.equal((await request(`${server.url}${name}`)).status, status, name);
        const types = { '': /^text\/html/, 'page.js': /^text\/javascript/, 'fonts/yanqing.woff2': /^font\/woff2/, 'manifest.webmanifest': /^application\/manifest\+json/ };
        for (const [name, type] of Object.entries(types))
          assert.match((await request(`${server.url}${name}`)).headers['content-type'], type, name || 'the page');
        const { page, problems } = await h.openGame(env.browser, server.url, { watch: false });
        try {
          await h.waitFor(page, h.loginPrompt);
          await h.login(page, 'x0an');
          assert.deepEqual(problems, []);
        } finally {
          await page.context().close();
        }
      } finally {
        server.stop();
      }
    },
  },
  {
    name: 'the page\'s policy: scripts/web sends it with nosniff and no referrer, index.html carries it, the README\'s nginx lines say the same, and no other site may frame the page',
    async run(env) {
      const policy = h.pagePolicy();
      const directives = Object.fromEntries(policy.split(';').map((d) => d.trim().split(/\s+/)).map(([k, ...v]) => [k, v]));
      assert.deepEqual(directives['script-src'], ["'self'", "'wasm-unsafe-eval'"], 'only the site\'s scripts, and its wasm');
      assert.deepEqual(directives['default-src'], ["'self'"]);
      assert.deepEqual(directives['object-src'], ["'none'"]);
      assert.equal(directives['frame-ancestors'], undefined, 'a meta tag cannot carry frame-ancestors');
      // The page itself runs nothing inline: no script without a file, no on… handler.
      const page = readFileSync(path.join(h.site, 'index.html'), 'utf8');
      assert.deepEqual(page.match(/<script(?![^>]*\ssrc=)[^>]*>/g), null, 'no inline script');
      assert.deepEqual(page.match(/\son[a-z]+=/gi), null, 'no inline handler');
      const server = await startServer();
      try {
        for (const name of ['', 'yanqing.wasm', 'sw.js', 'nothing']) {
          const r = await request(`${server.url}${name}`, { 'Accept-Encoding': 'br' });
          assert.equal(r.headers['content-security-policy'], `${policy}; frame-ancestors 'self'`, name || 'the page');
          assert.equal(r.headers['x-content-type-options'], 'nosniff', name || 'the page');
          assert.equal(r.headers['referrer-policy'], 'no-referrer', name || 'the page');
        }
      } finally {
        server.stop();
      }
      const readme = readFileSync(path.join(h.root, 'README.md'), 'utf8');
      const nginx = [...readme.matchAll(/add_header Content-Security-Policy "([^"]*)" always;/g)].map((m) => m[1]);
      assert.ok(nginx.length >= 2, 'the README gives the nginx lines in both languages');
      for (const line of nginx) assert.equal(line, `${policy}; frame-ancestors 'self'`, 'the README\'s nginx line');
      assert.match(readme, /add_header X-Content-Type-Options "nosniff" always;/);
      assert.match(readme, /add_header Referrer-Policy "no-referrer" always;/);
      // Framed by another site (localhost is another origin than
      // 127.0.0.1): refused, the frame shows the browser's error page.
      // Framed by itself: it plays.
      const context = await env.browser.newContext();
      try {
        const framer = await context.newPage();
        const framed = async (origin) => {
          await context.route(`${origin}framer.html`, (r) => r.fulfill({
            contentType: 'text/html', body: `<iframe src="${env.url}" width="800" height="600"></iframe>`,
          }));
          await framer.goto(`${origin}framer.html`);
          await framer.waitForFunction(() => document.querySelector('iframe'), null, { timeout: h.deadlineMs });
          const frame = await (await framer.$('iframe')).contentFrame();
          await frame.waitForLoadState('load');
          return frame;
        };
        const refused = await framed(env.url.replace('127.0.0.1', 'localhost'));
        assert.match(refused.url(), /^chrome-error:/, 'another site\'s frame gets no page');
        const own = await framed(env.url);
        await own.waitForFunction((prompt) => {
          const t = window.yanqing?.terminal;
          if (!t) return false;
          for (let y = 0; y < t.rows; y++) if (t.buffer.active.getLine(y).translateToString(true).includes(prompt)) return true;
          return false;
        }, h.loginPrompt, { timeout: h.deadlineMs });
      } finally {
        await context.close();
      }
    },
  },
  {
    name: 'what the page did not make is shown with its hidden characters as escapes, by the game\'s own rule',
    async run() {
      const cases = [
        // what, the text, as a name, as a message (line ends kept)
        ['plain ASCII stays', 'play/p1.play', 'play/p1.play', 'play/p1.play'],
        ['Chinese stays', '存档 文件夹', '存档 文件夹', '存档 文件夹'],
        ['a backslash is no escape', 'C:\\游戏\\x1B', 'C:\\游戏\\x1B', 'C:\\游戏\\x1B'],
        ['OSC 52 to the clipboard', '--x\x1b]52;c;UFdORUQ=\x07', '--x\\x1B]52;c;UFdORUQ=\\x07', '--x\\x1B]52;c;UFdORUQ=\\x07'],
        ['a window title', '\x1b]0;owned\x1b\\', '\\x1B]0;owned\\x1B\\', '\\x1B]0;owned\\x1B\\'],
        ['NUL and DEL', 'a\0b\x7f', 'a\\x00b\\x7F', 'a\\x00b\\x7F'],
        ['CR never stays', 'a\rb', 'a\\x0Db', 'a\\x0Db'],
        ['line ends and tabs', 'a\tb\nc', 'a\\x09b\\x0Ac', 'a\tb\nc'],
        ['C1 CSI and OSC', '\u009b31m\u009d0;t\u009c', '\\u{009B}31m\\u{009D}0;t\\u{009C}', '\\u{009B}31m\\u{009D}0;t\\u{009C}'],
        ['the first and last C1', '\u0080\u009f\u00a0', '\\u{0080}\\u{009F}\u00a0', '\\u{0080}\\u{009F}\u00a0'],
        ['bidi overrides', 'txt.\u202egnp', 'txt.\\u{202E}gnp', 'txt.\\u{202E}gnp'],
        ['isolates and marks', '\u2066a\u2069\u200e\u200f\u061c', '\\u{2066}a\\u{2069}\\u{200E}\\u{200F}\\u{061C}', '\\u{2066}a\\u{2069}\\u{200E}\\u{200F}\\u{061C}'],
        ['zero-width characters', 'a\u200bb\u200dc\u2060d\ufeff', 'a\\u{200B}b\\u{200D}c\\u{2060}d\\u{FEFF}', 'a\\u{200B}b\\u{200D}c\\u{2060}d\\u{FEFF}'],
        ['separators', 'a\u2028b\u2029', 'a\\u{2028}b\\u{2029}', 'a\\u{2028}b\\u{2029}'],
        ['neighbours stay', '\u200a\u2010\u2065\u2070\u00ad', '\u200a\u2010\u2065\u2070\u00ad', '\u200a\u2010\u2065\u2070\u00ad'],
        ['the Mongolian vowel separator and interlinear marks', '\u180e\ufff9\ufffb\ufffc', '\\u{180E}\\u{FFF9}\\u{FFFB}\ufffc', '\\u{180E}\\u{FFF9}\\u{FFFB}\ufffc'],
        ['tag characters', '\u{E0041}\u{1F600}', '\\u{E0041}\u{1F600}', '\\u{E0041}\u{1F600}'],
        ['a lone surrogate, as an ill-formed byte', 'a\ud800b\udfff', 'a\\u{D800}b\\u{DFFF}', 'a\\u{D800}b\\u{DFFF}'],
        ['empty', '', '', ''],
      ];
      for (const [what, text, name, message] of cases) {
        assert.equal(printable(text), name, what);
        assert.equal(printable(text, { keepLineEnds: true }), message, what);
        assert.equal(printable(printable(text)), printable(text), `${what}: shown again unchanged`);
      }
    },
  },
  {
    name: 'a saved code carrying C1 controls is entered by 继续 and echoed as escapes, never run by the terminal; a play\'s name in a message likewise',
    async run(env) {
      const code = '\u009d0;TITLE\u009c\u001b[31m';
      const { page } = await env.open({
        profile: 'laptop', init: (code) => localStorage.setItem('yanqing:file/userdata.txt', code), initArg: code,
      });
      await h.waitFor(page, h.loginPrompt);
      await h.waitLineMode(page);
      await page.evaluate(() => {
        window.__titles = [];
        window.yanqing.terminal.onTitleChange((t) => window.__titles.push(t));
      });
      const shown = '\\u{009D}0;TITLE\\u{009C}\\x1B[31m';
      assert.equal(await page.textContent('#continue-code'), shown, 'the button shows the code\'s escapes');
      assert.equal(await h.savedCodeShown(page), shown);
      await page.click('#continue');
      // The game refuses the code; the echo shows it as escapes, in the
      // colour of the typed line, and no title was set.
      await h.waitFor(page, '\\u{009D}0;TITLE\\u{009C}');
      assert.deepEqual(await page.evaluate(() => window.__titles), [], 'no OSC reached the terminal');
      assert.equal(await h.attributeOfText(page, '\\u{009D}0;TITLE'), 7, 'echoed in white: no colour ran');
      await h.waitExit(page);
      // A play named with a control sequence, in the end box's words.
      const named = await env.open({ watch: false, query: `?replay=${encodeURIComponent('\u001b]0;x\u0007\u202e.play')}`, allow: /status of 404/ });
      await h.waitExit(named.page);
      const text = await named.page.textContent('#ended-text');
      assert.ok(text.includes('\\x1B]0;x\\x07\\u{202E}.play'), text);
    },
  },
  {
    name: 'the page installs with an icon for any shape: its manifest has a maskable one, black to its edges, its drawing inside the middle circle every shape keeps',
    async run(env) {
      const { page } = await env.open({ profile: 'phone' });
      await h.waitFor(page, h.loginPrompt);
      const cdp = await page.context().newCDPSession(page);
      const { errors, url } = await cdp.send('Page.getAppManifest');
      assert.deepEqual(errors, [], 'Chromium reads the manifest without a fault');
      assert.match(url, /manifest\.webmanifest$/);
      const manifest = JSON.parse(readFileSync(path.join(h.site, 'manifest.webmanifest'), 'utf8'));
      const maskable = manifest.icons.filter((i) => i.purpose === 'maskable');
      assert.deepEqual(maskable.map((i) => i.sizes), ['512x512']);
      for (const icon of maskable) {
        // Drawn on a canvas: opaque black at every corner and edge; all that
        // is not black within 40 % of the side from the middle.
        const found = await page.evaluate(async (src) => {
          const img = new Image();
          img.src = src;
          await img.decode();
          const c = document.createElement('canvas');
          c.width = img.width;
          c.height = img.height;
          const g = c.getContext('2d');
          g.drawImage(img, 0, 0);
          const { data } = g.getImageData(0, 0, c.width, c.height);
          let farthest = 0;
          let edgesBlack = true;
          for (let y = 0; y < c.height; y++) {
            for (let x = 0; x < c.width; x++) {
              const i = 4 * (y * c.width + x);
              const black = data[i] < 16 && data[i + 1] < 16 && data[i + 2] < 16 && data[i + 3] === 255;
              if ((x === 0 || y === 0 || x === c.width - 1 || y === c.height - 1) && !black) edgesBlack = false;
              if (!black) farthest = Math.max(farthest, Math.hypot(x + 0.5 - c.width / 2, y + 0.5 - c.height / 2) / c.width);
            }
          }
          return { size: `${img.width}x${img.height}`, edgesBlack, farthest };
        }, icon.src);
        assert.equal(found.size, icon.sizes, icon.src);
        assert.ok(found.edgesBlack, `${icon.src}: black to its edges`);
        assert.ok(found.farthest <= 0.4, `${icon.src}: its drawing reaches ${(100 * found.farthest).toFixed(1)} % of the side from the middle`);
      }
    },
  },
  {
    name: 'Lighthouse on a phone: Accessibility 100, and the performance figures',
    async run(env) {
      const lighthouse = path.join(h.root, 'node_modules/lighthouse/cli/index.js');
      const out = await new Promise((resolve, reject) => {
        execFile(process.execPath, [lighthouse, env.url, '--form-factor=mobile', '--output=json', '--output-path=stdout', '--quiet',
          '--only-categories=performance,accessibility,best-practices', '--chrome-flags=--headless=new --no-sandbox'],
        { env: { ...process.env, CHROME_PATH: process.env.YANQING_CHROMIUM || '/usr/bin/chromium' }, maxBuffer: 64 << 20, timeout: 12 * h.deadlineMs },
        (e, stdout, stderr) => (e ? reject(new Error(`lighthouse: ${e.message}\n${stderr}`)) : resolve(stdout)));
      });
      const report = JSON.parse(out);
      const score = (c) => Math.round(100 * report.categories[c].score);
      const audit = (a) => report.audits[a];
      const lcp = audit('largest-contentful-paint').numericValue;
      const unused = (audit('unused-javascript').details?.items ?? []).reduce((n, i) => n + i.wastedBytes, 0);
      const failed = Object.values(report.audits)
        .filter((a) => a.scoreDisplayMode === 'binary' && a.score === 0 && report.categories.accessibility.auditRefs.some((r) => r.id === a.id))
        .map((a) => a.id);
      env.figure(`Lighthouse ${report.lighthouseVersion} on a phone: Performance ${score('performance')} (target 95 or more), ` +
        `Accessibility ${score('accessibility')} (target 100), Best Practices ${score('best-practices')}; ` +
        `LCP ${(lcp / 1000).toFixed(1)} s (target under 2.5 s), FCP ${audit('first-contentful-paint').displayValue}, ` +
        `TBT ${audit('total-blocking-time').displayValue}, CLS ${audit('cumulative-layout-shift').displayValue}, ` +
        `unused JavaScript ${(unused / 1024).toFixed(0)} KiB`);
      assert.deepEqual(failed, [], 'no accessibility audit fails');
      assert.equal(score('accessibility'), 100);
      // The first paint waits for no download of the game's.
      assert.ok(lcp < 2500, `LCP ${lcp.toFixed(0)} ms`);
    },
  },
  {
    name: 'a new build\'s worker waits for the player, who may take it: the page loads again, whole, from the new build',
    async run(env) {
      const { page } = await env.open({ profile: 'laptop', watch: false });
      await h.waitFor(page, h.loginPrompt);
      await page.evaluate(async () => {
        await navigator.serviceWorker.ready;
        if (!navigator.serviceWorker.controller) {
          await new Promise((r) => navigator.serviceWorker.addEventListener('controllerchange', r, { once: true }));
        }
      });
      const worker = readFileSync(path.join(h.site, 'sw.js'), 'utf8');
      const build = /^const build = "([0-9a-f]+)";$/m.exec(worker)[1];
      const newer = worker.replace(`const build = "${build}";`, 'const build = "newer";');
      assert.notEqual(newer, worker);
      env.server.counter.replace.set('/sw.js', newer);
      try {
        await page.reload();
        await h.waitFor(page, h.loginPrompt);
        await page.waitForSelector('#update', { state: 'visible' });
        assert.deepEqual(await page.evaluate(() => caches.keys()), [`yanqing-${build}`, 'yanqing-newer'].sort(),
          'the old build still serves this page; the new one is kept beside it');
        await Promise.all([page.waitForEvent('load'), page.click('#update')]);
        await h.waitFor(page, h.loginPrompt);
        await page.waitForFunction(async () => (await caches.keys()).join() === 'yanqing-newer', null,
          { timeout: h.deadlineMs, polling: 100 });
        assert.ok(await page.isHidden('#update'));
      } finally {
        env.server.counter.replace.delete('/sw.js');
      }
    },
  },
];
