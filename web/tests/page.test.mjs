// The page in a real browser: what it shows and what it hands back, byte for byte
// against the files the native programs write.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile, mkdtemp, rm, writeFile, readdir } from 'node:fs/promises';
import { execFileSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { serve } from './serve.mjs';
import { launch } from './browser.mjs';

const kSource = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const kPage = resolve(process.env.AKI_WEB_DIR || join(kSource, 'build-web/web'));
const kNative = resolve(process.env.AKI_NATIVE_DIR || join(kSource, 'build'));
const source = (relative) => readFile(join(kSource, relative));

let server;
let browser;
const pageRequests = [];

before(async () => {
  server = await serve(kPage);
  browser = await launch();
});
after(async () => {
  await browser?.close();
  await server?.close();
});

// A fresh page, ready, every request it makes recorded.
async function openPage() {
  const context = await browser.newContext({ acceptDownloads: true });
  const page = await context.newPage();
  page.on('request', (request) => pageRequests.push(request.url()));
  const errors = [];
  page.on('pageerror', (error) => errors.push(error));
  await page.goto(server.url);
  await page.waitForSelector('body[data-ready="true"]');
  page.errors = errors;
  return page;
}

async function downloaded(page, selector) {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click(selector)]);
  return { name: download.suggestedFilename(), bytes: await readFile(await download.path()) };
}

// What the native aki-profile writes for report: {file name: bytes}.
async function nativeProfiles(report, args = []) {
  const dir = await mkdtemp(join(tmpdir(), 'aki-web-'));
  try {
    await writeFile(join(dir, 'AKI.OUT'), report);
    execFileSync(join(kNative, 'aki-profile'), args, { cwd: dir, stdio: 'ignore' });
    const files = {};
    for (const name of await readdir(dir)) if (name !== 'AKI.OUT') files[name] = await readFile(join(dir, name));
    return files;
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
}

test('an opened report is shown as written and drawn case by case, as the native aki-profile draws it', async () => {
  for (const report of ['examples/sample/AKI.OUT', 'tests/apps/aki-profile/data/multi.OUT']) {
    const page = await openPage();
    const bytes = await source(report);
    await page.setInputFiles('#report-file', join(kSource, report));
    await page.waitForSelector('#profiles figure');
    const expected = { ...(await nativeProfiles(bytes)), ...(await nativeProfiles(bytes, ['--csv'])) };
    const links = await page.$$eval('#profiles a[download]', (all) => all.map((a) => a.download));
    assert.deepEqual(links.sort(), Object.keys(expected).sort(), report);
    for (const name of links) {
      const got = await downloaded(page, `#profiles a[download="${name}"]`);
      assert.ok(got.bytes.equals(expected[name]), `${report}: ${name}`);
    }
    const images = await page.$$eval('#profiles img', (all) => all.map((img) => img.complete && img.naturalWidth));
    assert.equal(images.length, links.length / 2);
    assert.ok(images.every((width) => width > 0), 'every picture is drawn');
    const report_ = await downloaded(page, '#download-report');
    assert.ok(report_.bytes.equals(bytes));
    assert.equal(report_.name, 'AKI.OUT');
    assert.deepEqual(page.errors, []);
    await page.context().close();
  }
});

test('a file that is not a report gets aki-profile\'s message and no picture', async () => {
  const page = await openPage();
  await page.setInputFiles('#report-file', join(kSource, 'examples/sample/AKI.DAT'));
  await page.waitForFunction(() => document.getElementById('profile-message').textContent !== '');
  const message = await page.textContent('#profile-message');
  assert.match(message, /^aki-profile: AKI\.OUT: not a report of aki: line 1: /);
  assert.equal(await page.$$eval('#profiles figure', (all) => all.length), 0);
  await page.context().close();
});

test('a deck opened keeps its exact bytes until edited; an edit gets the line ends chosen', async () => {
  const page = await openPage();
  const deck = Buffer.from((await source('examples/sample/AKI.DAT')).toString('latin1').replaceAll('\n', '\r\n') +
                           '\x1a', 'latin1');
  await page.setInputFiles('#deck-file', { name: 'AKI.DAT', mimeType: 'text/plain', buffer: deck });
  await page.waitForFunction(() => document.getElementById('deck').value.startsWith('SAMPLE CREEK\n'));
  assert.ok((await downloaded(page, '#download-deck')).bytes.equals(deck));
  assert.match(await page.textContent('#deck-bytes'), /as opened \(CR LF line ends\)/);
  // The Ctrl-Z is shown as its picture, one column wide, and goes back as the byte.
  assert.ok((await page.inputValue('#deck')).endsWith('\n\u241a'));

  await page.focus('#deck');
  await page.keyboard.press('Control+Home');
  await page.keyboard.type('X');
  const crlf = (await downloaded(page, '#download-deck')).bytes;
  assert.ok(crlf.equals(Buffer.concat([Buffer.from('X'), deck])), 'CR LF kept, as the deck had them');
  await page.selectOption('#line-ends', 'lf');
  const lf = (await downloaded(page, '#download-deck')).bytes;
  assert.equal(lf.toString('latin1'), 'X' + deck.toString('latin1').replaceAll('\r\n', '\n'));
  assert.match(await page.textContent('#deck-bytes'), /every line ending in LF/);
  await page.context().close();
});

test('the keyboard alone reaches every control, and the caret\'s column is shown', async () => {
  const page = await openPage();
  const reached = [];
  for (let k = 0; k < 12; ++k) {
    await page.keyboard.press('Tab');
    reached.push(await page.evaluate(() => document.activeElement.id));
  }
  for (const id of ['open-deck', 'load-sample', 'line-ends', 'deck']) assert.ok(reached.includes(id), `${id} in ${reached}`);
  await page.focus('#load-sample');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.getElementById('deck').value.startsWith('SAMPLE CREEK'));
  await page.focus('#deck');
  await page.keyboard.press('Control+Home');
  await page.keyboard.press('ArrowDown');
  for (let k = 0; k < 14; ++k) await page.keyboard.press('ArrowRight');
  assert.equal(await page.textContent('#caret'), 'Line 2, column 15');
  await page.context().close();
});

test('no request leaves the page\'s folder', () => {
  assert.ok(pageRequests.length > 0);
  for (const url of pageRequests) {
    assert.ok(url.startsWith(server.url) || url.startsWith('blob:' + server.url.slice(0, -1)), url);
  }
});
