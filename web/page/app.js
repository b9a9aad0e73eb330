// The page: a deck in, the programs run on it in this browser (in a worker), their
// results out. Anything from a deck or a program's output is shown as text
// (textContent), never parsed as HTML; pictures are shown as images from blob URLs.
// Long lists (the deck, the warnings, the report, the cases, the profiles) are drawn
// for the part in view or a page at a time.

import { Work, Cancelled } from './runner.js';
import { outputText, utf8 } from './deck-text.js';
import { DeckEditor, recordDescription } from './editor.js';
import { CasesTable } from './cases-table.js';

const $ = (id) => document.getElementById(id);

const kCheckPause = 100; // ms after the last keystroke before the deck is checked
const kProgressAfter = 400; // ms before work in progress is shown
const kReportPageLines = 2000;
const kWarningsPage = 100;
const kProfilesPage = 5;

const state = {
  original: null, // the bytes of the deck as opened, kept until the text is edited
  deckVersion: 0, // the worker's number of the deck it holds, which its checks carry
  originalText: '',
  edited: false,
  lineEnds: 'lf', // of the deck as opened
  hasAki: false,
  hasProfile: false,
  hasDeckTool: false,
  fields: [],
  synced: Promise.resolve(), // the worker has the editor's text
  urls: [], // blob URLs of the last results, released when new ones replace them
  report: null, // {length, lines, cases, blob, page}: the report the worker holds
  warningsFrom: 0,
  check: null, // the last news of the check
  opened: 0, // counts the decks opened
  syncedKey: null, // what the worker holds of the deck (syncKey)
  reportIndexing: null, // the last run's report being indexed in the worker
};

const makeWorker = self.akiMakeWorker || (() => new Worker(new URL('./worker.js', import.meta.url), { type: 'module' }));
const work = new Work(makeWorker);

// ---- Work in progress: shown when it lasts, with Cancel ----

const activities = new Map(); // token -> text
let nextActivity = 1;

function showProgress() {
  const box = $('progress');
  const texts = [...activities.values()].filter((activity) => activity.shown).map((activity) => activity.text);
  box.hidden = texts.length === 0;
  $('progress-text').textContent = texts.join('; ');
}

// Runs task() with text shown in the progress bar if it takes longer than a moment.
async function busy(text, task) {
  const token = nextActivity++;
  const activity = { text, shown: false };
  // No fraction of the work is known until a file's reading says one.
  $('progress-bar').removeAttribute('value');
  activities.set(token, activity);
  const timer = setTimeout(() => {
    activity.shown = true;
    showProgress();
  }, kProgressAfter);
  try {
    return await task();
  } finally {
    clearTimeout(timer);
    activities.delete(token);
    showProgress();
  }
}

$('cancel').addEventListener('click', async () => {
  activities.clear();
  showProgress();
  $('run').disabled = true;
  await work.cancel();
  // The fresh worker gets the deck again; the page goes on as it was.
  state.syncedKey = null;
  await syncText(true);
  $('run').disabled = !state.hasAki;
  $('status-note').textContent = 'Cancelled.';
});

// ---- The deck ----

const editor = new DeckEditor({
  input: $('deck'),
  view: $('deck-view'),
  size: $('deck-size'),
  layer: $('deck-layer'),
  shading: $('shading'),
  gutter: $('gutter'),
  ruler: $('ruler'),
  caret: $('caret'),
  fieldInfo: $('field-info'),
  lineJump: $('go-to-line'),
  onWindow: (first, last, version) => loadWindow(first, last, version),
  onChange: () => textEdited(),
});

// The records and warnings of the lines in view, one request at a time: while one is
// out, only the last window asked for waits, so that scrolling and the check's news do
// not pile up requests in front of the check of an edit.
let windowWanted = null;
let windowLoading = false;
function loadWindow(first, last, version) {
  if (!state.hasDeckTool) return;
  windowWanted = { first, last, version };
  if (!windowLoading) loadWindows();
}

async function loadWindows() {
  windowLoading = true;
  try {
    while (windowWanted) {
      const { first, last, version } = windowWanted;
      windowWanted = null;
      await state.synced;
      const [records, warnings] = await Promise.all([work.request('records', { first, last }),
                                                     work.request('warningsOf', { first, last })]);
      editor.setWindow(version, records, warnings);
    }
  } catch (error) {
    if (!(error instanceof Cancelled)) throw error;
  } finally {
    windowLoading = false;
  }
}

