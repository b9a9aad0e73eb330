// The page: a deck in, the programs run on it in this browser, their results out.
// Anything from a deck or a program's output is shown as text (textContent), never
// parsed as HTML; pictures are shown as images from blob URLs.

import { available, run } from './runner.js';
import { bytesToText, textToBytes, outputText, utf8 } from './deck-text.js';
import { DeckEditor } from './editor.js';
import { CasesTable, tableFields } from './cases-table.js';

const $ = (id) => document.getElementById(id);

const state = {
  original: null, // the bytes of the deck as opened, kept until the text is edited
  originalText: '',
  edited: false,
  hasAki: false,
  hasDeckTool: false,
  fields: [], // the deck's fields as aki-deck names them
  urls: [], // blob URLs of the last results, released when new ones replace them
};

const editor = new DeckEditor({
  textarea: $('deck'),
  shading: $('shading'),
  gutter: $('gutter'),
  ruler: $('ruler'),
  caret: $('caret'),
  fieldInfo: $('field-info'),
});

// ---- The deck's bytes ----

// The deck as the program gets it: the exact bytes opened, or the edited text with
// the line ends chosen.
function deckBytes() {
  if (!state.edited && state.original) return state.original;
  return textToBytes(editor.text, $('line-ends').value).bytes;
}

function describeDeckBytes() {
  const note = $('deck-bytes');
  const ends = { lf: 'LF', crlf: 'CR LF', mixed: 'mixed', none: 'no' };
  if (!state.edited && state.original) {
    const { lineEnds } = bytesToText(state.original);
    note.textContent = `Run and download use the ${state.original.length} bytes of the deck as opened (${ends[lineEnds]} line ends), until it is edited.`;
  } else {
    const { bytes, replaced } = textToBytes(editor.text, $('line-ends').value);
    let text = `Edited deck: ${bytes.length} bytes, every line ending in ${ends[$('line-ends').value]} (the choice above).`;
    if (replaced) text += ` ${replaced} character(s) beyond Latin-1 are written as “?”.`;
    note.textContent = text;
  }
  setDownload($('download-deck'), deckBytes(), 'AKI.DAT', 'application/octet-stream', 'deck');
}

const downloadUrls = new Map(); // link -> URL
function setDownload(link, bytes, name, type) {
  if (downloadUrls.has(link)) URL.revokeObjectURL(downloadUrls.get(link));
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  downloadUrls.set(link, url);
  link.href = url;
  link.download = name;
  link.removeAttribute('aria-disabled');
}

function openDeck(bytes) {
  const { text, lineEnds } = bytesToText(bytes);
  state.original = bytes;
  state.originalText = text;
  state.edited = false;
  $('line-ends').value = lineEnds === 'crlf' ? 'crlf' : 'lf';
  editor.text = text;
  describeDeckBytes();
  scheduleCheck();
}

$('deck').addEventListener('input', () => {
  state.edited = editor.text !== state.originalText || !state.original;
  describeDeckBytes();
  scheduleCheck();
});
$('line-ends').addEventListener('change', describeDeckBytes);

async function readFile(input) {
  const file = input.files[0];
  input.value = '';
  return file ? new Uint8Array(await file.arrayBuffer()) : null;
}

$('open-deck').addEventListener('click', () => $('deck-file').click());
$('deck-file').addEventListener('change', async () => {
  const bytes = await readFile($('deck-file'));
  if (bytes) openDeck(bytes);
});
$('load-sample').addEventListener('click', async () => {
  const response = await fetch('./sample/AKI.DAT');
  openDeck(new Uint8Array(await response.arrayBuffer()));
});

// ---- The deck checker (aki-deck) ----

let checkTimer = null;
let checkRunning = Promise.resolve();
function scheduleCheck() {
  if (!state.hasDeckTool) return;
  clearTimeout(checkTimer);
  checkTimer = setTimeout(() => {
    checkRunning = checkRunning.then(checkDeck);
  }, 150);
}

async function runDeckTool(args, files) {
  const result = await run('aki-deck', { args, files });
  if (result.trap) throw new Error(`aki-deck stopped on an internal error: ${result.trap}`);
  return result;
}

