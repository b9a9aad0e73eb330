// The page with a deck of real size, and edits that keep every other byte of a deck.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { copyFile, mkdir, readFile, writeFile, mkdtemp, rm } from 'node:fs/promises';
import { execFileSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { serve } from './serve.mjs';
import { launch } from './browser.mjs';

const kSource = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const kPage = resolve(process.env.AKI_WEB_DIR || join(kSource, 'build-web/web'));
const kNative = resolve(process.env.AKI_NATIVE_DIR || join(kSource, 'build'));

let server;
let browser;
let scratch;
let bigDeck;

before(async () => {
  server = await serve(kPage);
  browser = await launch();
  scratch = await mkdtemp(join(tmpdir(), 'aki-web-large-'));
  bigDeck = join(scratch, 'big.DAT');
  execFileSync('python3', [join(kSource, 'bench/make_deck.py'), '9200', bigDeck]);
  await writeFile(bigDeck, markedDeck(await readFile(bigDeck)));
});
after(async () => {
  await browser?.close();
  await server?.close();
  await rm(scratch, { recursive: true, force: true });
});

// A fresh page whose main world counts every WebAssembly compile and instantiation.
async function openPage() {
  const context = await browser.newContext({ acceptDownloads: true });
  await context.addInitScript(() => {
    window.wasmOnMainThread = 0;
    for (const name of ['instantiate', 'instantiateStreaming', 'compile', 'compileStreaming']) {
      const original = WebAssembly[name];
      WebAssembly[name] = function (...args) {
        window.wasmOnMainThread += 1;
        return original.apply(this, args);
      };
    }
    const { Instance, Module } = WebAssembly;
    WebAssembly.Instance = function (...args) {
      window.wasmOnMainThread += 1;
      return new Instance(...args);
    };
    WebAssembly.Module = function (...args) {
      window.wasmOnMainThread += 1;
      return new Module(...args);
    };
  });
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (error) => page.errors.push(error));
  await page.goto(server.url);
  await page.waitForSelector('body[data-ready="true"]');
  return page;
}

async function downloaded(page, selector) {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click(selector)]);
  return readFile(await download.path());
}

// Elements and text nodes of the document.
const domNodes = (page) => page.evaluate(() => {
  let count = 0;
  const walker = document.createTreeWalker(document, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT);
  while (walker.nextNode()) ++count;
  return count;
});

// The 20 MB deck with what a deck of the field holds: a remark past the last column of
// a station in the middle, and lines after the last case, which aki never reads.
const kRemarkCase = 4600;
const kRemarkStation = `C${kRemarkCase}-02`;

function markedDeck(bytes) {
  const text = bytes.toString('latin1');
  const at = text.indexOf(`\n${kRemarkStation} `) + 1;
  const end = text.indexOf('\n', at);
  return Buffer.from(`${text.slice(0, end)} (surveyed 1987)${text.slice(end)}never read: anything at all\n\x1a`, 'latin1');
}

