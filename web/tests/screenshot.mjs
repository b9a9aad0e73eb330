// Screenshots of the page for the README: node screenshot.mjs OUT_DIR [PAGE_DIR]
//   sample-page.png  the sample deck run (or, without aki in the build, its report opened)
//   deck-error.png   the deck section with a field that does not read (with aki-deck)
//   large-deck.png   a 20 MB deck (bench/make_deck.py 9200) checked, the editor in its middle
//   large-progress.png the same deck while it runs: the progress bar and Cancel
//   large-report.png the same deck run, its report in view
import { mkdir, mkdtemp, rm } from 'node:fs/promises';
import { execFileSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { serve } from './serve.mjs';
import { launch } from './browser.mjs';

const kSource = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const [outputDir = '.', pageDir = join(kSource, 'build-web/web')] = process.argv.slice(2);
await mkdir(outputDir, { recursive: true });
const server = await serve(resolve(pageDir));
const browser = await launch();

async function samplePage() {
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  await page.goto(server.url);
  await page.waitForSelector('body[data-ready="true"]');
  await page.click('#load-sample');
  await page.waitForFunction(() => document.getElementById('deck').value !== '');
  if (await page.isEnabled('#run')) {
    await page.click('#run');
  } else {
    await page.setInputFiles('#report-file', join(kSource, 'examples/sample/AKI.OUT'));
  }
  await page.waitForSelector('#profiles img');
  await page.waitForFunction(() => [...document.images].every((image) => image.complete));
  await page.focus('#deck');
  await page.keyboard.press('Control+Home');
  for (const key of ['ArrowDown', 'ArrowRight', 'ArrowRight', 'ArrowRight', 'ArrowRight', 'ArrowRight']) {
    await page.keyboard.press(key);
  }
  await page.screenshot({ path: join(outputDir, 'sample-page.png'), fullPage: true });
  await page.close();
}

async function deckError() {
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  await page.goto(server.url);
  await page.waitForSelector('body[data-ready="true"]');
  if (await page.isDisabled('#open-csv')) return; // no aki-deck: nothing is marked
  await page.click('#load-sample');
  await page.waitForFunction(() => document.getElementById('deck').value !== '');
  const text = await page.evaluate(() => document.getElementById('deck').value);
  await page.fill('#deck', text.replace('     400.0', '     4x0.0'));
  await page.waitForFunction(() => document.getElementById('check-stop').textContent.includes('stop'));
  await page.focus('#deck');
  await page.keyboard.press('Control+Home');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowRight');
  await page.locator('#deck-section').screenshot({ path: join(outputDir, 'deck-error.png') });
  await page.close();
}

async function largeDeck() {
  const scratch = await mkdtemp(join(tmpdir(), 'aki-screenshot-'));
  const deck = join(scratch, 'AKI.DAT');
  execFileSync('python3', [join(kSource, 'bench/make_deck.py'), '9200', deck]);
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  try {
    await page.goto(server.url);
    await page.waitForSelector('body[data-ready="true"]');
    await page.setInputFiles('#deck-file', deck);
    await page.waitForFunction(() => /9200 case/.test(document.getElementById('check-stop').textContent), null,
                               { timeout: 300000 });
    // The middle of the deck, the caret on a station's distance.
    await page.evaluate(() => {
      const deck = document.getElementById('deck');
      deck.scrollTop = deck.scrollHeight / 2;
    });
    await page.waitForFunction(() => document.querySelectorAll('#shading .role-station').length > 0, null, { timeout: 30000 });
    const view = await page.locator('#deck-view').boundingBox();
    await page.mouse.click(view.x + 8 + 15.2 * 8.43, view.y + 4 + 20 * 7.5);
    await page.waitForFunction(() => document.querySelector('#field-info dl'), null, { timeout: 30000 });
    await page.locator('#deck-section').screenshot({ path: join(outputDir, 'large-deck.png') });
    await page.click('#run');
    await page.waitForSelector('#progress:not([hidden])', { timeout: 30000 });
    await page.locator('#deck-section').screenshot({ path: join(outputDir, 'large-progress.png') });
    await page.waitForSelector('#profiles img', { timeout: 300000 });
    await page.waitForFunction(() => [...document.images].every((image) => image.complete));
    await page.locator('#report-box').scrollIntoViewIfNeeded();
    // The report's blocks and the table's cases are drawn in the frame after they
    // scroll into view.
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    await page.screenshot({ path: join(outputDir, 'large-report.png') });
  } finally {
    await page.close();
    await rm(scratch, { recursive: true, force: true });
  }
}

try {
  await samplePage();
  await deckError();
  if (await (async () => {
    const page = await browser.newPage();
    await page.goto(server.url);
    await page.waitForSelector('body[data-ready="true"]');
    const hasAki = await page.isEnabled('#run');
    await page.close();
    return hasAki;
  })()) await largeDeck();
} finally {
  await browser.close();
  await server.close();
}
