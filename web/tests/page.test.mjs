// The page in a real browser: what it shows and what it hands back, byte for byte
// against the files the native programs write.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile, mkdtemp, rm, writeFile, readdir, cp } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { serve } from './serve.mjs';
import { launch } from './browser.mjs';

const kSource = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const kPage = resolve(process.env.AKI_WEB_DIR || join(kSource, 'build-web/web'));
const kNative = resolve(process.env.AKI_NATIVE_DIR || join(kSource, 'build'));
const kTestPrograms = resolve(kPage, '../web-test');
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
  page.on('console', (message) => message.type() === 'error' && errors.push(message.text()));
  await page.goto(server.url);
  await page.waitForSelector('body[data-ready="true"]');
  page.errors = errors;
  return page;
}

// The editor's text: #deck's value, which the page's own scripts see (it holds none of
// the deck itself).
const deckText = (page) => page.evaluate(() => document.getElementById('deck').value);

async function downloaded(page, selector) {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click(selector)]);
  return { name: download.suggestedFilename(), bytes: await readFile(await download.path()) };
}

// The files a native program leaves in a directory that held input: {name: bytes}.
async function nativeRun(program, input, args = []) {
  const dir = await mkdtemp(join(tmpdir(), 'aki-web-'));
  try {
    for (const [name, bytes] of Object.entries(input)) await writeFile(join(dir, name), bytes);
    try {
      execFileSync(join(kNative, program), args, { cwd: dir, stdio: 'ignore' });
    } catch {
      // A stop is an outcome like any other: its files are compared all the same.
    }
    const files = {};
    for (const name of await readdir(dir)) if (!(name in input)) files[name] = await readFile(join(dir, name));
    return files;
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
}
const nativeProfiles = (report, args) => nativeRun('aki-profile', { 'AKI.OUT': report }, args);

// The deck of the end-to-end tests' cases: the sample's stream name, then each case,
// each value the text of its field.
function deckOf(cases) {
  const right = (text, width) => String(text).padStart(width);
  let deck = 'SAMPLE CREEK\n';
  for (const c of cases) {
    const v = { io: '400.0', ho: '2.5', offset: '10.0', x1: '20.0', x2: '0.0', d1: '50.0', d2: '5.0', end: '1',
                bed: '120.0', stations: [['ST-1', '0.0'], ['ST-2', '2.5'], ['ST-3', '5.0']], ...c };
    deck += `${right(v.io, 10)}${right(v.ho, 10)}${right(v.offset, 10)}\n`;
    deck += `${right(v.x1, 10)}${right(v.x2, 10)}${right(v.d1, 10)}${right(v.d2, 10)}${right(v.end, 5)}\n`;
    deck += `${right(v.stations.length, 2)}${right(v.bed, 18)}\n`;
    for (const [name, distance] of v.stations) deck += `${name.padEnd(10)}${right(distance, 10)}\n`;
  }
  return deck;
}

async function runTyped(page, deck) {
  await page.fill('#deck', deck);
  await page.click('#run');
  await page.waitForFunction(() => document.getElementById('status').textContent !== '');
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
  assert.match(message, /^aki-profile: '?AKI\.OUT'?: not a report of aki: line 1: /);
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
  assert.ok((await deckText(page)).endsWith('\n\u241a'));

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
  // Ctrl+Enter in the editor runs the deck, as Enter on the Run button does.
  await page.keyboard.press('Control+Enter');
  await page.waitForFunction(() => document.getElementById('status').textContent === '0');
  assert.equal(await deckText(page), (await source('examples/sample/AKI.DAT')).toString('latin1'));
  await page.focus('#run');
  await page.keyboard.press('Enter');
  await page.waitForSelector('#profiles figure');
  assert.equal(await page.textContent('#status'), '0');
  await page.context().close();
});

