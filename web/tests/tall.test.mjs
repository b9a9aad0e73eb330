// The deck editor with more lines than a browser lets an element be tall: every line
// still reached by keys, the mouse, scrolling and a jump, and edited where it is.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile, writeFile, mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { serve } from './serve.mjs';
import { launch } from './browser.mjs';

const kSource = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const kPage = resolve(process.env.AKI_WEB_DIR || join(kSource, 'build-web/web'));
const kLines = 2100000; // 42 million px of lines at 20 px a line
const kFirefoxCap = 17895697; // px: the tallest element Firefox lays out

let server;
let browser;
let scratch;
let deck;
let deckFile;
let firstLine;

// The sample deck, then lines after its last case up to kLines, each holding its own
// number ("L0000008"), the last one without a line end.
async function tallDeck() {
  const sample = (await readFile(join(kSource, 'examples/sample/AKI.DAT'))).toString('latin1');
  firstLine = sample.split('\n')[0];
  const head = sample.split('\n').length - 1;
  const tail = [];
  for (let line = head + 1; line <= kLines; ++line) tail.push(`L${String(line).padStart(7, '0')}`);
  return Buffer.from(sample + tail.join('\n'), 'latin1');
}

before(async () => {
  server = await serve(kPage);
  browser = await launch();
  scratch = await mkdtemp(join(tmpdir(), 'aki-web-tall-'));
  deck = await tallDeck();
  deckFile = join(scratch, 'AKI.DAT');
  await writeFile(deckFile, deck);
});
after(async () => {
  await browser?.close();
  await server?.close();
  await rm(scratch, { recursive: true, force: true });
});

async function downloaded(page, selector) {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click(selector)]);
  return readFile(await download.path());
}

// The caret's line as #caret names it, and the line number and text drawn where the
// caret mark is (the gutter and the shading at the mark's height), with whether the
// mark is inside the view, once the editor has drawn.
const caretShown = (page) => page.evaluate(async () => {
  await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  const mark = document.querySelector('.caret-mark').getBoundingClientRect();
  const view = document.getElementById('deck-view').getBoundingClientRect();
  const at = (id) => {
    const box = document.getElementById(id);
    const lines = box.id === 'gutter' ? box.firstChild : box;
    const index = Math.floor((mark.top + mark.height / 2 - lines.getBoundingClientRect().top) / 20);
    return lines.textContent.split('\n')[index];
  };
  return {
    caret: Number(/^Line (\d+),/.exec(document.getElementById('caret').textContent)[1]),
    gutter: Number.parseInt(at('gutter'), 10),
    text: at('shading'),
    inView: mark.height > 0 && mark.top >= view.top && mark.bottom <= view.bottom,
  };
});

const label = (line) => `L${String(line).padStart(7, '0')}`;

async function openTallDeck() {
  const context = await browser.newContext({ acceptDownloads: true, viewport: { width: 1200, height: 900 } });
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (error) => page.errors.push(error));
  await page.goto(server.url);
  await page.waitForSelector('body[data-ready="true"]');
  await page.setInputFiles('#deck-file', deckFile);
  await page.waitForFunction((length) => document.getElementById('deck').value.length === length, deck.length,
                             { timeout: 60000 });
  return page;
}

