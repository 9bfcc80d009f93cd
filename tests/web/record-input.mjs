// Plays the page with a file of this site as its piped input (?input=) in
// headless Chromium, and writes the play the page recorded meanwhile.
//   node tests/web/record-input.mjs SITE-PATH OUT
// SITE-PATH is as the suite's server has it, e.g. plays/everywhere.keys.
import { writeFileSync } from 'node:fs';
import * as h from './harness.mjs';

const [input, out] = process.argv.slice(2);
if (!input || !out) {
  console.error('usage: record-input.mjs SITE-PATH OUT');
  process.exit(64);
}
const server = await h.serveSite();
const browser = await h.launch();
let status = 1;
try {
  const { page } = await h.openGame(browser, server.url, { query: `?input=${input}` });
  status = await h.waitExit(page, { timeout: 6 * h.deadlineMs });
  writeFileSync(out, await page.evaluate(() => window.yanqing.recordedPlay()));
  console.log(`the page's game ended with status ${status}`);
} finally {
  await browser.close();
  await server.close();
}
process.exit(status);