async function checkDeck() {
  const text = editor.text;
  const files = { 'AKI.DAT': deckBytes() };
  const checked = await runDeckTool(['check', '--json'], files);
  let check = null;
  try {
    check = JSON.parse(utf8.decode(checked.stdout));
  } catch {
    check = null;
  }
  editor.setCheck(check, text);
  showCheck(check);
  const json = await runDeckTool(['to-json'], files);
  let cases = null;
  try {
    cases = json.status === 0 ? JSON.parse(utf8.decode(json.stdout)) : null;
  } catch {
    cases = null;
  }
  casesTable.show(cases);
}

function showCheck(check) {
  const stop = $('check-stop');
  const list = $('warnings');
  list.replaceChildren();
  stop.textContent = '';
  stop.className = 'check-stop';
  if (!check) return;
  const outcome = check.outcome || {};
  if (outcome.kind === 'normal') {
    stop.textContent = `The deck reads to its end: ${outcome.cases} case(s), ${outcome.stations} station(s).`;
  } else if (outcome.kind) {
    const where = outcome.line ? `line ${outcome.line}${outcome.first ? `, columns ${outcome.first}-${outcome.last}` : ''}` : '';
    const lines = String(outcome.message || '').split('\n');
    stop.textContent = `A run would stop${where ? ` at ${where}` : ''} with status ${outcome.status}: ${lines.join(' ')}`;
    stop.classList.add('predicted-stop');
  }
  for (const warning of check.warnings || []) {
    const item = document.createElement('li');
    item.textContent = `Line ${warning.line}, columns ${warning.first}-${warning.last}: ${warning.message}`;
    list.append(item);
  }
}

const casesTable = new CasesTable($('cases'), async (json) => {
  const result = await runDeckTool(['from-json', 'deck.json'], { 'deck.json': utf8.encode(JSON.stringify(json)) });
  if (result.status !== 0) return outputText(result.stderr);
  openEdited(result.files['AKI.DAT'] || result.stdout);
  return null;
});

// A deck the page wrote (from the table, from a CSV): an edit of the deck.
function openEdited(bytes) {
  const { text } = bytesToText(bytes);
  editor.text = text;
  state.edited = true;
  describeDeckBytes();
  scheduleCheck();
}

// Stations from a CSV (columns name and distance) replace those of the deck's first
// case: aki-deck makes a one-case deck of them with that case's parameters, whose
// stations then go into the deck through its JSON.
$('open-csv').addEventListener('click', () => $('csv-file').click());
$('csv-file').addEventListener('change', async () => {
  const bytes = await readFile($('csv-file'));
  if (!bytes) return;
  const report = (text) => {
    $('csv-message').textContent = text;
  };
  const deck = casesTable.deck;
  if (!deck || !deck.cases || !deck.cases.length) {
    report('The stations of a CSV go into the first case of the deck: open or write a deck that reads to its end first.');
    return;
  }
  const first = deck.cases[0];
  // Each field with an option takes its value from the deck (the stream name) or from
  // the first case.
  const options = state.fields
    .filter((field) => field.option)
    .flatMap((field) => [field.option, String((field.role === 'streamName' ? deck : first)[field.jsonName])]);
  const made = await runDeckTool(['from-csv', 'stations.csv', ...options], { 'stations.csv': bytes });
  if (made.status !== 0) {
    report(outputText(made.stderr));
    return;
  }
  const read = await runDeckTool(['to-json'], { 'AKI.DAT': made.stdout });
  if (read.status !== 0) {
    report(outputText(read.stderr));
    return;
  }
  const { stations } = casesTable.fields;
  first[stations] = JSON.parse(utf8.decode(read.stdout)).cases[0][stations];
  const error = await casesTable.write(deck);
  report(error || `${first[stations].length} station(s) from the CSV are now those of case 1.`);
});

// ---- Running aki and drawing its report ----

function releaseResults() {
  for (const url of state.urls) URL.revokeObjectURL(url);
  state.urls = [];
}

function blobUrl(bytes, type) {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  state.urls.push(url);
  return url;
}

function showText(boxId, preId, bytes) {
  const text = outputText(bytes);
  $(preId).textContent = text;
  $(boxId).hidden = text.length === 0;
}