test('the editor\'s keys: caret moves, selection, Backspace, Delete, Enter, typing, its undo and redo', async () => {
  const page = await openPage();
  const start = 'ABC\nDEFG\nHI';
  // [keys from the start of the text, the text then, the caret's place]
  const cases = [
    [['End', 'ArrowDown', 'Backspace'], 'ABC\nDEG\nHI', 'Line 2, column 3'],
    [['ArrowDown', 'ArrowDown', 'End', 'ArrowUp', 'ArrowUp', 'Delete'], 'AB\nDEFG\nHI', 'Line 1, column 3'],
    [['End', 'Delete'], 'ABCDEFG\nHI', 'Line 1, column 4'],
    [['ArrowRight', 'Enter'], 'A\nBC\nDEFG\nHI', 'Line 2, column 1'],
    [['ArrowRight', 'Shift+ArrowDown', 'x'], 'AxEFG\nHI', 'Line 1, column 3'],
    [['Control+End', 'Shift+Home', 'Backspace', 'Backspace'], 'ABC\nDEFG', 'Line 2, column 5'],
    [['Control+a', 'Z'], 'Z', 'Line 1, column 2'],
    [['ArrowDown', 'Home', 'Control+ArrowRight', 'Shift+ArrowLeft', 'Shift+ArrowLeft', 'ArrowLeft', 'q'], 'ABC\nDEqFG\nHI', 'Line 2, column 4'],
    // Typing is one step of the history, a Backspace another.
    [['End', 'x', 'y', 'z', 'Backspace', 'Control+z'], 'ABCxyz\nDEFG\nHI', 'Line 1, column 7'],
    [['End', 'x', 'y', 'z', 'Backspace', 'Control+z', 'Control+z'], start, 'Line 1, column 4'],
    [['End', 'x', 'y', 'z', 'Backspace', 'Control+z', 'Control+z', 'Control+Shift+z', 'Control+y'], 'ABCxy\nDEFG\nHI', 'Line 1, column 6'],
    [['Enter', 'Control+z'], start, 'Line 1, column 1'],
  ];
  for (const [keys, text, caret] of cases) {
    await page.fill('#deck', start);
    await page.keyboard.press('Control+Home');
    for (const key of keys) await page.keyboard.press(key);
    assert.equal(await deckText(page), text, keys.join(' '));
    assert.equal(await page.textContent('#caret'), caret, keys.join(' '));
  }
  // Only the lines near the view are drawn, the caret's line among them after a Page Down.
  const lines = Array.from({ length: 300 }, (_, k) => `LINE ${k + 1}`);
  await page.fill('#deck', lines.join('\n'));
  await page.keyboard.press('Control+Home');
  await page.keyboard.press('PageDown');
  await page.keyboard.press('PageDown');
  const [, line] = /^Line (\d+), column 1$/.exec(await page.textContent('#caret'));
  assert.ok(Number(line) > 20, line);
  await page.waitForFunction((n) => document.getElementById('gutter').textContent.split('\n').some((text) => text.trim() === n), line);
  const drawn = (await page.textContent('#shading')).split('\n').filter(Boolean);
  assert.ok(drawn.length < 120 && drawn.includes(`LINE ${line}`), `${drawn.length} lines drawn`);
  await page.keyboard.press('PageUp');
  await page.keyboard.press('PageUp');
  assert.equal(await page.textContent('#caret'), 'Line 1, column 1');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('the editor\'s clipboard and mouse: cut, copy and paste of a selection, a click and a drag', async () => {
  const context = await browser.newContext();
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: server.url });
  const page = await context.newPage();
  await page.goto(server.url);
  await page.waitForSelector('body[data-ready="true"]');
  await page.fill('#deck', 'ABC\nDEFG\nHI');
  await page.keyboard.press('Control+Home');
  await page.keyboard.press('Shift+End');
  await page.keyboard.press('Control+c');
  await page.keyboard.press('Control+End');
  await page.keyboard.press('Control+v');
  assert.equal(await deckText(page), 'ABC\nDEFG\nHIABC');
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('Shift+ArrowUp');
  await page.keyboard.press('Control+x');
  assert.equal(await deckText(page), 'ABC\nHIABC');
  await page.keyboard.press('Control+End');
  await page.keyboard.press('Control+v');
  assert.equal(await deckText(page), 'ABC\nHIABC\nDEFG');
  // A click puts the caret at the column under it; a drag selects, and typing replaces it.
  const { x, y, column } = await page.evaluate(() => {
    const view = document.getElementById('deck-view').getBoundingClientRect();
    const probe = document.createElement('span');
    probe.textContent = '0'.repeat(10);
    document.getElementById('shading').append(probe);
    const width = probe.getBoundingClientRect().width / 10;
    probe.remove();
    return { x: view.left + 8, y: view.top + 4, column: width };
  });
  await page.mouse.click(x + 2.1 * column, y + 30);
  assert.equal(await page.textContent('#caret'), 'Line 2, column 3');
  await page.mouse.move(x + 0.9 * column, y + 10);
  await page.mouse.down();
  await page.mouse.move(x + 1.1 * column, y + 50, { steps: 3 });
  await page.mouse.up();
  await page.keyboard.type('-');
  assert.equal(await deckText(page), 'A-EFG');
  await page.keyboard.press('Control+z');
  assert.equal(await deckText(page), 'ABC\nHIABC\nDEFG');
  await context.close();
});

