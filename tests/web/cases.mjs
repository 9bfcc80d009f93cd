// The browser suite's cases, in order. Each gets `env` (open a page of its
// own, record a performance figure) and throws on failure.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import * as h from './harness.mjs';

const homeLast = '冷知识:按下Ctrl+E即可进入控制台!';
const saved = (code) => `./file/userdata.txt修改已生效:${code}`;
const achievementsTitle = '成就列表(2)';
const level1Title = '第一关:初探矩阵';
const level1Start = '尝试着使用W,A,S,D控制角色进入大门吧!';
const level3Title = '第三关:我的密码!';
const level3Status = '提示:你只有1次机会输入密码';

// Level 1's routes, one key a turn: from the start to the door, where normal
// mode throws the player back to (7,5); from there the shortcut to the door.
const toDoor = 'SSS DDDDD S DD SS AAA S AAAA';
const shortcut = 'S AAAA';

function median(xs) {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

export const cases = [
  {
    name: 'the login shows in grey and bright green, and loads in time',
    async run(env) {
      const loads = [];
      for (let i = 0; i < 5; i++) {
        const { page } = await env.open({ watch: false });
        await h.waitFor(page, h.loginPrompt);
        // The time since the navigation began, taken in the page.
        loads.push(await page.evaluate(() => performance.now()));
        if (i > 0) continue;
        assert.equal(await h.attributeOfText(page, '离线登录'), 8);
        assert.equal(await h.attributeOfText(page, h.loginPrompt), 10);
        assert.equal(await h.exitStatus(page), null, 'running');
        assert.equal(await h.savedCodeShown(page), '(无 / none)', 'a new browser has no save');
        assert.equal(await page.title(), '新·砚青棠梨坊');
      }
      env.figure(`page load to the login prompt: median ${median(loads).toFixed(0)} ms, ` +
        `worst ${Math.max(...loads).toFixed(0)} ms of ${loads.length} loads (target under 300 ms)`);
    },
  },
  {
    name: 'a typed code is accepted, Backspace mending a typo',
    async run(env) {
      const { page } = await env.open();
      await h.waitFor(page, h.loginPrompt);
      await h.waitLineMode(page);
      await page.keyboard.type('x0aq');
      await h.waitFor(page, 'x0aq');
      await page.keyboard.press('Backspace');
      await h.waitFor(page, 'x0aq', { gone: true });
      await page.keyboard.type('n');
      await h.waitFor(page, 'x0an');
      assert.equal(await h.attributeOfText(page, 'x0an'), 7, 'echoed in white, the colour the game set');
      await page.keyboard.press('Enter');
      await h.waitFor(page, [h.homeLine, homeLast]);
      assert.ok(!(await h.screenText(page)).includes('离线登录'), 'the home screen is a screen of its own');
    },
  },
  {
    name: 'the home screen shows its lines in their colours, every glyph two cells wide',
    async run(env) {
      const { page } = await env.open();
      await h.login(page, 'x0an');
      const lines = [
        ['新', 14], ['砚', 4], ['青', 6], ['棠', 2], ['梨', 1], ['坊', 5],
        ['请选择想要游玩的章节:', 8], ['第一章节:矩阵探秘(冒险中)', 12], ['第二章节:敬请期待', 8],
        ['成就列表:按下数字9查看', 7], ['想要查看游戏动态?按Ctrl+Z查看公告!', 9],
        ['按数字0对游戏进度进行存档', 13], [homeLast, 14],
      ];
      for (const [text, attribute] of lines)
        assert.equal(await h.attributeOfText(page, text), attribute, text);
      // The title as a GBK console draws it: seven glyphs, "·" included, in
      // fourteen columns.
      const cells = (await h.cellsOf(page, 0)).slice(0, 15);
      assert.deepEqual(cells.filter((c) => c.width === 2).map((c) => c.ch).join(''), '新·砚青棠梨坊');
      assert.deepEqual(cells.map((c) => c.width), [2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 1]);
      assert.equal(h.attributeOf(cells[2].fg), 7, '"·" in white');
    },
  },
  {
    name: '0 and 9 held together: the save first, then the list while 9 is held',
    async run(env) {
      const { page } = await env.open();
      await h.login(page, 'x0an');
      await page.keyboard.down('0');
      await page.keyboard.down('9');
      await h.waitFor(page, saved('x0an'));
      assert.equal(await h.attributeOfText(page, saved('x0an')), 4);
      assert.ok(!(await h.screenText(page)).includes(achievementsTitle), 'the save comes first');
      await h.waitFor(page, achievementsTitle);
      await page.keyboard.up('0');
      await page.keyboard.up('9');
      await h.key(page, 'x');
      await h.waitFor(page, homeLast);
      assert.ok(!(await h.screenText(page)).includes(achievementsTitle));
      assert.equal(await h.savedCodeShown(page), 'x0an', 'the page shows the code saved');
    },
  },
  {
    name: '9 pressed while the save waits its second still counts',
    async run(env) {
      const { page } = await env.open();
      await h.login(page, 'x0an');
      await page.keyboard.down('0');
      await h.waitFor(page, saved('x0an'));
      await page.keyboard.up('0');
      await page.keyboard.down('9'); // the game sleeps: the key is queued
      await h.waitFor(page, achievementsTitle);
      await page.keyboard.up('9');
      await h.key(page, 'x');
      await h.waitFor(page, homeLast);
    },
  },
  {
    name: '0 let go during the save\'s second and 9 pressed and let go before the list: no list',
    async run(env) {
      const { page } = await env.open();
      await h.login(page, 'x0an');
      await page.keyboard.down('0');
      await h.waitFor(page, saved('x0an'));
      // The frame after the save's: the home screen, not the list.
      const mark = await h.frames(page);
      await page.keyboard.press('9');
      await page.keyboard.up('0');
      await h.waitFrame(page, mark, 'the screen after the save');
      const after = await h.screenText(page);
      assert.ok(after.includes(homeLast) && !after.includes(achievementsTitle), after);
    },
  },
  {
    name: 'Ctrl+E opens the control panel; Ctrl alone ends no key wait',
    async run(env) {
      const { page } = await env.open();
      await h.login(page, 'x0an');
      await h.waitKeyWait(page, 'the home screen'); // every frame of the home screen drawn
      const mark = await h.frames(page);
      await page.keyboard.down('Control');
      await page.keyboard.up('Control');
      await page.keyboard.down('Control');
      await page.keyboard.down('e');
      await h.waitFor(page, '控制台(第1页)');
      await page.keyboard.up('e');
      await page.keyboard.up('Control');
      assert.equal(await h.frames(page), mark + 1, 'one frame: Ctrl alone drew nothing');
      await h.key(page, 'b');
      await h.waitFor(page, homeLast);
    },
  },
  {
    name: 'keys go to an element that takes no text, so an input method stays out, even after a click',
    async run(env) {
      const { page } = await env.open();
      await h.waitLineMode(page); // the login is typed in the terminal's own input
      await h.login(page, 'x0an');
      const focused = () => page.evaluate(() => ({
        id: document.activeElement.id,
        editable: document.activeElement.isContentEditable ||
          ['INPUT', 'TEXTAREA'].includes(document.activeElement.tagName),
      }));
      assert.deepEqual(await focused(), { id: 'game', editable: false });
      await page.click('#terminal');
      assert.deepEqual(await focused(), { id: 'game', editable: false }, 'after a click');
      await page.keyboard.down('0');
      await h.waitFor(page, saved('x0an'));
      await page.keyboard.up('0');
    },
  },
  {
    name: 'Ctrl+Z shows the notice file packaged with the page',
    async run(env) {
      const { page } = await env.open();
      await h.login(page, 'x0an');
      await page.keyboard.down('Control');
      await page.keyboard.down('z');
      await h.waitFor(page, ['第一章节:矩阵探秘(已开放)', '按任意键返回首页']);
      await page.keyboard.up('z');
      await page.keyboard.up('Control');
      await h.key(page, 'x');
      await h.waitFor(page, homeLast);
    },
  },
  {
    name: 'the game\'s keys are taken from the browser; Ctrl+W, Ctrl+T and Ctrl+N are left to it',
    async run(env) {
      const { page } = await env.open();
      await h.login(page, 'x0an');
      await h.controlPanel(page, ''); // Ctrl+E in, B out
      const from = await page.evaluate(() => window.__probe.keys.length);
      for (const k of ['d', '5', 'Space', 'Numpad3']) await h.key(page, k);
      await page.keyboard.down('Control');
      for (const k of ['z', 'w', 't', 'n']) await page.keyboard.press(k);
      await page.keyboard.up('Control');
      const keys = await page.evaluate((from) => window.__probe.keys.slice(from), from);
      const taken = Object.fromEntries(keys.map((k) => [(k.ctrl ? 'Ctrl+' : '') + k.code, k.prevented]));
      assert.deepEqual(taken, {
        KeyD: true, Digit5: true, Space: true, Numpad3: true, 'Ctrl+ControlLeft': false,
        'Ctrl+KeyZ': true, 'Ctrl+KeyW': false, 'Ctrl+KeyT': false, 'Ctrl+KeyN': false,
      });
    },
  },
  {
    name: 'D and A held together in level 1 leave the player in place',
    async run(env) {
      const { page } = await env.open();
      await h.login(page, 'xaan'); // level 1 passed: no intro
      await h.launchLevel(page, '4', level1Title, level1Start);
      await h.waitKeyWait(page, 'the first turn');
      assert.deepEqual(await h.player(page), [1, 1]);
      // A browser sends one event a key: the first press ends the key
      // wait, so "together" is the second key pressed while the first is
      // still down, as a player's fingers do it.
      const steps = [
        ['D pressed', () => page.keyboard.down('d'), [1, 2]],
        ['A pressed with D down', () => page.keyboard.down('a'), [1, 2]],
        ['A repeats with D down', () => page.keyboard.down('a'), [1, 2]],
        ['D repeats with A down', () => page.keyboard.down('d'), [1, 2]],
        ['D let go, A repeats', async () => {
          await page.keyboard.up('d');
          await page.keyboard.down('a');
        }, [1, 1]],
        ['A let go, D pressed', async () => {
          await page.keyboard.up('a');
          await page.keyboard.down('d');
        }, [1, 2]],
      ];
      for (const [what, send, at] of steps) {
        const mark = await h.frames(page);
        await send();
        await h.waitFrame(page, mark, what);
        assert.deepEqual(await h.player(page), at, what);
        assert.ok((await h.screenText(page)).includes(level1Start), what);
      }
      await page.keyboard.up('d');
    },
  },
  {
    name: 'level 1 won in normal mode, its story typed without drift, the save kept',
    async run(env) {
      const { page } = await env.open();
      await h.login(page, 'x0an'); // a first play: the intro is typed
      await h.key(page, '1');
      await h.waitFor(page, '开始冒险吧!');
      await h.key(page, '4');
      await h.waitFor(page, ['游戏将在3秒后开始', level1Title, '当前难度:普通模式']);
      const launched = await page.evaluate(() => window.__probe.writes.length);
      await h.waitFor(page, '按任意键继续游戏', { timeout: 3 * h.deadlineMs });
      env.figure(await typewriterDrift(page, launched));
      await h.key(page, 'x');
      await h.waitFor(page, level1Start);
      await h.keys(page, toDoor);
      assert.deepEqual(await h.player(page), [7, 5], 'the door threw the player back');
      await h.keys(page, shortcut.slice(0, -1));
      await page.keyboard.down('a');
      await h.waitFor(page, '恭喜解锁第二关:千万别手欠!', { timeout: 3 * h.deadlineMs });
      await page.keyboard.up('a');
      await h.waitFor(page, homeLast);
      assert.equal(await h.savedCodeShown(page), 'xaan', 'the win saved progress 1');
      assert.equal(await page.evaluate(() => localStorage.getItem('yanqing:file/userdata.txt')), 'xaan');
    },
  },
  {
    name: 'level 3\'s password is typed as a line',
    async run(env) {
      const { page } = await env.open();
      await h.login(page, 'xban');
      await h.controlPanel(page, '1D1'); // simple mode, stories hidden
      await h.launchLevel(page, '6', level3Title, level3Status);
      await h.keys(page, 'SS');
      await h.waitFor(page, '按任意键继续游戏');
      await h.key(page, 'x');
      await h.keys(page, 'SDDSSDSDDSSAAAAS');
      assert.deepEqual(await h.player(page), [10, 2]);
      await page.keyboard.down('a');
      await h.waitFor(page, '你来到突然出现的石头前');
      await page.keyboard.up('a');
      // A digit pressed while the text types is a key, not part of the answer.
      await page.keyboard.press('9');
      await h.waitFor(page, '请输入密码', { timeout: 3 * h.deadlineMs });
      await h.waitLineMode(page);
      await page.keyboard.type('138');
      await h.waitFor(page, '138');
      await page.keyboard.press('Backspace');
      await page.keyboard.type('7');
      await page.keyboard.press('Enter');
      await h.waitFor(page, '你输完密码,石头上突然出现一条裂痕', { timeout: 3 * h.deadlineMs });
      await h.waitFor(page, '按任意键返回首页', { timeout: 3 * h.deadlineMs });
      await h.key(page, 'x');
      await h.waitFor(page, homeLast);
      assert.equal(await h.savedCodeShown(page), 'xcan');
    },
  },
  {
    name: 'a save is kept across a reload',
    async run(env) {
      const { page } = await env.open();
      await h.login(page, 'x0an');
      await page.keyboard.down('0');
      await h.waitFor(page, saved('x0an'));
      await page.keyboard.up('0');
      assert.equal(await h.savedCodeShown(page), 'x0an');
      // A second save in the same visit writes over the file the first made.
      await h.waitFor(page, saved('x0an'), { gone: true });
      await page.keyboard.down('0');
      await h.waitFor(page, saved('x0an'));
      await page.keyboard.up('0');
      await page.reload();
      await h.instrument(page);
      await h.waitFor(page, h.loginPrompt);
      assert.equal(await h.savedCodeShown(page), 'x0an', 'shown again after the reload');
      await h.login(page, await h.savedCodeShown(page));
      // The file the first save made takes the next one.
      await page.keyboard.down('0');
      await h.waitFor(page, saved('x0an'));
      await page.keyboard.up('0');
      // And a fresh browser knows nothing of it.
      const other = await env.open();
      await h.waitFor(other.page, h.loginPrompt);
      assert.equal(await h.savedCodeShown(other.page), '(无 / none)');
    },
  },
  {
    name: 'a save the browser refuses is reported as failed',
    async run(env) {
      const { page } = await env.open({
        init: () => {
          Storage.prototype.setItem = function () {
            throw new DOMException('full', 'QuotaExceededError');
          };
        },
      });
      await h.login(page, 'x0an');
      await page.keyboard.down('0');
      const failed = './file/userdata.txt写入失败,请记下读档码:x0an';
      await h.waitFor(page, failed);
      await page.keyboard.up('0');
      assert.equal(await h.attributeOfText(page, failed), 12);
      assert.equal(await h.savedCodeShown(page), '(无 / none)');
    },
  },
  {
    name: 'a refused code ends the game with its status, shown by the page, and it starts again',
    async run(env) {
      for (const [code, status, message] of [['zzzz', 1, '0x01'], ['x0zz', 2, '0x02']]) {
        const { page } = await env.open();
        await h.waitFor(page, h.loginPrompt);
        await h.waitLineMode(page);
        await h.typeLine(page, code);
        const line = `读入存档码错误,代码:${message}`;
        await h.waitFor(page, line);
        assert.equal(await h.attributeOfText(page, line), 12);
        assert.equal(await h.exitStatus(page), null, 'still running during the second');
        assert.equal(await h.waitExit(page), status, code);
        assert.ok(await page.isVisible('#ended'), 'the page says the game ended');
        // Said to a player: how to begin, not the status.
        const said = await page.textContent('#ended-text');
        assert.match(said, /新游戏/, code);
        assert.match(said, /x0an/, code);
        assert.doesNotMatch(said, /退出状态|exit status/i, code);
        await page.click('#restart');
        await h.waitFor(page, h.loginPrompt);
        assert.equal(await h.exitStatus(page), null);
        assert.ok(!(await page.isVisible('#ended')));
        await h.login(page, 'x0an');
      }
    },
  },
  {
    name: 'Ctrl+C ends the game with status 130, at the login and on the home screen',
    async run(env) {
      for (const where of ['login', 'home']) {
        const { page } = await env.open();
        if (where === 'home') await h.login(page, 'x0an');
        else await h.waitLineMode(page);
        await page.keyboard.down('Control');
        await page.keyboard.press('c');
        await page.keyboard.up('Control');
        assert.equal(await h.waitExit(page), 130, where);
        assert.ok(await page.isVisible('#ended'), where);
      }
    },
  },
  {
    name: 'the window losing the focus or the page hidden forgets held keys',
    async run(env) {
      const ways = {
        'window blurred': () => window.dispatchEvent(new Event('blur')),
        'page hidden': () => {
          Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true });
          document.dispatchEvent(new Event('visibilitychange'));
        },
      };
      for (const [way, lose] of Object.entries(ways)) {
        const { page } = await env.open();
        await h.login(page, 'x0an');
        await page.keyboard.down('0');
        await page.keyboard.down('9');
        await h.waitFor(page, saved('x0an'));
        // While the game sleeps: 9's release will never come, so 9 no longer
        // counts when the save's second is over.
        await page.evaluate(lose);
        await h.waitFor(page, saved('x0an'), { gone: true });
        assert.ok(!(await h.screenText(page)).includes(achievementsTitle), way);
        await page.keyboard.up('9');
        await page.keyboard.up('0');
      }
    },
  },
  {
    name: 'every kept play replays in the page to its transcript, the browser\'s save untouched',
    async run(env) {
      const names = readdirSync(h.plays).filter((f) => f.endsWith('.play')).sort();
      assert.ok(names.length > 0, 'tests/plays holds plays');
      const failures = [];
      for (const name of names) {
        const play = readFileSync(path.join(h.plays, name), 'utf8');
        const want = readFileSync(path.join(h.plays, name.replace(/\.play$/, '.txt')), 'utf8');
        const wantStatus = Number(/^\d+ end (\d+)$/m.exec(play)?.[1] ?? 0);
        const { page } = await env.open({
          watch: false,
          query: `?replay=plays/${name}&speed=0&transcript=colours`,
          init: () => localStorage.setItem('yanqing:file/userdata.txt', 'x0an'),
        });
        const status = await h.waitExit(page);
        const got = await page.evaluate(() => window.yanqing.transcript);
        const save = await page.evaluate(() => localStorage.getItem('yanqing:file/userdata.txt'));
        if (got !== want) failures.push(`${name}: the transcript differs at ${firstDifference(got, want)}`);
        if (status !== wantStatus) failures.push(`${name}: exit status ${status}, the play ended with ${wantStatus}`);
        if (save !== 'x0an') failures.push(`${name}: the replay touched the save: ${save}`);
      }
      assert.deepEqual(failures, [], `${failures.length} of ${names.length} plays`);
      env.figure(`${names.length} kept plays replayed in the page, each to its transcript`);
    },
  },
  {
    name: 'a game is recorded as it goes: the play downloaded replays to the same screens',
    async run(env) {
      const { page } = await env.open();
      await h.login(page, 'x0an');
      await page.keyboard.down('0');
      await h.waitFor(page, saved('x0an'));
      await page.keyboard.up('0');
      await h.waitFor(page, saved('x0an'), { gone: true });
      const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download')]);
      const play = readFileSync(await download.path(), 'utf8');
      assert.match(play, /^yanqing-play 1\n/);
      assert.match(play, /^keyboard exact$/m);
      assert.match(play, /^login \d+ x0an\\n$/m);
      assert.match(play, /^\d+ press 0$/m);
      assert.match(play, /^\d+ release 0$/m);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'game', 'the keys go back to the game');
      // Played back in the page: the same save, the same home screen after it.
      const { context } = await env.open({ watch: false });
      const replay = await context.newPage();
      await replay.route('**/mine.play', (r) => r.fulfill({ body: play, contentType: 'text/plain' }));
      await replay.goto(`${env.url}?replay=mine.play&speed=0&transcript=1`);
      assert.equal(await h.waitExit(replay), 0, await replay.textContent('#ended-text'));
      const text = await replay.evaluate(() => window.yanqing.transcript);
      assert.ok(text.includes(saved('x0an')), text);
      assert.ok(text.trimEnd().endsWith(homeLast), text);
    },
  },
  {
    name: 'a play from another site is not fetched, and a bad play file ends the game with its message',
    async run(env) {
      const other = await env.open({ watch: false, query: '?replay=http://example.invalid/x.play' });
      assert.equal(await h.waitExit(other.page), 66);
      assert.match(await other.page.textContent('#ended-text'), /x\.play/);
      const bad = await env.open({ watch: false, query: '?replay=index.html&speed=0' });
      assert.equal(await h.waitExit(bad.page), 65, 'not a play file');
      assert.match(await bad.page.textContent('#ended-text'), /replay\.play:1/);
    },
  },
  {
    name: 'key-to-frame latency on the home screen',
    async run(env) {
      const { page } = await env.open();
      await h.login(page, 'x0an');
      // Polled by nothing: the home screen is drawn again.
      const latencies = await h.inputToFrameMs(page, 'keys', () => h.key(page, 'x'));
      env.figure(`key-to-frame latency (keydown to the frame in the terminal's buffer): ` +
        `p50 ${h.percentile(latencies, 50).toFixed(1)} ms, p90 ${h.percentile(latencies, 90).toFixed(1)} ms ` +
        `over ${latencies.length} keys (target p50 under 66 ms: the chord window's 50 ms and a frame)`);
    },
  },
];