// What the worker is to hold: the deck as opened while it is not edited, else the
// editor's text with the line ends chosen.
const syncKey = () => (!state.edited && state.original ? `opened ${state.opened}`
  : `text ${editor.textVersion} ${$('line-ends').value}`);

// Hands the editor's text to the worker, unless it holds that text already.
function syncText(now) {
  const key = syncKey();
  if (key !== state.syncedKey) {
    state.syncedKey = key;
    const keepBytes = !state.edited && state.original ? state.original.slice() : null;
    const text = keepBytes ? '' : editor.text;
    state.synced = work.request('text', { text, lineEnds: $('line-ends').value, keepBytes },
                                keepBytes ? [keepBytes.buffer] : [])
      .then((result) => {
        state.deckVersion = result.version;
        state.deckLength = result.length;
        state.replaced = result.replaced;
        describeDeckBytes();
      });
  }
  if (now) editor.refreshWindow();
  return state.synced;
}

function describeDeckBytes() {
  const note = $('deck-bytes');
  const ends = { lf: 'LF', crlf: 'CR LF', mixed: 'mixed', none: 'no' };
  if (!state.edited && state.original) {
    note.textContent = `Run and download use the ${state.original.length} bytes of the deck as opened (${ends[state.lineEnds]} line ends), until it is edited.`;
  } else {
    let text = `Edited deck: ${state.deckLength ?? 0} bytes, every line ending in ${ends[$('line-ends').value]} (the choice above).`;
    if (state.lineEnds === 'mixed') text = `Edited deck: ${state.deckLength ?? 0} bytes; its line ends are kept as they were (a CR before a line end is shown as ␍).`;
    if (state.replaced) text += ` ${state.replaced} character(s) beyond Latin-1 are written as “?”.`;
    note.textContent = text;
  }
  $('download-deck').removeAttribute('aria-disabled');
}

let checkTimer = null;
function textEdited() {
  // What the check said was about the text before this edit.
  $('check-stop').textContent = '';
  state.edited = editor.text !== state.originalText || !state.original;
  clearTimeout(checkTimer);
  checkTimer = setTimeout(() => syncText(true), kCheckPause);
}

// The code page of the names, for aki-deck and aki-profile: the check starts again.
$('encoding').addEventListener('change', () => work.request('encoding', { name: $('encoding').value }));
$('line-ends').addEventListener('change', () => {
  if (state.edited || !state.original) syncText(true);
});

async function openDeck(bytes) {
  $('run').disabled = true;
  try {
    // Sent as a copy: the page keeps the bytes as opened.
    const { text, lineEnds, lineStarts, columns, version } = await busy('Reading the deck',
                                                                         () => work.request('open', { bytes }));
    state.deckVersion = version;
    state.original = bytes;
    state.originalText = text;
    state.edited = false;
    state.lineEnds = lineEnds;
    state.deckLength = bytes.length;
    $('line-ends').value = lineEnds === 'crlf' ? 'crlf' : 'lf';
    state.opened += 1;
    editor.load(text, lineStarts, columns);
    state.synced = Promise.resolve();
    state.syncedKey = syncKey();
    describeDeckBytes();
  } finally {
    $('run').disabled = !state.hasAki;
  }
}

// A file read with its progress shown; #run waits for it.
function readFile(input) {
  const file = input.files[0];
  input.value = '';
  if (!file) return Promise.resolve(null);
  return busy(`Reading ${file.name}`, () => new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onprogress = (event) => {
      if (event.lengthComputable) $('progress-bar').value = event.loaded / event.total;
    };
    reader.onload = () => resolve(new Uint8Array(reader.result));
    reader.onerror = () => reject(reader.error);
    reader.readAsArrayBuffer(file);
  }));
}

