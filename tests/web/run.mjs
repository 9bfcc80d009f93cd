// The game in a real browser: headless Chromium plays the page that
// scripts/web builds, with real key presses held and let go, and reads the
// screen back from the page's terminal with its colours. Prints the web
// performance figures and a closing "web: N passed, N failed" line.
//   node tests/web/run.mjs [NAME-FILTER]
import { statSync } from 'node:fs';
import path from 'node:path';
import assert from 'node:assert/strict';
import * as h from './harness.mjs';
import { cases as gameCases } from './cases.mjs';
import { cases as pageCases } from './page_cases.mjs';

const cases = [...gameCases, ...pageCases];

const filter = process.argv[2] || '';

function checkSite() {
  for (const f of ['index.html', 'page.js', 'yanqing.js', 'yanqing.wasm', 'xterm/xterm.mjs',
    'strings/notice1.rtq', 'fonts/yanqing.woff2', 'sw.js', 'yanqing.wasm.br']) {
    try {
      statSync(path.join(h.site, f));
    } catch {
      console.error(`web: build/web/${f} is missing: run scripts/web --build first`);
      process.exit(2);
    }
  }
}

checkSite();
const server = await h.serveSite();
const browser = await h.launch();
const figures = [];
let passed = 0;
let failed = 0;

for (const c of cases) {
  if (filter && !c.name.includes(filter)) continue;
  const started = Date.now();
  const opened = [];
  const env = {
    url: server.url,
    server,
    browser,
    figure: (line) => figures.push(line),
    // A page of its own for this case; closed after it.
    open: async (options) => {
      const g = await h.openGame(browser, server.url, options);
      opened.push(g);
      return g;
    },
  };
  try {
    await c.run(env);
    for (const g of opened) assert.deepEqual(g.problems, [], 'the page had no errors');
    passed++;
    console.log(`ok     ${c.name} (${((Date.now() - started) / 1000).toFixed(1)} s)`);
  } catch (e) {
    failed++;
    console.log(`FAILED ${c.name} (${((Date.now() - started) / 1000).toFixed(1)} s)`);
    console.log(String(e.stack || e).replace(/^/gm, '       '));
    for (const g of opened) if (g.problems.length) console.log(`       page: ${g.problems.join('; ')}`);
  } finally {
    for (const g of opened) await g.context.close();
  }
}

await browser.close();
await server.close();

if (!filter) {
  // What a first visit fetches, as the server sends it (brotli).
  const first = ['index.html', 'style.css', 'page.js', 'xterm/xterm.css', 'xterm/xterm.mjs', 'yanqing.js',
    'yanqing.wasm', 'fonts/yanqing.woff2', 'strings/notice1.rtq', 'manifest.webmanifest', 'sw.js'];
  const br = first.map((f) => [f, statSync(path.join(h.site, `${f}.br`)).size]);
  const total = br.reduce((sum, [, n]) => sum + n, 0);
  const big = br.filter(([, n]) => n > 10_000).map(([f, n]) => `${path.basename(f)} ${(n / 1000).toFixed(0)}`);
  figures.push(`the site's files for a first visit, with brotli: ${(total / 1000).toFixed(0)} kB ` +
    `(${big.join(', ')} kB; target under 450 kB)`);
}
for (const f of figures) console.log(`web figure: ${f}`);
console.log(`web: ${passed} passed, ${failed} failed`);
process.exit(failed === 0 && passed > 0 ? 0 : 1);