async function runDeck() {
  $('run').disabled = true;
  $('status').textContent = '';
  try {
    releaseResults();
    const result = await run('aki', { files: { 'AKI.DAT': deckBytes() } });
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
    const report = result.files['AKI.OUT'];
    showReport(report);
    if (report && report.length) {
      await drawProfiles(report);
    } else {
      $('profiles-box').hidden = true;
    }
  } finally {
    $('run').disabled = !state.hasAki;
  }
}

function showReport(report) {
  if (!report) {
    $('report-box').hidden = true;
    $('download-report').removeAttribute('href');
    return;
  }
  $('report').textContent = outputText(report);
  $('report-box').hidden = false;
  const link = $('download-report');
  link.href = blobUrl(report, 'application/octet-stream');
  link.download = 'AKI.OUT';
}

// The report's cases as pictures (aki-profile), each with its SVG and CSV to download.
async function drawProfiles(report) {
  const files = { 'AKI.OUT': report };
  const pictures = await run('aki-profile', { files });
  const tables = await run('aki-profile', { args: ['--csv'], files });
  const box = $('profiles-box');
  const list = $('profiles');
  list.replaceChildren();
  box.hidden = false;
  const message = pictures.trap ? `aki-profile stopped on an internal error: ${pictures.trap}` : outputText(pictures.stderr);
  $('profile-message').textContent = message;
  const caseNumber = (name) => Number(/-(\d+)\.(svg|csv)$/.exec(name)?.[1]);
  const svgs = Object.keys(pictures.files)
    .filter((name) => name.endsWith('.svg'))
    .sort((a, b) => caseNumber(a) - caseNumber(b));
  for (const name of svgs) {
    const number = caseNumber(name);
    const figure = document.createElement('figure');
    figure.className = 'profile';
    const image = document.createElement('img');
    image.src = blobUrl(pictures.files[name], 'image/svg+xml');
    image.alt = `Longitudinal profile of case ${number}: bed elevation and slopes against distance`;
    const caption = document.createElement('figcaption');
    caption.append(`Case ${number} `);
    const svgLink = document.createElement('a');
    svgLink.className = 'button';
    svgLink.textContent = `Download ${name}`;
    svgLink.download = name;
    svgLink.href = blobUrl(pictures.files[name], 'image/svg+xml');
    caption.append(svgLink);
    const csvName = name.replace(/\.svg$/, '.csv');
    if (tables.files[csvName]) {
      const csvLink = document.createElement('a');
      csvLink.className = 'button';
      csvLink.textContent = `Download ${csvName}`;
      csvLink.download = csvName;
      csvLink.href = blobUrl(tables.files[csvName], 'text/csv');
      caption.append(' ', csvLink);
    }
    figure.append(image, caption);
    list.append(figure);
  }
}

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
  releaseResults();
  $('status').textContent = '';
  $('run-summary').hidden = true;
  $('message-box').hidden = true;
  $('screen-box').hidden = true;
  showReport(bytes);
  await drawProfiles(bytes);
});

// ---- Start ----

// The table of the deck's fields from aki-deck itself, for the names the page shows.
async function loadFields() {
  try {
    const listed = await runDeckTool(['fields'], {});
    if (listed.status !== 0) return false;
    state.fields = JSON.parse(utf8.decode(listed.stdout));
  } catch {
    return false;
  }
  editor.fields = state.fields;
  casesTable.fields = tableFields(state.fields);
  return true;
}

async function start() {
  const [hasAki, hasProfile] = await Promise.all([available('aki'), available('aki-profile')]);
  const hasDeckTool = (await available('aki-deck')) && (await loadFields());
  state.hasAki = hasAki;
  state.hasDeckTool = hasDeckTool;
  $('run').disabled = !hasAki;
  $('program-missing').hidden = hasAki;
  $('open-report').disabled = !hasProfile;
  $('open-csv').disabled = !hasDeckTool;
  $('deck-tool-missing').hidden = hasDeckTool;
  $('legend').hidden = !hasDeckTool;
  $('table-section').hidden = !hasDeckTool;
  describeDeckBytes();
  document.body.dataset.ready = 'true';
}

start();
