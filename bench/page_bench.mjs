// The page with decks of real size in Chromium (playwright-core, from web/tests; an
// installed Chromium, no download): how long a 20 MB deck takes to show, to check and
// to run, against the native aki on the same deck; the longest task on the main
// thread while it does; the tab's memory; and how soon a keystroke in a 2 MB deck
// gets its marks.
//
//   cd web/tests && npm ci && cd ../..
//   node bench/page_bench.mjs [--web build-web/web] [--native build]
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtemp, rm, readFile } from 'node:fs/promises';
import { readFileSync, mkdirSync, copyFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { serve } from '../web/tests/serve.mjs';
import { launch } from '../web/tests/browser.mjs';

const kSource = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return resolve(at > 0 ? process.argv[at + 1] : join(kSource, fallback));
};
const kWeb = option('--web', 'build-web/web');
const kNative = option('--native', 'build');

// Long tasks, and when the worker said a check was done (its own clock, so that a busy
// main thread does not delay the figure).
function instrument() {
  window.benchLongTasks = [];
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) {
      window.benchLongTasks.push({ at: performance.timeOrigin + entry.startTime, duration: entry.duration });
    }
  }).observe({ type: 'longtask', buffered: true });
  window.benchChecked = [];
  const PageWorker = window.Worker;
  window.Worker = class extends PageWorker {
    constructor(...args) {
      super(...args);
      this.addEventListener('message', ({ data }) => {
        if (data && data.type === 'checked' && data.done) window.benchChecked.push(data.at);
      });
    }
  };
}

const longest = async (page, from, to) => {
  const tasks = await page.evaluate(() => window.benchLongTasks);
  return Math.round(Math.max(0, ...tasks.filter((task) => task.at + task.duration >= from && task.at <= to)
    .map((task) => task.duration)));
};
const checksDone = (page) => page.evaluate(() => window.benchChecked.length);
async function nextCheck(page, count, timeout = 300000) {
  await page.waitForFunction((n) => window.benchChecked.length > n, count, { timeout, polling: 50 });
  return page.evaluate((n) => window.benchChecked[n], count);
}
const painted = (page) => page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));

// Resident memory (kB) of the renderer processes this benchmark's browser started: the
// largest one is the tab's.
function rendererRss(ancestor) {
  const children = new Map();
  for (const entry of execFileSync('ps', ['-e', '-o', 'pid=,ppid=']).toString().trim().split('\n')) {
    const [pid, ppid] = entry.trim().split(/\s+/).map(Number);
    if (!children.has(ppid)) children.set(ppid, []);
    children.get(ppid).push(pid);
  }
  const rss = [];
  const all = [];
  const stack = [ancestor];
  while (stack.length) {
    const pid = stack.pop();
    all.push(pid);
    stack.push(...(children.get(pid) || []));
  }
  for (const pid of all) {
    try {
      const cmdline = readFileSync(`/proc/${pid}/cmdline`, 'latin1');
      if (!cmdline.includes('--type=renderer')) continue;
      const status = readFileSync(`/proc/${pid}/status`, 'latin1');
      rss.push(Number(/VmRSS:\s+(\d+)/.exec(status)[1]));
    } catch {
      // gone meanwhile
    }
  }
  return Math.max(0, ...rss);
}

function nativeRun(deck, scratch) {
  const dir = join(scratch, 'native');
  mkdirSync(dir, { recursive: true });
  copyFileSync(deck, join(dir, 'AKI.DAT'));
  let best = Infinity;
  for (let k = 0; k < 3; ++k) {
    const start = process.hrtime.bigint();
    const ran = spawnSync(join(kNative, 'aki'), [], { cwd: dir, stdio: 'ignore' });
    if (ran.status !== 0) throw new Error(`native aki: status ${ran.status}`);
    best = Math.min(best, Number(process.hrtime.bigint() - start) / 1e6);
  }
  return best;
}

const scratch = await mkdtemp(join(tmpdir(), 'aki-page-bench-'));
const big = join(scratch, 'big.DAT');
const small = join(scratch, 'small.DAT');
execFileSync('python3', [join(kSource, 'bench/make_deck.py'), '9200', big]);
execFileSync('python3', [join(kSource, 'bench/make_deck.py'), '920', small]);
const server = await serve(kWeb, { headers: { 'Cross-Origin-Opener-Policy': 'same-origin',
                                              'Cross-Origin-Embedder-Policy': 'require-corp' } });