$('open-deck').addEventListener('click', () => $('deck-file').click());
$('deck-file').addEventListener('change', async () => {
  $('run').disabled = true;
  try {
    const bytes = await readFile($('deck-file'));
    if (bytes) await openDeck(bytes);
  } finally {
    $('run').disabled = !state.hasAki;
  }
});
$('load-sample').addEventListener('click', async () => {
  const sample = self.akiSampleDeck ? Uint8Array.from(atob(self.akiSampleDeck), (c) => c.charCodeAt(0))
    : new Uint8Array(await (await fetch('./sample/AKI.DAT')).arrayBuffer());
  await openDeck(sample);
});

$('download-deck').addEventListener('click', async (event) => {
  const link = $('download-deck');
  if (link.dataset.ready === 'true') {
    link.dataset.ready = '';
    return; // the click that follows the deck's bytes
  }
  event.preventDefault();
  clearTimeout(checkTimer);
  await syncText(false);
  const bytes = await work.request('bytes');
  setDownload(link, bytes, 'AKI.DAT');
  link.dataset.ready = 'true';
  link.click();
});

const downloadUrls = new Map(); // link -> URL
function setDownload(link, bytes, name) {
  if (downloadUrls.has(link)) URL.revokeObjectURL(downloadUrls.get(link));
  const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
  downloadUrls.set(link, url);
  link.href = url;
  link.download = name;
}

// ---- The check ----

// Resolves once the check of the deck the worker holds now (or of a later one) has
// ended.
function checkFinished() {
  const finished = () => state.check && (state.check.error || (state.check.done && state.check.version >= state.deckVersion));
  if (finished()) return Promise.resolve();
  return new Promise((resolve) => {
    const listen = () => {
      if (!finished()) return;
      work.removeEventListener('checked', listen);
      resolve();
    };
    work.addEventListener('checked', listen);
  });
}

work.addEventListener('checked', ({ detail }) => {
  const before = state.check;
  state.check = detail;
  if (detail.error) {
    $('check-stop').textContent = `The check stopped on an internal error: ${detail.error}`;
    return;
  }
  const progress = $('check-progress');
  progress.textContent = detail.done ? '' : `Checking the deck: line ${detail.linesChecked} of ${detail.lines}…`;
  if (detail.done) {
    showOutcome(detail.outcome);
    editor.setOutcome(detail.outcome);
    state.warningsFrom = 0;
    showWarnings();
    // The table again only when the check read anew from a line of its cases, or the
    // count of cases changed.
    if (casesTable.changedBy(detail.from, detail.cases)) casesTable.refresh();
  }
  // The lines in view drawn again when this news is the first to reach past them: a
  // check moving on further down changes nothing in view, and drawing it again after
  // each piece was most of the main thread's work while a large deck was checked.
  const inView = editor.visibleLines().last;
  const reachedBefore = before && !before.error && before.version === detail.version ? before.linesChecked : 0;
  if (detail.done || reachedBefore < inView) editor.refreshWindow();
});

function showOutcome(outcome) {
  const stop = $('check-stop');
  stop.textContent = '';
  stop.className = 'check-stop';
  if (!outcome) return;
  if (outcome.kind === 'normal') {
    stop.textContent = `The deck reads to its end: ${outcome.cases} case(s), ${outcome.stations} station(s).`;
    return;
  }
  let where = '';
  if (outcome.kind === 'endOfFile') {
    where = ` at line ${outcome.line}, where the deck ends before ${recordDescription(outcome.role, outcome.case, outcome.station)}`;
  } else if (outcome.line) {
    where = ` at line ${outcome.line}${outcome.first && outcome.last >= outcome.first ? `, columns ${outcome.first}-${outcome.last}` : ''}`;
  }
  const lines = String(outcome.message || '').split('\n');
  stop.textContent = `A run would stop${where} with status ${outcome.status}: ${lines.join(' ')}`;
  stop.classList.add('predicted-stop');
}

async function showWarnings() {
  const { total, warnings } = await work.request('warnings', { from: state.warningsFrom, count: kWarningsPage });
  const list = $('warnings');
  list.replaceChildren();
  for (const warning of warnings) {
    const item = document.createElement('li');
    item.textContent = `Line ${warning.line}, columns ${warning.first}-${warning.last}: ${warning.message}`;
    list.append(item);
  }
  const pager = $('warnings-pager');
  pager.hidden = total <= kWarningsPage;
  $('warnings-range').textContent = `Warnings ${state.warningsFrom + 1}-${state.warningsFrom + warnings.length} of ${total}`;
  $('warnings-previous').disabled = state.warningsFrom === 0;
  $('warnings-next').disabled = state.warningsFrom + kWarningsPage >= total;
}
$('warnings-previous').addEventListener('click', () => {
  state.warningsFrom = Math.max(0, state.warningsFrom - kWarningsPage);
  showWarnings();
});
$('warnings-next').addEventListener('click', () => {
  state.warningsFrom += kWarningsPage;
  showWarnings();
});