test('a 20 MB deck: checked in pieces, run, a table edit and its undo, a bounded number of elements, no WebAssembly on the main thread',
     async () => {
  const page = await openPage();
  const empty = await domNodes(page);
  const started = Date.now();
  await page.setInputFiles('#deck-file', bigDeck);
  await page.waitForFunction(() => document.getElementById('deck').value.length > 20000000, null, { timeout: 60000 });
  const shown = Date.now();
  await page.waitForFunction(() => /9200 case/.test(document.getElementById('check-stop').textContent), null,
                             { timeout: 120000 });
  console.log(`20 MB deck: text shown after ${shown - started} ms, checked after ${Date.now() - started} ms`);
  assert.equal(await page.textContent('#check-stop'), 'The deck reads to its end: 9200 case(s), 910800 station(s).');
  // The warnings of a piece in the middle and of the last one, at the deck's own lines and cases.
  const warnings = ['Line 469104, columns 21-36: text past the last field (from column 21) is never read: "(surveyed 1987)" (a remark, or a field shifted right?)',
                    'Line 938402, columns 1-27: the records from here on are never read: case 9200, whose end flag is 1, is the last one aki reads'];
  assert.deepEqual(await page.$$eval('#warnings li', (all) => all.map((item) => item.textContent)), warnings);

  // Scrolled to the middle, the shading holds the lines in view, each field where aki reads it.
  await page.evaluate(() => {
    const deck = document.getElementById('deck');
    deck.scrollTop = deck.scrollHeight / 2;
  });
  // Fields drawn for the lines of the middle (the gutter's first number), not those
  // still drawn from before the scroll.
  await page.waitForFunction(() => {
    const firstLine = Number(document.getElementById('gutter').textContent.trim().split(/\s+/)[0].replace(/\D/g, ''));
    return firstLine > 400000 && document.querySelectorAll('#shading .field').length > 0;
  }, null, { timeout: 30000 });
  const stations = await page.$$eval('#shading .role-station', (all) => all.map((field) => field.textContent));
  assert.ok(stations.length > 20 && stations.every((text) => /^(C\d{4}-\d\d {2}|\s+\d+\.\d{3})$/.test(text)), stations.join('|'));

  await page.click('#run');
  await page.waitForFunction(() => document.getElementById('status').textContent !== '', null, { timeout: 120000 });
  assert.equal(await page.textContent('#status'), '0');
  // The report of 100 MB, asked for as soon as the status is in (its file may not be
  // ready yet), byte for byte the native program's.
  const report = await downloaded(page, '#download-report');
  await mkdir(join(scratch, 'native'), { recursive: true });
  await copyFile(bigDeck, join(scratch, 'native', 'AKI.DAT'));
  execFileSync(join(kNative, 'aki'), [], { cwd: join(scratch, 'native'), stdio: 'ignore' });
  assert.ok(report.equals(await readFile(join(scratch, 'native', 'AKI.OUT'))), 'the report is the native one');
  await page.waitForSelector('#profiles figure');
  assert.equal(await page.$$eval('#profiles figure', (all) => all.length), 5);
  assert.match(await page.textContent('#report-range'), /^Lines 1-2000 of \d{7}$/);

  // A case in the middle of the deck, in the table: its distance edited there.
  await page.fill('[aria-label="First case shown"]', String(kRemarkCase));
  await page.press('[aria-label="First case shown"]', 'Enter');
  const distance = page.getByLabel(`Distance of station 2 of case ${kRemarkCase}`);
  await distance.waitFor({ timeout: 30000 });
  const original = await readFile(bigDeck);
  const before = original.toString('latin1');
  const line = before.slice(before.indexOf(`\n${kRemarkStation} `) + 1).split('\n')[0];
  assert.match(line, / \(surveyed 1987\)$/);
  assert.equal(await distance.inputValue(), String(Number(line.slice(10, 20))));
  await distance.fill('0.55');
  await distance.press('Tab');
  const edited = `${line.slice(0, 10)}      0.55${line.slice(20)}`;
  await page.waitForFunction((text) => document.getElementById('deck').value.includes(text), edited);
  assert.ok((await downloaded(page, '#download-deck')).equals(Buffer.from(before.replace(line, edited), 'latin1')),
            'the edit changes the ten columns of that field alone');
  // Checked again from the case edited on: the rest of the check is taken over.
  await page.waitForFunction(() => /9200 case/.test(document.getElementById('check-stop').textContent), null,
                             { timeout: 60000 });
  assert.deepEqual(await page.$$eval('#warnings li', (all) => all.map((item) => item.textContent)), warnings);

  await page.focus('#deck');
  await page.keyboard.press('Control+z');
  await page.waitForFunction((text) => !document.getElementById('deck').value.includes(text), edited);
  assert.ok((await downloaded(page, '#download-deck')).equals(original), 'undo gives the deck back');

  const open = await domNodes(page);
  console.log(`DOM nodes (elements and text): ${empty} on the empty page, ${open} with the 20 MB deck checked, run and edited`);
  // Whatever the deck's size: the lines in view, a page of the report, of warnings, of
  // five profiles, and three cases of at most 99 stations in the table.
  assert.ok(open < 5000, `${open} nodes`);
  assert.equal(await page.evaluate(() => window.wasmOnMainThread), 0);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('Cancel ends a run and leaves the page usable', async () => {
  const page = await openPage();
  await page.setInputFiles('#deck-file', bigDeck);
  await page.waitForFunction(() => !document.getElementById('run').disabled, null, { timeout: 60000 });
  await page.click('#run');
  // Cancel clicked in the same task that sees the run's progress, so the run cannot
  // have ended in between.
  await page.waitForFunction(() => {
    if (document.getElementById('progress').hidden || !/Running aki/.test(document.getElementById('progress-text').textContent)) return false;
    document.getElementById('cancel').click();
    return true;
  }, null, { timeout: 60000, polling: 10 });
  await page.waitForFunction(() => document.getElementById('status-note').textContent === 'Cancelled.');
  assert.equal(await page.isHidden('#progress'), true);
  assert.equal(await page.textContent('#status'), '');
  // The fresh worker runs the next deck.
  await page.click('#load-sample');
  await page.waitForFunction(() => document.getElementById('deck').value.startsWith('SAMPLE CREEK'));
  await page.click('#run');
  await page.waitForFunction(() => document.getElementById('status').textContent === '0');
  assert.ok((await downloaded(page, '#download-report')).equals(await readFile(join(kSource, 'examples/sample/AKI.OUT'))));
  await page.context().close();
});

test('a table edit changes that field alone: remarks, lines after the last case, line ends and a Ctrl-Z stay; undo and redo',
     async () => {
  const page = await openPage();
  const original = Buffer.from('SAMPLE CREEK                                                                    remark past 80\r\n' +
    '     400.0       2.5      10.0 first-record remark\r\n' +
    '      20.0       0.0      50.0       5.0    1 ends here\n' +
    ' 3             120.0  count remark\r\n' +
    'ST-1             0.0\r\n' +
    'ST-2             2.5 (surveyed 1987)\r\n' +
    'ST-3             5.0\r\n' +
    'never read: anything at all\r\n\x1a', 'latin1');
  await page.setInputFiles('#deck-file', { name: 'AKI.DAT', mimeType: 'text/plain', buffer: original });
  const distance = page.getByLabel('Distance of station 2 of case 1');
  await distance.waitFor();
  await distance.fill('7.25');
  await distance.press('Tab');
  await page.waitForFunction(() => /7\.25/.test(document.getElementById('deck').value));
  const expected = original.toString('latin1').replace('ST-2             2.5 (', 'ST-2            7.25 (');
  assert.equal((await downloaded(page, '#download-deck')).toString('latin1'), expected);

  await page.focus('#deck');
  await page.keyboard.press('Control+z');
  await page.waitForFunction(() => !/7\.25/.test(document.getElementById('deck').value));
  assert.ok((await downloaded(page, '#download-deck')).equals(original), 'undo gives the deck back');
  await page.focus('#deck');
  await page.keyboard.press('Control+Shift+z');
  await page.waitForFunction(() => /7\.25/.test(document.getElementById('deck').value));
  assert.equal((await downloaded(page, '#download-deck')).toString('latin1'), expected);

  // A value with no text of its ten columns is refused, with the nearest that fits, and
  // the deck stays as it was.
  await page.getByLabel('Distance of station 2 of case 1').fill('1.23456789012345');
  await page.getByLabel('Distance of station 2 of case 1').press('Tab');
  await page.waitForFunction(() => document.querySelector('.table-error').textContent !== '');
  assert.match(await page.textContent('.table-error'), /^Refused: distance \(F10\.6\): .*nearest that fits is 1\.23456789/);
  assert.equal((await downloaded(page, '#download-deck')).toString('latin1'), expected);
  await page.context().close();
});

test('a deck that ends before a record names the record that was due', async () => {
  const page = await openPage();
  await page.fill('#deck', 'SAMPLE CREEK\n     400.0       2.5      10.0\n');
  await page.waitForFunction(() => /ends before/.test(document.getElementById('check-stop').textContent));
  assert.match(await page.textContent('#check-stop'),
               /^A run would stop at line 3, where the deck ends before the second parameter record of case 1 with status 1: run-time error F6501/);
  await page.context().close();
});
