// Takes a screenshot of the page with the sample deck run (or, without aki in the
// build, its report opened): node screenshot.mjs OUT.png [PAGE_DIR]
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { serve } from './serve.mjs';
import { launch } from './browser.mjs';

const kSource = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const [output = 'page.png', pageDir = join(kSource, 'build-web/web')] = process.argv.slice(2);
const server = await serve(resolve(pageDir));
const browser = await launch();
try {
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
  for (const key of ['ArrowDown', 'ArrowRight', 'ArrowRight', 'ArrowRight', 'ArrowRight', 'ArrowRight']) await page.keyboard.press(key);
  await page.screenshot({ path: output, fullPage: true });
} finally {
  await browser.close();
  await server.close();
}
