// aki.html, the page in one file, opened from disk: the native reports, byte for byte,
// and no request for anything outside the file.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile, mkdtemp, rm, writeFile } from 'node:fs/promises';
import { execFileSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { launch } from './browser.mjs';

const kSource = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const kPage = resolve(process.env.AKI_WEB_DIR || join(kSource, 'build-web/web'));
const kNative = resolve(process.env.AKI_NATIVE_DIR || join(kSource, 'build'));

let browser;
before(async () => {
  browser = await launch();
});
after(async () => {
  await browser?.close();
});

async function nativeReport(deck) {
  const dir = await mkdtemp(join(tmpdir(), 'aki-single-'));
  try {
    await writeFile(join(dir, 'AKI.DAT'), deck);
    try {
      execFileSync(join(kNative, 'aki'), { cwd: dir, stdio: 'ignore' });
    } catch {
      // a stop leaves its report all the same
    }
    return await readFile(join(dir, 'AKI.OUT'));
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
}

test('aki.html from a file: URL gives the native report of the sample and of a deck of several cases, offline', async () => {
  const url = pathToFileURL(join(kPage, 'aki.html')).href;
  const context = await browser.newContext({ acceptDownloads: true, offline: true });
  const page = await context.newPage();
  const requests = [];
  page.on('request', (request) => requests.push(request.url()));
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  page.on('console', (message) => message.type() === 'error' && errors.push(message.text()));
  await page.goto(url);
  await page.waitForSelector('body[data-ready="true"]');
  const multi = execFileSync(join(kNative, 'aki-deck'), ['from-json', '-'], {
    input: JSON.stringify({
      streamName: 'SEVERAL',
      cases: [1, 2, 3].map((k) => ({ ioReciprocal: 300 + k, ho: 2.5, distanceOffset: k, x1: 20, x2: 0, d1: 50 - k, d2: 5,
        endFlag: k === 3 ? 1 : 0, firstBedElevation: 100 + k,
        stations: [{ name: 'A', distance: 0 }, { name: 'B', distance: 1.5 * k }, { name: 'C', distance: 4 }] })),
    }),
  });
  for (const deck of [await readFile(join(kSource, 'examples/sample/AKI.DAT')), multi]) {
    await page.setInputFiles('#deck-file', { name: 'AKI.DAT', mimeType: 'text/plain', buffer: deck });
    await page.waitForFunction(() => !document.getElementById('run').disabled && document.getElementById('deck').value !== '');
    await page.evaluate(() => {
      document.getElementById('status').textContent = '';
    });
    await page.click('#run');
    await page.waitForFunction(() => document.getElementById('status').textContent !== '');
    assert.equal(await page.textContent('#status'), '0');
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download-report')]);
    assert.ok((await readFile(await download.path())).equals(await nativeReport(deck)));
  }
  await page.waitForSelector('#profiles figure');
  assert.equal(await page.$$eval('#profiles figure', (all) => all.length), 3);
  for (const request of requests) assert.ok(request === url || request.startsWith('blob:') || request.startsWith('data:'), request);
  assert.deepEqual(errors, []);
  await context.close();
});