const browser = await launch();
const results = [];
const report = (name, value, unit, target, met) => {
  results.push({ name, value, unit, target, met });
  console.log(`${name}: ${value} ${unit} (target ${target}: ${met ? 'met' : 'not met'})`);
};

try {
  const context = await browser.newContext();
  await context.addInitScript(instrument);
  const page = await context.newPage();
  await page.goto(server.url);
  await page.waitForSelector('body[data-ready="true"]');
  const size = (await readFile(big)).length;

  // Open: from choosing the file to its text painted.
  const checksBefore = await checksDone(page);
  const chosen = Date.now();
  await page.setInputFiles('#deck-file', big);
  await page.waitForFunction((length) => document.getElementById('deck').value.length >= length - 1000000, size,
                             { timeout: 300000, polling: 100 });
  await painted(page);
  const shown = Date.now();
  const checkedAt = await nextCheck(page, checksBefore);
  await page.waitForFunction(() => /9200 case/.test(document.getElementById('check-stop').textContent), null,
                             { timeout: 300000 });
  const openLongest = await longest(page, chosen, Date.now());
  report('20 MB deck: text shown after choosing the file', shown - chosen, 'ms', '<= 3000 ms', shown - chosen <= 3000);
  console.log(`20 MB deck: check done (worker's clock) ${checkedAt - chosen} ms after choosing the file`);
  report('20 MB deck: longest main-thread task while opening and checking', openLongest, 'ms', '<= 100 ms', openLongest <= 100);

  // A keystroke in the middle of the deck, checked again.
  await page.evaluate(() => {
    const deck = document.getElementById('deck');
    deck.scrollTop = deck.scrollHeight / 2;
  });
  await painted(page);
  const before = await checksDone(page);
  const typed = Date.now();
  await page.evaluate(() => {
    const deck = document.getElementById('deck');
    const middle = deck.value.indexOf('\n', deck.value.length >> 1);
    deck.focus();
    deck.setSelectionRange(middle, middle);
  });
  await page.keyboard.type('x');
  const editChecked = await nextCheck(page, before);
  await painted(page);
  const editLongest = await longest(page, typed, Date.now());
  console.log(`20 MB deck: a keystroke checked again (worker's clock) ${editChecked - typed} ms after it`);
  report('20 MB deck: longest main-thread task for a keystroke and its check', editLongest, 'ms', '<= 100 ms', editLongest <= 100);
  await page.keyboard.press('Control+z');
  await nextCheck(page, before + 1);

  // A run, against the native program on the same deck: from Run pressed to the
  // report's first page in view with the run's status; then its index and file to
  // download, then the first profiles, each from the same press.
  const native = nativeRun(big, scratch);
  await page.evaluate(() => performance.clearMarks());
  const runStart = Date.now();
  await page.click('#run');
  await page.waitForFunction(() => document.getElementById('status').textContent !== '' &&
                               document.getElementById('report').textContent !== '', null, { timeout: 300000, polling: 10 });
  await painted(page);
  const ran = Date.now() - runStart;
  await page.waitForSelector('#download-report[href]', { timeout: 300000 });
  const indexed = Date.now() - runStart;
  await page.waitForSelector('#profiles figure', { timeout: 300000 });
  await painted(page);
  const drawn = Date.now() - runStart;
  const runLongest = await longest(page, runStart, Date.now());
  report('20 MB deck: a run in the page, Run pressed to the report in view', ran, 'ms',
         `<= 5 x native (${native.toFixed(0)} ms)`, ran <= 5 * native);
  console.log(`  = ${(ran / native).toFixed(1)} x the native aki; the report indexed and its download ready after ` +
              `${indexed} ms, 5 profiles drawn after ${drawn} ms`);
  const steps = await page.evaluate(() => performance.getEntriesByType('mark')
    .filter((mark) => mark.name.startsWith('run:')).map((mark) => [mark.name.slice(4), mark.startTime]));
  const pressed = steps.find(([name]) => name === 'pressed')?.[1] ?? 0;
  console.log(`  steps (ms from the press): ${steps.sort((a, b) => a[1] - b[1])
    .map(([name, at]) => `${name} ${Math.round(at - pressed)}`).join(', ')}`);
  report('20 MB deck: longest main-thread task during the run, to the profiles drawn', runLongest, 'ms', '<= 100 ms',
         runLongest <= 100);

  // The tab's memory with the deck open, checked and run.
  const isolated = await page.evaluate(() => crossOriginIsolated);
  let memory = null;
  if (isolated && (await page.evaluate(() => 'measureUserAgentSpecificMemory' in performance))) {
    memory = await page.evaluate(async () => (await performance.measureUserAgentSpecificMemory()).bytes);
    report('20 MB deck: memory (measureUserAgentSpecificMemory)', Math.round(memory / 1048576), 'MiB', '<= 1 GB',
           memory <= 1e9);
  }
  const rss = rendererRss(process.pid);
  report('20 MB deck: renderer process RSS (/proc)', Math.round(rss / 1024), 'MiB', '<= 1 GB', rss * 1024 <= 1e9);
  await context.close();

  // A keystroke in a 2 MB deck: from the key to its line's warning mark in the gutter.
  const smallContext = await browser.newContext();
  await smallContext.addInitScript(instrument);
  const smallPage = await smallContext.newPage();
  await smallPage.goto(server.url);
  await smallPage.waitForSelector('body[data-ready="true"]');
  await smallPage.setInputFiles('#deck-file', small);
  await smallPage.waitForFunction(() => /920 case/.test(document.getElementById('check-stop').textContent), null,
                                  { timeout: 300000 });
  const marks = [];
  for (let k = 0; k < 5; ++k) {
    // A station line in view, a letter typed past its last field: a warning for that line.
    const line = await smallPage.evaluate((k) => {
      const deck = document.getElementById('deck');
      deck.scrollTop = deck.scrollHeight * (0.2 + 0.15 * k);
      return new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => {
        const lines = deck.value.split('\n');
        let number = Math.floor(deck.scrollTop / 20) + 5;
        while (!/^C\d{4}-\d\d/.test(lines[number - 1])) ++number;
        let offset = 0;
        for (let n = 0; n < number; ++n) offset += lines[n].length + 1;
        deck.focus();
        deck.setSelectionRange(offset - 1, offset - 1);
        window.benchMarked = null;
        const gutter = document.getElementById('gutter');
        const pattern = new RegExp(`(^|\\n) *${number}!`);
        const observer = new MutationObserver(() => {
          if (pattern.test(gutter.textContent)) {
            window.benchMarked = performance.now();
            observer.disconnect();
          }
        });
        observer.observe(gutter, { subtree: true, childList: true, characterData: true });
        deck.addEventListener('keydown', () => { window.benchKey = performance.now(); }, { once: true });
        done(number);
      })));
    }, k);
    const start = Date.now();
    await smallPage.keyboard.type('x');
    await smallPage.waitForFunction(() => window.benchMarked !== null, null, { timeout: 30000, polling: 10 });
    const took = await smallPage.evaluate(() => window.benchMarked - window.benchKey);
    const longestTask = await longest(smallPage, start, Date.now());
    marks.push({ line, took: Math.round(took), longestTask });
    await smallPage.keyboard.press('Backspace');
    await smallPage.waitForTimeout(500);
  }
  const worst = Math.max(...marks.map((mark) => mark.took));
  const worstTask = Math.max(...marks.map((mark) => mark.longestTask));
  console.log(`2 MB deck keystrokes: ${marks.map((mark) => `line ${mark.line}: ${mark.took} ms (longest task ${mark.longestTask} ms)`).join('; ')}`);
  report('2 MB deck: a keystroke to its marks (worst of 5)', worst, 'ms', '<= 300 ms', worst <= 300);
  report('2 MB deck: longest main-thread task for a keystroke (worst of 5)', worstTask, 'ms', 'none over 50 ms (a long task)',
         worstTask === 0);
  await smallContext.close();
} finally {
  await browser.close();
  await server.close();
  await rm(scratch, { recursive: true, force: true });
}