// ---- The table of cases: each edit writes one field into the deck's own bytes ----

const casesTable = new CasesTable($('cases'), {
  load: async (caseNumber, count) => {
    await state.synced;
    const result = await work.request('cases', { caseNumber, count });
    // Fields in the table as aki-deck names them; the stream name on the first page.
    if (caseNumber === 1 && result.records?.length) {
      const stream = await work.request('records', { first: 1, last: 1 });
      result.records = [...stream, ...result.records];
    }
    return result;
  },
  onEdit: (record, field, text) => writeField(record, field, text),
  onStations: (kind, records, index) => changeStations(kind, records, index),
});

// The value typed into a field's input, as aki-deck's JSON holds it.
function typedValue(field, text) {
  if (field.edit.startsWith('A')) return { value: text };
  const trimmed = text.trim();
  const value = Number(trimmed);
  if (trimmed === '' || !Number.isFinite(value)) return { error: `Not a number: “${text}”` };
  if (field.edit.startsWith('I') && !Number.isInteger(value)) return { error: `Not an integer: “${text}”` };
  return { value };
}

// The line of the deck with the field's columns holding text (its width): the other
// bytes stay. Blanks that would end the line are left out.
function splicedLine(line, first, last, text) {
  const before = line.slice(0, first - 1).padEnd(first - 1);
  const after = line.slice(last);
  const field = after === '' ? text.replace(/ +$/, '') : text;
  return before + field + after;
}

async function fieldTextOf(field, text) {
  const typed = typedValue(field, text);
  if (typed.error) return typed;
  const made = await work.request('fieldText', { name: field.name, value: typed.value });
  if (made.error) return { error: `Refused: ${made.error}` };
  return made;
}

async function writeField(record, field, text) {
  const made = await fieldTextOf(field, text);
  if (made.error) return made.error;
  let columns = made.text;
  // A field that a comma closed early keeps its comma and its columns.
  const width = field.last - field.first + 1;
  if (field.text.endsWith(',') && width !== columns.length) {
    const bare = columns.trim() + ',';
    if (bare.length > width) return `Refused: ${columns.trim()} does not fit the ${width - 1} column(s) before the comma`;
    columns = bare.padStart(width);
  }
  editor.replaceLines(record.line, record.line, splicedLine(editor.lineText(record.line), field.first, field.last, columns));
  return null;
}

// A case's station count record and field, its station records, and the line the
// block of them ends on.
function stationBlock(records) {
  const countRecord = records.find((record) => record.role === 'stationCount');
  const countField = countRecord?.fields.find((field) => field.name === 'stationCount');
  const stations = records.filter((record) => record.role === 'station');
  const lastLine = stations.length ? stations.at(-1).line : countRecord?.line;
  return { countRecord, countField, stations, lastLine };
}

// Adds a station after station index or removes station index, with the count.
async function changeStations(kind, records, index) {
  const { countRecord, countField, stations, lastLine } = stationBlock(records);
  if (!countField) return;
  const newCount = stations.length + (kind === 'add' ? 1 : -1);
  const count = await fieldTextOf(countField, String(newCount));
  if (count.error) {
    casesTable.error.textContent = count.error;
    return;
  }
  const lines = [];
  for (let line = countRecord.line; line <= lastLine; ++line) lines.push(editor.lineText(line));
  lines[0] = splicedLine(lines[0], countField.first, countField.last, count.text);
  if (kind === 'remove') {
    lines.splice(stations[index - 1].line - countRecord.line, 1);
  } else {
    const previous = stations.at(-1)?.fields.find((field) => field.name === 'distance');
    const name = await work.request('fieldText', { name: 'stationName', value: `ST-${newCount}` });
    const distance = await work.request('fieldText', { name: 'distance', value: previous?.value ?? 0 });
    if (name.error || distance.error) return;
    lines.push(name.text + distance.text);
  }
  editor.replaceLines(countRecord.line, lastLine, lines.join('\n'));
}