test('the sample deck gives the sample report byte for byte, its screen output, status 0 and its profile', async () => {
  const page = await openPage();
  await page.click('#load-sample');
  await page.waitForFunction(() => document.getElementById('deck').value.startsWith('SAMPLE CREEK'));
  await page.click('#run');
  await page.waitForSelector('#profiles figure');
  assert.equal(await page.textContent('#status'), '0');
  assert.ok((await downloaded(page, '#download-report')).bytes.equals(await source('examples/sample/AKI.OUT')));
  assert.equal(await page.textContent('#screen'), (await source('examples/sample/stdout.txt')).toString('latin1').replaceAll('\r\n', '\n'));
  assert.equal(await page.isHidden('#message-box'), true);
  assert.ok((await downloaded(page, '#profiles a[download="AKI-1.svg"]')).bytes.equals(await source('examples/sample/AKI-1.svg')));
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('an arithmetic stop shows its message and exit status, and the report as far as it went', async () => {
  const page = await openPage();
  const stops = [
    [{ d1: '0.0' }, '1', 'run-time error M6202: MATH\n- log10: SING error'],
    [{ io: '0.0' }, '131', 'run-time error M6103: MATH\n- floating-point error: divide by 0'],
    [{ d2: '50.0', x2: '20.0' }, '129', 'run-time error M6101: MATH\n- floating-point error: invalid'],
  ];
  for (const [change, status, message] of stops) {
    const deck = deckOf([change]);
    await runTyped(page, deck);
    assert.equal(await page.textContent('#status'), status, message);
    assert.equal(await page.textContent('#message'), `\n${message}\n`);
    const native = await nativeRun('aki', { 'AKI.DAT': Buffer.from(deck, 'latin1') });
    const report = await page.evaluate(() => document.getElementById('report-box').hidden ? null : document.getElementById('report').textContent);
    assert.equal(report, native['AKI.OUT'] ? native['AKI.OUT'].toString('latin1').replaceAll('\r\n', '\n') : null, message);
  }
  await page.context().close();
});

test('a new run takes the last run\'s results and their released files off the page at once', async () => {
  const page = await openPage();
  await page.click('#load-sample');
  await page.waitForFunction(() => document.getElementById('deck').value.startsWith('SAMPLE CREEK'));
  await page.click('#run');
  await page.waitForSelector('#profiles figure');
  assert.ok(await page.getAttribute('#download-report', 'href'));
  // What the page shows in the same task as the click that starts the second run.
  const during = await page.evaluate(() => {
    document.getElementById('run').click();
    const shown = (id) => !document.getElementById(id).hidden;
    return { href: document.getElementById('download-report').getAttribute('href'), report: shown('report-box'), profiles: shown('profiles-box') };
  });
  assert.deepEqual(during, { href: null, report: false, profiles: false });
  await page.waitForSelector('#profiles figure');
  assert.ok((await downloaded(page, '#download-report')).bytes.equals(await source('examples/sample/AKI.OUT')));
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('a page whose worker cannot start says so', async () => {
  const refusals = [
    ['refused at once', () => { throw new Error('refused by the test'); }, /refused by the test/],
    ['failing to load', () => new Worker('no-such-worker.js', { type: 'module' }), /could not start its worker/],
  ];
  for (const [what, makeWorker, message] of refusals) {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.addInitScript(`self.akiMakeWorker = ${makeWorker.toString()};`);
    await page.goto(server.url);
    await page.waitForSelector('#start-failed:not([hidden])');
    assert.match(await page.textContent('#start-failed'), /^The page could not start its worker/, what);
    assert.match(await page.textContent('#start-failed'), message, what);
    assert.equal(await page.isDisabled('#run'), true, what);
    assert.equal(await page.getAttribute('body', 'data-ready'), null, what);
    await context.close();
  }
});

test('a deck of several cases draws each profile, as the native programs draw them', async () => {
  const page = await openPage();
  const deck = deckOf([{ end: '0' }, { end: '0', d1: '40.0', bed: '80.0' },
                       { stations: [['A', '0.0'], ['B', '1.0'], ['C', '2.0'], ['D', '4.0']] }]);
  await runTyped(page, deck);
  await page.waitForSelector('#profiles figure');
  const report = (await nativeRun('aki', { 'AKI.DAT': Buffer.from(deck, 'latin1') }))['AKI.OUT'];
  assert.ok((await downloaded(page, '#download-report')).bytes.equals(report));
  const expected = await nativeProfiles(report);
  assert.deepEqual(Object.keys(expected).sort(), ['AKI-1.svg', 'AKI-2.svg', 'AKI-3.svg']);
  for (const name of Object.keys(expected)) {
    assert.ok((await downloaded(page, `#profiles a[download="${name}"]`)).bytes.equals(expected[name]), name);
  }
  await page.context().close();
});

test('a deck error is marked at its line and columns before the run, and the run stops on it', async () => {
  const page = await openPage();
  await page.fill('#deck', deckOf([{ io: '4x0.0' }]));
  await page.waitForFunction(() => document.getElementById('check-stop').textContent !== '');
  assert.match(await page.textContent('#check-stop'), /line 2, columns 1-10/);
  assert.match((await page.textContent('#gutter')).split('\n')[1], /^2■$/);
  await page.click('#run');
  await page.waitForFunction(() => document.getElementById('status').textContent !== '');
  assert.equal(await page.textContent('#status'), '1');
  assert.match(await page.textContent('#message'), /F6103: READ\(AKI\.DAT\)/);
  await page.context().close();
});

test('an edit in the table of cases writes the deck, which runs as the native aki runs it', async () => {
  const page = await openPage();
  await page.click('#load-sample');
  const distance = page.getByLabel('Distance of station 3 of case 1');
  await distance.waitFor();
  await distance.fill('7.25');
  await distance.press('Tab');
  await page.waitForFunction(() => /7\.25/.test(document.getElementById('deck').value));
  const deck = (await downloaded(page, '#download-deck')).bytes;
  assert.match(deck.toString('latin1'), /^ST-3 +7\.25/m);
  // The table follows the deck it wrote.
  await page.waitForFunction(() => document.querySelector('[aria-label="Distance of station 3 of case 1"]')?.value === '7.25');
  await page.click('#run');
  await page.waitForSelector('#profiles figure');
  const native = await nativeRun('aki', { 'AKI.DAT': deck });
  assert.ok((await downloaded(page, '#download-report')).bytes.equals(native['AKI.OUT']));
  await page.context().close();
});

test('stations from a CSV become those of the first case, the rest of the deck kept', async () => {
  const page = await openPage();
  await page.click('#load-sample');
  await page.getByLabel('Distance of station 1 of case 1').waitFor();
  await page.setInputFiles('#csv-file', { name: 'stations.csv', mimeType: 'text/csv',
                                          buffer: Buffer.from('name,distance\nUPPER,0.5\nMIDDLE,1.75\nLOWER,3\nMOUTH,4.5\n') });
  await page.waitForFunction(() => document.getElementById('deck').value.includes('MOUTH'));
  assert.match(await page.textContent('#csv-message'), /^4 station\(s\) from the CSV/);
  const text = await deckText(page);
  assert.deepEqual(text.split('\n').slice(4, 8).map((line) => line.split(/ +/)[0]), ['UPPER', 'MIDDLE', 'LOWER', 'MOUTH']);
  assert.match(text, /^SAMPLE CREEK\n/);
  assert.match(text.split('\n')[3], /^ 4 /);
  await page.context().close();
});

test('stations from a CSV chosen right after a keystroke are placed by the deck as it is after it', async () => {
  const page = await openPage();
  await page.click('#load-sample');
  await page.getByLabel('Distance of station 1 of case 1').waitFor();
  // A line put before the deck, so that it no longer reads, and the CSV chosen before
  // the check's pause is over: the stations are refused, not put where the deck's
  // lines were before the keystroke.
  await page.focus('#deck');
  await page.keyboard.press('Control+Home');
  await page.keyboard.press('Enter');
  await page.setInputFiles('#csv-file', { name: 'stations.csv', mimeType: 'text/csv',
                                          buffer: Buffer.from('name,distance\nUPPER,0.5\nMOUTH,4.5\n') });
  await page.waitForFunction(() => document.getElementById('csv-message').textContent !== '');
  assert.match(await page.textContent('#csv-message'), /^The stations of a CSV go into the first case/);
  assert.equal(await deckText(page), `\n${(await source('examples/sample/AKI.DAT')).toString('latin1')}`);
  await page.context().close();
});

test('names typed in cp850 show as their characters in the table once the code page is chosen', async () => {
  const page = await openPage();
  // "MÜHLE" and "ÅRØ" in cp850: Ü 0x9A, Å 0x8F, Ø 0x9D.
  const deck = Buffer.from(deckOf([{ stations: [['M\x9AHLE', '0.0'], ['\x8FR\x9D', '2.5']] }]), 'latin1');
  await page.setInputFiles('#deck-file', { name: 'AKI.DAT', mimeType: 'application/octet-stream', buffer: deck });
  const name = (station) => `[aria-label="Name of station ${station} of case 1"]`;
  // Without a code page the bytes that are not UTF-8 stand as U+EF80 + byte - 0x80.
  await page.waitForFunction((selector) => document.querySelector(selector)?.value === 'M\uEF9AHLE', name(1));
  await page.selectOption('#encoding', 'cp850');
  await page.waitForFunction((selector) => document.querySelector(selector)?.value === 'MÜHLE', name(1));
  assert.equal(await page.inputValue(name(2)), 'ÅRØ');
  // The profiles are drawn with the same code page.
  await page.click('#run');
  await page.waitForSelector('#profiles figure');
  const csv = (await downloaded(page, '#profiles a[download="AKI-1.csv"]')).bytes.toString('utf8');
  assert.deepEqual(csv.split('\r\n').slice(1, 3).map((row) => row.split(',')[0]), ['MÜHLE', 'ÅRØ']);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('a name edited in the table of a cp850 deck is written back in cp850', async () => {
  const page = await openPage();
  const deck = Buffer.from(deckOf([{ stations: [['M\x9AHLE', '0.0'], ['\x8FR\x9D', '2.5']] }]), 'latin1');
  await page.setInputFiles('#deck-file', { name: 'AKI.DAT', mimeType: 'application/octet-stream', buffer: deck });
  await page.selectOption('#encoding', 'cp850');
  const name = page.getByLabel('Name of station 1 of case 1');
  await page.waitForFunction(() => document.querySelector('[aria-label="Name of station 1 of case 1"]')?.value === 'MÜHLE');
  await name.fill('MÜHLEN Ø');
  await name.press('Tab');
  // The editor holds a character a byte: Ü is 0x9A in cp850, Ø 0x9D.
  await page.waitForFunction(() => document.getElementById('deck').value.includes('M\x9AHLEN \x9D'));
  const written = (await downloaded(page, '#download-deck')).bytes.toString('latin1');
  assert.match(written, /^M\x9AHLEN \x9D {2}/m);
  assert.equal(written.split('\n').length, deck.toString('latin1').split('\n').length);
  await page.waitForFunction(() => document.querySelector('[aria-label="Name of station 1 of case 1"]')?.value === 'MÜHLEN Ø');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('a program that stops on a trap ends the run with an internal error, and the page goes on', async () => {
  assert.ok(existsSync(join(kTestPrograms, 'trap.wasm')), 'the test program is built (target web-test-trap)');
  // A copy of the page whose aki is a program that divides an integer by zero.
  const folder = await mkdtemp(join(tmpdir(), 'aki-web-trap-'));
  const trapServer = await serve(folder);
  try {
    await cp(kPage, folder, { recursive: true });
    await cp(join(kTestPrograms, 'trap.js'), join(folder, 'aki.js'));
    await cp(join(kTestPrograms, 'trap.wasm'), join(folder, 'aki.wasm'));
    const programs = JSON.parse(await readFile(join(folder, 'programs.json'), 'utf8'));
    await writeFile(join(folder, 'programs.json'), JSON.stringify([...new Set([...programs, 'aki'])]));
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(trapServer.url);
    await page.waitForSelector('body[data-ready="true"]');
    for (let run = 0; run < 2; ++run) {
      await page.click('#run');
      await page.waitForFunction(() => document.getElementById('status').textContent !== '');
      assert.equal(await page.textContent('#status'), 'none');
      assert.match(await page.textContent('#message'), /^Internal error: the program stopped on a trap \(.*divide by zero.*\)/);
      assert.equal(await page.isEnabled('#run'), true);
    }
    await context.close();
  } finally {
    await trapServer.close();
    await rm(folder, { recursive: true, force: true });
  }
});

test('no request leaves the page\'s folder', () => {
  assert.ok(pageRequests.length > 0);
  for (const url of pageRequests) {
    assert.ok(url.startsWith(server.url) || url.startsWith('blob:' + server.url.slice(0, -1)), url);
  }
});