test('a deck of 2.1 million lines: Ctrl+End reaches the last line and typing there edits its bytes', async () => {
  const page = await openTallDeck();
  const size = await page.evaluate(() => document.getElementById('deck').scrollHeight);
  assert.ok(size < kFirefoxCap, `the scroller is ${size} px`);

  await page.focus('#deck');
  await page.keyboard.press('Control+End');
  await page.waitForFunction((last) => document.getElementById('caret').textContent === `Line ${last}, column 9`, kLines);
  assert.deepEqual(await caretShown(page), { caret: kLines, gutter: kLines, text: label(kLines), inView: true });
  // The view at the scroller's end shows the last line at its bottom.
  assert.equal(await page.evaluate(() => {
    const view = document.getElementById('deck-view');
    return view.scrollTop + view.clientHeight >= view.scrollHeight - 1;
  }), true);

  await page.keyboard.type('!');
  await page.waitForFunction(() => document.getElementById('deck').value.endsWith('!'));
  assert.deepEqual(await caretShown(page), { caret: kLines, gutter: kLines, text: `${label(kLines)}!`, inView: true });
  assert.ok((await downloaded(page, '#download-deck')).equals(Buffer.concat([deck, Buffer.from('!')])),
            'the deck as opened with "!" at the end of its last line');

  // Ctrl+Home and back to the start: the first lines drawn again.
  await page.focus('#deck');
  await page.keyboard.press('Control+Home');
  await page.waitForFunction(() => document.getElementById('caret').textContent === 'Line 1, column 1');
  assert.deepEqual(await caretShown(page), { caret: 1, gutter: 1, text: firstLine, inView: true });
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('a deck of 2.1 million lines: the middle reached by the scroll bar, the mouse, a jump, PageDown and the arrows',
     async () => {
  const page = await openTallDeck();

  // The scroll bar halfway: the line at the view's top is the one at the same fraction
  // of the deck's full height; a click there puts the caret on the line drawn there.
  const expected = await page.evaluate((lines) => {
    const view = document.getElementById('deck-view');
    view.scrollTop = Math.round((view.scrollHeight - view.clientHeight) / 2);
    const fraction = view.scrollTop / (view.scrollHeight - view.clientHeight);
    const top = fraction * (4 + lines * 20 + 4 - view.clientHeight);
    // The line 30 px below the view's top (4 px above the first line).
    return Math.floor((top + 30 - 4) / 20) + 1;
  }, kLines);
  assert.ok(Math.abs(expected - kLines / 2) < 100, `line ${expected}`);
  await page.waitForFunction((line) => document.getElementById('gutter').textContent.split('\n')
    .some((number) => Number.parseInt(number, 10) === line), expected);
  const view = await page.locator('#deck-view').boundingBox();
  await page.mouse.click(view.x + 8 + 3 * 8.43, view.y + 30);
  await page.waitForFunction((line) => document.getElementById('caret').textContent.startsWith(`Line ${line},`), expected);
  assert.deepEqual(await caretShown(page), { caret: expected, gutter: expected, text: label(expected), inView: true });

  // A jump to a line far from there: the caret on it and it in view.
  const target = 1234567;
  await page.fill('#go-to-line', String(target));
  await page.press('#go-to-line', 'Enter');
  await page.waitForFunction((line) => document.getElementById('caret').textContent === `Line ${line}, column 1`, target);
  assert.deepEqual(await caretShown(page), { caret: target, gutter: target, text: label(target), inView: true });

  // PageDown twice, then the arrows across the view's bottom edge: each on the line it names.
  const pageLines = await page.evaluate(() => Math.floor(document.getElementById('deck-view').clientHeight / 20) - 1);
  await page.focus('#deck');
  await page.keyboard.press('PageDown');
  await page.keyboard.press('PageDown');
  let line = target + 2 * pageLines;
  await page.waitForFunction((at) => document.getElementById('caret').textContent.startsWith(`Line ${at},`), line);
  assert.deepEqual(await caretShown(page), { caret: line, gutter: line, text: label(line), inView: true });
  for (let k = 0; k < pageLines + 3; ++k) await page.keyboard.press('ArrowDown');
  line += pageLines + 3;
  await page.waitForFunction((at) => document.getElementById('caret').textContent.startsWith(`Line ${at},`), line);
  assert.deepEqual(await caretShown(page), { caret: line, gutter: line, text: label(line), inView: true });
  // The wheel scrolls by its own distance, not by the scroller's scale.
  const before = await page.evaluate(() => document.getElementById('gutter').textContent.trimStart().split(/\s/)[0]);
  await page.mouse.move(view.x + 100, view.y + 100);
  await page.mouse.wheel(0, 200);
  await page.waitForFunction((first) => !document.getElementById('gutter').textContent.trimStart().startsWith(first), before);
  const after = await page.evaluate(() => document.getElementById('gutter').textContent.trimStart().split(/\s/)[0]);
  assert.equal(Number(after) - Number(before), 10, `first line drawn ${before}, then ${after}`);

  // The lines drawn stay those near the view.
  const drawn = await page.evaluate(() => document.getElementById('shading').textContent.split('\n').length);
  assert.ok(drawn < 100, `${drawn} lines drawn`);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