// Stations from a CSV (columns name and distance) replace those of the deck's first
// case: aki-deck makes a one-case deck of them with that case's parameters, whose
// station records then take the place of the case's own.
$('open-csv').addEventListener('click', () => $('csv-file').click());
$('csv-file').addEventListener('change', async () => {
  const bytes = await readFile($('csv-file'));
  if (!bytes) return;
  const report = (text) => {
    $('csv-message').textContent = text;
  };
  // The case's lines as the editor holds them now, though the last keystroke's pause
  // is not over, once the check has read them.
  clearTimeout(checkTimer);
  await syncText(false);
  await checkFinished();
  const { records } = await work.request('cases', { caseNumber: 1, count: 1 });
  const { countRecord, countField, lastLine } = stationBlock(records || []);
  if (!countField) {
    report('The stations of a CSV go into the first case of the deck: open or write a deck that reads to its end first.');
    return;
  }
  const stream = (await work.request('records', { first: 1, last: 1 }))[0];
  const valueOf = new Map();
  for (const record of [stream, ...records]) for (const field of record.fields || []) valueOf.set(field.name, field.value);
  const options = state.fields
    .filter((field) => field.option)
    .flatMap((field) => [field.option, String(valueOf.get(field.name) ?? '')]);
  const made = await work.request('tool', { name: 'aki-deck', args: ['from-csv', 'stations.csv', ...options],
                                            files: { 'stations.csv': bytes } });
  if (made.status !== 0) {
    report(outputText(made.stderr));
    return;
  }
  const madeLines = outputText(made.stdout).split('\n');
  const newStations = madeLines.slice(4).filter((line, k, all) => k < all.length - 1 || line !== '');
  const count = madeLines[3].padEnd(countField.last).slice(countField.first - 1, countField.last);
  const first = splicedLine(editor.lineText(countRecord.line), countField.first, countField.last, count);
  editor.replaceLines(countRecord.line, lastLine, [first, ...newStations].join('\n'));
  report(`${newStations.length} station(s) from the CSV are now those of case 1.`);
});

// ---- Running aki and drawing its report ----

function releaseResults() {
  for (const url of state.urls) URL.revokeObjectURL(url);
  state.urls = [];
}

// The last run's results taken off the page with their files, so that no link is left
// to a file released.
function clearResults() {
  releaseResults();
  state.report = null;
  state.reportIndexing = null;
  $('download-report').removeAttribute('href');
  for (const id of ['run-summary', 'message-box', 'screen-box', 'report-box', 'profiles-box']) $(id).hidden = true;
}

function blobUrl(blob) {
  const url = URL.createObjectURL(blob);
  state.urls.push(url);
  return url;
}

function showText(boxId, preId, bytes) {
  const text = outputText(bytes);
  $(preId).textContent = text;
  $(boxId).hidden = text.length === 0;
}

// Marks on the page's performance timeline for the steps of a run, the worker's own
// among them (its clock is the same, from the epoch), for the benchmark.
function markRun(name, at) {
  performance.mark(`run:${name}`, at === undefined ? undefined : { startTime: at - performance.timeOrigin });
}

async function runDeck() {
  markRun('pressed');
  $('run').disabled = true;
  $('status').textContent = '';
  $('status-note').textContent = '';
  try {
    clearResults();
    clearTimeout(checkTimer);
    await syncText(false);
    markRun('synced');
    const result = await busy('Running aki', () => work.request('run', { pageLines: kReportPageLines }));
    markRun('received');
    for (const [name, at] of result.times || []) markRun(`worker-${name}`, at);
    // The report's first page is in view with the status; its index, the file to
    // download and the profiles follow.
    showFirstReportPage(result.report);
    showText('screen-box', 'screen', result.stdout);
    if (result.trap) {
      $('status').textContent = 'none';
      $('message').textContent = `Internal error: the program stopped on a trap (${result.trap}). Nothing of this run is to be trusted.`;
      $('message-box').hidden = false;
    } else {
      showText('message-box', 'message', result.stderr);
      $('status').textContent = String(result.status);
    }
    $('run-summary').hidden = false;
    markRun('report');
    if (!result.report) {
      $('profiles-box').hidden = true;
      return;
    }
    state.reportIndexing = work.request('reportIndex');
    await showReport(await state.reportIndexing, { drawn: true });
    markRun('indexed');
    if (result.report.length && state.hasProfile) {
      await drawProfiles(1);
      markRun('profiles');
    } else {
      $('profiles-box').hidden = true;
    }
  } catch (error) {
    if (!(error instanceof Cancelled)) throw error;
  } finally {
    state.reportIndexing = null;
    $('run').disabled = !state.hasAki;
  }
}