// Where two texts first differ: a line number and both lines.
function firstDifference(got, want) {
  const a = (got ?? '').split('\n');
  const b = want.split('\n');
  for (let i = 0; i < Math.max(a.length, b.length); i++)
    if (a[i] !== b[i]) return `line ${i + 1}: ${JSON.stringify(a[i])} instead of ${JSON.stringify(b[i])}`;
  return 'the end';
}

// How far the typewriter strays from 30 ms a byte over the first 200 bytes
// of the story on the screen: the time between the writes that show byte 1
// and byte 200 against 199 x 30 ms. A glyph is two bytes and shows with its
// second; a line break stands for the space it came from.
async function typewriterDrift(page, from) {
  const writes = await page.evaluate(
    (from) => window.__probe.writes.slice(from).map((w) => ({ at: w.at, data: w.data })), from);
  const bytesOf = (data) => {
    const text = data.replace(/\x1b\[[0-9;?]*[A-Za-z]/g, '').replace(/\r\n/g, '\n');
    let n = 0;
    for (const ch of text) n += ch.codePointAt(0) < 0x80 ? 1 : 2;
    return n;
  };
  // The story starts with the first write after the clear that began it.
  const start = writes.findIndex((w) => w.data.includes('\x1b[95m'));
  assert.ok(start >= 0, 'the story was typed');
  let total = 0;
  let first = null;
  for (const w of writes.slice(start)) {
    const n = bytesOf(w.data);
    if (n === 0) continue;
    total += n;
    if (first === null) first = { at: w.at, bytes: total };
    if (total >= 200) {
      const expected = (total - first.bytes) * 30;
      const actual = w.at - first.at;
      const drift = ((actual - expected) / expected) * 100;
      assert.ok(Math.abs(drift) < 2, `drift ${drift.toFixed(2)} %`);
      return `typewriter over ${total} bytes of level 1's story: ${actual.toFixed(0)} ms for ` +
        `${expected} ms due, drift ${drift.toFixed(2)} % (target under 0.5 %)`;
    }
  }
  throw new Error(`the story had only ${total} bytes`);
}