// A page of the report in blocks of lines, each laid out only when it scrolls into
// view (content-visibility in the style sheet): 2,000 lines at once were 60 ms of the
// main thread.
const kReportBlockLines = 100;
function showReportText(text) {
  const blocks = document.createDocumentFragment();
  let from = 0;
  while (from < text.length) {
    let to = from;
    for (let k = 0; k < kReportBlockLines && to < text.length; ++k) {
      const end = text.indexOf('\n', to);
      to = end === -1 ? text.length : end + 1;
    }
    const block = document.createElement('span');
    block.className = 'report-lines';
    block.textContent = text.slice(from, to);
    blocks.append(block);
    from = to;
  }
  $('report').replaceChildren(blocks);
  $('report').scrollTop = 0;
}

// The first page of a run's report, before the worker has indexed the rest.
function showFirstReportPage(report) {
  state.report = null;
  $('download-report').removeAttribute('href');
  if (!report) {
    $('report-box').hidden = true;
    return;
  }
  const { text, lines, whole } = report.firstPage;
  $('report-box').hidden = false;
  showReportText(text);
  $('report-pager').hidden = whole;
  $('report-range').textContent = `Lines 1-${lines}`;
  $('report-previous').disabled = true;
  $('report-next').disabled = true;
}

// The report a page of lines at a time, each asked of the worker, which holds it;
// drawn: its first page is in view already.
async function showReport(report, { drawn = false } = {}) {
  state.report = report ? { ...report, page: 0 } : null;
  if (!report) {
    $('report-box').hidden = true;
    $('download-report').removeAttribute('href');
    return;
  }
  $('report-box').hidden = false;
  const link = $('download-report');
  link.href = blobUrl(report.blob, 'application/octet-stream');
  link.download = 'AKI.OUT';
  if (drawn) describeReportPage(0);
  else await showReportPage(0);
}

// The pager for page (from 0) of the report in view.
function describeReportPage(page) {
  const shown = state.report;
  const pages = Math.ceil(shown.lines / kReportPageLines);
  const first = page * kReportPageLines;
  const last = Math.min(shown.lines, first + kReportPageLines);
  $('report-pager').hidden = pages <= 1;
  $('report-range').textContent = `Lines ${first + 1}-${last} of ${shown.lines}`;
  $('report-previous').disabled = page === 0;
  $('report-next').disabled = page === pages - 1;
}

async function showReportPage(page) {
  const shown = state.report;
  const pages = Math.ceil(shown.lines / kReportPageLines);
  page = Math.max(0, Math.min(page, pages - 1));
  shown.page = page;
  const first = page * kReportPageLines;
  const last = Math.min(shown.lines, first + kReportPageLines);
  const text = await work.request('reportLines', { first: first + 1, last });
  if (state.report !== shown || shown.page !== page) return;
  showReportText(text);
  describeReportPage(page);
}
// A click on the report's download before the worker has handed over the file waits
// for it.
$('download-report').addEventListener('click', async (event) => {
  const link = $('download-report');
  if (link.hasAttribute('href') || !state.reportIndexing) return;
  event.preventDefault();
  try {
    await state.reportIndexing;
  } catch {
    return; // cancelled: no report to download
  }
  if (link.hasAttribute('href')) link.click();
});
$('report-previous').addEventListener('click', () => showReportPage(state.report.page - 1));
$('report-next').addEventListener('click', () => showReportPage(state.report.page + 1));

// Profiles of a few cases of the report at a time (aki-profile), each with its SVG and
// CSV to download.
async function drawProfiles(caseNumber) {
  const total = state.report?.cases || 0;
  const count = total > kProfilesPage ? kProfilesPage : Math.max(total, 1);
  const drawn = await busy('Drawing profiles', () => work.request('profiles', { caseNumber, count }));
  for (const [name, at] of drawn.times || []) markRun(`profile-${name}`, at);
  const box = $('profiles-box');
  const list = $('profiles');
  list.replaceChildren();
  box.hidden = false;
  $('profile-message').textContent = drawn.message;
  const caseOf = (name) => Number(/-(\d+)\.(svg|csv)$/.exec(name)?.[1]);
  const svgs = Object.keys(drawn.svg).sort((a, b) => caseOf(a) - caseOf(b));
  for (const name of svgs) {
    const number = caseOf(name);
    const figure = document.createElement('figure');
    figure.className = 'profile';
    const image = document.createElement('img');
    const svgUrl = blobUrl(drawn.svg[name]);
    image.src = svgUrl;
    image.alt = `Longitudinal profile of case ${number}: bed elevation and slopes against distance`;
    const caption = document.createElement('figcaption');
    caption.append(`Case ${number} `);
    const svgLink = document.createElement('a');
    svgLink.className = 'button';
    svgLink.textContent = `Download ${name}`;
    svgLink.download = name;
    svgLink.href = svgUrl;
    caption.append(svgLink);
    const csvName = name.replace(/\.svg$/, '.csv');
    if (drawn.csv[csvName]) {
      const csvLink = document.createElement('a');
      csvLink.className = 'button';
      csvLink.textContent = `Download ${csvName}`;
      csvLink.download = csvName;
      csvLink.href = blobUrl(drawn.csv[csvName]);
      caption.append(' ', csvLink);
    }
    figure.append(image, caption);
    list.append(figure);
  }
  const pager = $('profiles-pager');
  pager.hidden = total <= kProfilesPage;
  state.profilesFrom = caseNumber;
  $('profiles-range').textContent = `Cases ${caseNumber}-${Math.min(total, caseNumber + count - 1)} of ${total}`;
  $('profiles-previous').disabled = caseNumber <= 1;
  $('profiles-next').disabled = caseNumber + count > total;
}
$('profiles-previous').addEventListener('click', () => drawProfiles(Math.max(1, state.profilesFrom - kProfilesPage)));
$('profiles-next').addEventListener('click', () => drawProfiles(state.profilesFrom + kProfilesPage));

$('run').addEventListener('click', runDeck);
$('deck').addEventListener('keydown', (event) => {
  if (event.key === 'Enter' && (event.ctrlKey || event.metaKey) && state.hasAki) {
    event.preventDefault();
    runDeck();
  }
});

$('open-report').addEventListener('click', () => $('report-file').click());
$('report-file').addEventListener('change', async () => {
  const bytes = await readFile($('report-file'));
  if (!bytes) return;
  clearResults();
  $('status').textContent = '';
  await showReport(await work.request('openReport', { bytes }, [bytes.buffer]));
  await drawProfiles(1);
});

// ---- Start ----

async function start() {
  const { programs, fields } = await work.started;
  const hasAki = programs.includes('aki');
  const hasProfile = programs.includes('aki-profile');
  const hasDeckTool = programs.includes('aki-deck') && Array.isArray(fields);
  state.hasAki = hasAki;
  state.hasProfile = hasProfile;
  state.hasDeckTool = hasDeckTool;
  state.fields = fields || [];
  editor.fields = state.fields;
  casesTable.fields = state.fields;
  $('run').disabled = !hasAki;
  $('program-missing').hidden = hasAki;
  $('open-report').disabled = !hasProfile;
  $('open-csv').disabled = !hasDeckTool;
  $('deck-tool-missing').hidden = hasDeckTool;
  $('legend').hidden = !hasDeckTool;
  $('table-section').hidden = !hasDeckTool;
  await syncText(true);
  document.body.dataset.ready = 'true';
}

// A page whose worker cannot start (a browser that refuses it) says so, rather than
// waiting with Run disabled.
start().catch((error) => {
  const notice = $('start-failed');
  notice.textContent = `The page could not start its worker, so it cannot run or check a deck in this browser: ${error.message || error}`;
  notice.hidden = false;
});
