// The page's work, off the main thread: every run of a program, the deck check, the
// conversions. Each program's module is compiled once here; every run gets a fresh
// instance with a file system of its own in memory, so nothing one run leaves behind
// is seen by the next.
//
// Messages in: {id, type, ...}; out: {id, result} or {id, error}, and {id, progress}
// for long work, and {type: 'checked', ...} whenever the deck's check moves on.

import { bytesToText, textToBytes, utf8 } from './deck-text.js';

const kNewline = 0x0a; // LF

// ---- Programs ----

const programs = new Map(); // name -> Promise<{factory, module}>

// The self-contained page hands the programs over inlined (akiInlinePrograms); the
// served page has them beside this file.
async function loadProgram(name) {
  const inline = self.akiInlinePrograms && self.akiInlinePrograms[name];
  if (inline) {
    const binary = Uint8Array.from(atob(inline.wasm), (c) => c.charCodeAt(0));
    return { factory: inline.factory, module: await WebAssembly.compile(binary) };
  }
  const response = await fetch(new URL(`./${name}.wasm`, self.location.href));
  if (!response.ok) throw new Error(`${name}.wasm: HTTP ${response.status}`);
  const module = await WebAssembly.compile(await response.arrayBuffer());
  const factory = (await import(new URL(`./${name}.js`, self.location.href).href)).default;
  return { factory, module };
}

function load(name) {
  if (!programs.has(name)) {
    const loading = loadProgram(name);
    programs.set(name, loading);
    loading.catch(() => programs.delete(name));
  }
  return programs.get(name);
}

async function builtPrograms() {
  if (self.akiInlinePrograms) return Object.keys(self.akiInlinePrograms);
  try {
    const response = await fetch(new URL('./programs.json', self.location.href));
    return response.ok ? await response.json() : [];
  } catch {
    return [];
  }
}

// Bytes of a standard stream, gathered without one array element per byte.
class ByteSink {
  constructor() {
    this.bytes = new Uint8Array(4096);
    this.length = 0;
  }
  push(byte) {
    if (this.length === this.bytes.length) {
      const grown = new Uint8Array(this.bytes.length * 2);
      grown.set(this.bytes);
      this.bytes = grown;
    }
    this.bytes[this.length++] = byte;
  }
  get result() {
    return this.bytes.slice(0, this.length);
  }
}

const kRunDirectory = '/run';

// Runs name with args in a directory holding files ({name: Uint8Array}), with an
// empty standard input: {status, stdout, stderr, files, trap}. status is null when the
// program stopped on a trap (a WebAssembly abort or an integer division by zero),
// which trap then describes.
async function run(name, { args = [], files = {} } = {}) {
  const { factory, module } = await load(name);
  const stdout = new ByteSink();
  const stderr = new ByteSink();
  let failed;
  const failure = new Promise((_, reject) => {
    failed = reject;
  });
  const made = factory({
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module), failed);
      return {};
    },
    preRun: [
      (program) =>
        program.FS.init(
          () => null,
          (byte) => byte !== null && stdout.push(byte),
          (byte) => byte !== null && stderr.push(byte),
        ),
    ],
    print: () => {},
    printErr: () => {},
  });
  const instance = await Promise.race([made, failure]);
  const fs = instance.FS;
  fs.mkdir(kRunDirectory);
  fs.chdir(kRunDirectory);
  for (const [fileName, bytes] of Object.entries(files)) fs.writeFile(fileName, bytes);
  let status = null;
  let trap = null;
  try {
    status = instance.callMain(args);
  } catch (error) {
    trap = String(error && error.message ? error.message : error);
  }
  const left = {};
  for (const entry of fs.readdir(kRunDirectory)) {
    if (entry === '.' || entry === '..' || entry in files) continue;
    const path = `${kRunDirectory}/${entry}`;
    if (fs.isFile(fs.stat(path).mode)) left[entry] = fs.readFile(path);
  }
  return { status, stdout: stdout.result, stderr: stderr.result, files: left, trap };
}

async function runDeckTool(args, files) {
  const result = await run('aki-deck', { args, files });
  if (result.trap) throw new Error(`aki-deck stopped on an internal error: ${result.trap}`);
  return result;
}

async function checkJson(bytes) {
  const checked = await runDeckTool(['check', '--json'], { 'AKI.DAT': bytes });
  return JSON.parse(utf8.decode(checked.stdout));
}

// ---- The deck ----

// The deck as the program gets it, and where its lines start (line n, from 1, is
// bytes lineStarts[n - 1] up to lineStarts[n]; the last runs to the end).
const deck = {
  bytes: new Uint8Array(0),
  lineStarts: new Float64Array([0]),
  version: 0,
};

function indexLines(bytes) {
  let count = 1;
  for (let k = bytes.indexOf(kNewline); k !== -1 && k + 1 < bytes.length; k = bytes.indexOf(kNewline, k + 1)) ++count;
  const starts = new Float64Array(count);
  let line = 1;
  for (let k = bytes.indexOf(kNewline); k !== -1 && k + 1 < bytes.length; k = bytes.indexOf(kNewline, k + 1)) starts[line++] = k + 1;
  return starts;
}

const lineCount = () => deck.lineStarts.length;
const lineStart = (line) => (line > lineCount() ? deck.bytes.length : deck.lineStarts[line - 1]);

// Line n holding byte offset (binary search).
function lineOfOffset(offset) {
  let low = 0;
  let high = deck.lineStarts.length - 1;
  while (low < high) {
    const middle = (low + high + 1) >> 1;
    if (deck.lineStarts[middle] <= offset) low = middle;
    else high = middle - 1;
  }
  return low + 1;
}

// A deck of the stream-name record followed by lines first to last of the deck: the
// program reads it as it reads those lines, when first is where a case begins.
function subDeck(first, last) {
  const tail = deck.bytes.subarray(lineStart(first), lineStart(last + 1));
  if (first <= 2) return deck.bytes.subarray(0, lineStart(last + 1));
  const head = deck.bytes.subarray(0, lineStart(2));
  const bytes = new Uint8Array(head.length + tail.length);
  bytes.set(head);
  bytes.set(tail, head.length);
  return bytes;
}

// ---- The check, a few thousand lines at a time ----
//
// Cases are read one after another and each only from its own records, so a deck cut
// where a case begins, behind the stream-name record, reads as that part of the deck
// does. The check runs on such pieces and keeps, for the whole deck, only where each
// case begins, the warnings and the outcome; the records of the lines in view are
// checked again when asked for. After an edit the pieces before the edit are kept,
// and once the reading is back at a case that began where it began before, past the
// edit, the rest of the old check is kept too, moved by the lines the edit added.

const kChunkLines = 4000;

let check = null; // {version, caseStarts, caseStations, warnings, outcome, done, linesChecked}

function emptyCheck(version) {
  return { version, caseStarts: [], caseStations: [], stationsBefore: 0, warnings: [], outcome: null, done: false,
           linesChecked: 0 };
}

const yieldToMessages = () => new Promise((resolve) => setTimeout(resolve, 0));

function mapped(item, offset, caseOffset) {
  const moved = { ...item };
  if (moved.line && moved.line >= 2) moved.line += offset;
  if (moved.case) moved.case += caseOffset;
  return moved;
}

function notifyCheck(state) {
  self.postMessage({
    type: 'checked',
    version: state.version,
    done: state.done,
    linesChecked: state.linesChecked,
    lines: lineCount(),
    warningCount: state.warnings.length,
    outcome: state.outcome,
    cases: state.caseStarts.length,
  });
}

// The check of the deck from the case that begins at start, the earlier cases' kept
// in state; old and edit (first changed line, last changed line, lines added) for
// taking over the rest of the previous check.
async function checkFrom(state, start, old, edit) {
  const version = state.version;
  let casesBefore = state.caseStarts.length;
  let stationsBefore = state.stationsBefore;
  while (true) {
    if (version !== deck.version) return;
    const last = Math.min(lineCount(), start + kChunkLines - 1);
    const atEnd = last === lineCount();
    const result = await checkJson(subDeck(start, last));
    if (version !== deck.version) return;
    const offset = start <= 2 ? 0 : start - 2;
    const records = result.records.map((record) => mapped(record, offset, casesBefore));
    const outcome = mapped(result.outcome, offset, casesBefore);
    const caseRecords = records.filter((record) => record.role === 'firstParameters');
    const readOn = outcome.kind === 'endOfFile' && !atEnd && caseRecords.length > 1;
    // Where the next piece begins: the last case of this one, which may be cut short.
    const next = readOn ? caseRecords.at(-1).line : Infinity;
    let stations = 0;
    for (const record of records) {
      if (record.line >= next) break;
      if (record.role === 'firstParameters') {
        state.caseStarts.push(record.line);
        state.caseStations.push(stationsBefore + stations);
      } else if (record.role === 'station') {
        ++stations;
      }
    }
    for (const warning of result.warnings) {
      const moved = mapped(warning, offset, casesBefore);
      if (moved.line < next && (start <= 2 || moved.line >= start)) state.warnings.push(moved);
    }
    state.linesChecked = readOn ? next - 1 : lineCount();
    if (!readOn) {
      if (outcome.kind === 'normal') {
        outcome.cases = state.caseStarts.length;
        outcome.stations = stationsBefore + stations;
      }
      state.outcome = outcome;
      state.done = true;
      notifyCheck(state);
      return;
    }
    casesBefore = state.caseStarts.length;
    stationsBefore += stations;
    start = next;
    // Back in step with the previous check: its rest, moved by the lines added.
    if (old && old.done && edit && start > edit.lastChanged) {
      const oldIndex = binarySearch(old.caseStarts, start - edit.added);
      if (oldIndex >= 0) {
        takeOver(state, old, oldIndex, edit.added, stationsBefore);
        notifyCheck(state);
        return;
      }
    }
    notifyCheck(state);
    await yieldToMessages();
  }
}

function binarySearch(sorted, value) {
  let low = 0;
  let high = sorted.length - 1;
  while (low <= high) {
    const middle = (low + high) >> 1;
    if (sorted[middle] === value) return middle;
    if (sorted[middle] < value) low = middle + 1;
    else high = middle - 1;
  }
  return -1;
}

// The largest index whose value is at most value, or -1.
function floorIndex(sorted, value) {
  let low = 0;
  let high = sorted.length - 1;
  let found = -1;
  while (low <= high) {
    const middle = (low + high) >> 1;
    if (sorted[middle] <= value) {
      found = middle;
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  return found;
}

// The rest of the previous check from its case oldIndex on, which now begins
// added lines later and stationsHere stations in.
function takeOver(state, old, oldIndex, added, stationsHere) {
  const casesAdded = state.caseStarts.length - oldIndex;
  const stationShift = stationsHere - old.caseStations[oldIndex];
  const from = old.caseStarts[oldIndex];
  for (let k = oldIndex; k < old.caseStarts.length; ++k) {
    state.caseStarts.push(old.caseStarts[k] + added);
    state.caseStations.push(old.caseStations[k] + stationShift);
  }
  for (const warning of old.warnings) {
    if (warning.line >= from) state.warnings.push({ ...warning, line: warning.line + added });
  }
  const outcome = { ...old.outcome };
  if (outcome.line >= from) outcome.line += added;
  if (outcome.case) outcome.case += casesAdded;
  if (outcome.kind === 'normal') {
    outcome.cases = state.caseStarts.length;
    outcome.stations = old.outcome.stations + stationShift;
  }
  state.outcome = outcome;
  state.linesChecked = lineCount();
  state.done = true;
}

// A new text of the deck: the check starts again from the case the edit is in.
function setDeck(bytes) {
  const before = deck.bytes;
  const oldLines = deck.lineStarts;
  deck.bytes = bytes;
  deck.lineStarts = indexLines(bytes);
  deck.version += 1;
  const old = check;
  check = emptyCheck(deck.version);
  let start = 2;
  let edit = null;
  if (old && old.caseStarts.length) {
    let prefix = 0;
    const shorter = Math.min(before.length, bytes.length);
    while (prefix < shorter && before[prefix] === bytes[prefix]) ++prefix;
    if (prefix === before.length && prefix === bytes.length) {
      check = old;
      check.version = deck.version;
      return;
    }
    let suffix = 0;
    while (suffix < shorter - prefix && before[before.length - 1 - suffix] === bytes[bytes.length - 1 - suffix]) ++suffix;
    const firstChanged = lineOfOffset(prefix);
    const lastChanged = lineOfOffset(Math.max(prefix, bytes.length - suffix));
    edit = { firstChanged, lastChanged, added: deck.lineStarts.length - oldLines.length };
    // Keep the cases that end before the edit; the one it is in is read again.
    const keep = floorIndex(old.caseStarts, firstChanged - 1);
    if (firstChanged > 1 && keep > 0) {
      check.caseStarts = old.caseStarts.slice(0, keep);
      check.caseStations = old.caseStations.slice(0, keep);
      start = old.caseStarts[keep];
      check.warnings = old.warnings.filter((warning) => warning.line < start);
      check.stationsBefore = old.caseStations[keep];
    }
  }
  const state = check;
  checkFrom(state, start, old, edit).catch((error) => {
    state.error = String(error);
    self.postMessage({ type: 'checked', version: state.version, error: state.error });
  });
}

// The records of lines first to last, checked again from the case they begin in:
// null when the check has not got there yet.
async function recordsOf(first, last) {
  const state = check;
  const index = floorIndex(state.caseStarts, first);
  const start = index < 0 ? 2 : state.caseStarts[index];
  if (index < 0 && first > 2 && state.caseStarts.length === 0 && !state.done) return null;
  if (!state.done && start + kChunkLines < first) return null;
  const to = Math.min(lineCount(), last + 102);
  const result = await checkJson(subDeck(start, to));
  const offset = start <= 2 ? 0 : start - 2;
  const casesBefore = index < 0 ? 0 : index;
  return result.records
    .map((record) => mapped(record, offset, casesBefore))
    .filter((record) => record.line >= first && record.line <= last && record.line <= lineCount());
}

// Lines first to last of case number caseNumber (from 1) onwards, count cases.
function caseLines(caseNumber, count) {
  const starts = check.caseStarts;
  const first = starts[caseNumber - 1];
  const end = caseNumber - 1 + count < starts.length ? starts[caseNumber - 1 + count] - 1 : lineCount();
  return { first, last: end };
}

// ---- The report of the last run ----

let report = null; // {bytes, caseOffsets}

function indexReport(bytes) {
  // Each case's heading begins with the line "1" (a new page).
  const caseOffsets = [];
  for (let k = 0; k < bytes.length; k = bytes.indexOf(kNewline, k) + 1 || bytes.length) {
    if (bytes[k] === 0x31 && bytes[k + 1] === 0x0d && bytes[k + 2] === kNewline) caseOffsets.push(k);
  }
  return caseOffsets;
}

// ---- Requests ----

let fieldsTable = null;

const handlers = {
  async start() {
    const names = await builtPrograms();
    const available = [];
    for (const name of names) {
      try {
        await load(name);
        available.push(name);
      } catch {
        // A program that does not load is one the page goes without.
      }
    }
    if (available.includes('aki-deck')) {
      const listed = await runDeckTool(['fields'], {});
      if (listed.status === 0) fieldsTable = JSON.parse(utf8.decode(listed.stdout));
    }
    return { programs: available, fields: fieldsTable };
  },

  // A deck opened: its text for the editor, and the check begins.
  open({ bytes }) {
    const shown = bytesToText(bytes);
    deck.bytes = new Uint8Array(0);
    check = null;
    setDeck(bytes);
    return shown;
  },

  // The editor's text: the deck becomes its bytes.
  text({ text, lineEnds, keepBytes }) {
    if (keepBytes) {
      setDeck(keepBytes);
      return { length: keepBytes.length, replaced: 0 };
    }
    const { bytes, replaced } = textToBytes(text, lineEnds);
    setDeck(bytes);
    return { length: bytes.length, replaced };
  },

  bytes() {
    return deck.bytes.slice();
  },

  records({ first, last }) {
    return recordsOf(first, last);
  },

  warnings({ from, count }) {
    return { total: check.warnings.length, warnings: check.warnings.slice(from, from + count) };
  },

  warningsOf({ first, last }) {
    return check.warnings.filter((warning) => warning.line >= first && warning.line <= last);
  },

  // Cases caseNumber onwards (count of them) as their records: the table's rows.
  async cases({ caseNumber, count }) {
    const total = check.caseStarts.length;
    if (!check.done || !total || caseNumber > total) return { total, cases: [] };
    const { first, last } = caseLines(caseNumber, count);
    const records = await recordsOf(first, last);
    return { total, records: records || [] };
  },

  // The text of a field for a value, as aki-deck's writer writes it into a deck in
  // the canonical layout: {text} in the field's columns, or {error} (its message,
  // with the nearest value that fits).
  async fieldText({ name, value }) {
    const field = fieldsTable.find((candidate) => candidate.name === name);
    const station = { name: 'A', distance: 0 };
    const oneCase = { ioReciprocal: 1, ho: 1, distanceOffset: 0, x1: 1, x2: 0, d1: 2, d2: 1, endFlag: 1,
                      firstBedElevation: 0, stations: [station] };
    const values = { streamName: 'S', cases: [oneCase] };
    (field.role === 'station' ? station : field.role === 'streamName' ? values : oneCase)[field.jsonName] = value;
    const made = await runDeckTool(['from-json', 'deck.json'], { 'deck.json': utf8.encode(JSON.stringify(values)) });
    if (made.status !== 0) return { error: utf8.decode(made.stderr).trim().replace(/^aki-deck: deck\.json: /, '') };
    const line = ['streamName', 'firstParameters', 'secondParameters', 'stationCount', 'station'].indexOf(field.role);
    const text = utf8.decode(made.stdout).split('\r\n')[line];
    return { text: text.padEnd(field.last).slice(field.first - 1, field.last) };
  },

  // Any program on any files (the CSV's stations).
  tool({ name, args, files }) {
    return run(name, { args, files });
  },

  async run() {
    const result = await run('aki', { files: { 'AKI.DAT': deck.bytes } });
    const bytes = result.files['AKI.OUT'] || null;
    report = bytes ? { bytes, caseOffsets: indexReport(bytes) } : null;
    return { ...result, files: {}, report: bytes, reportCases: report ? report.caseOffsets.length : 0 };
  },

  // A report opened to be drawn.
  openReport({ bytes }) {
    report = { bytes, caseOffsets: indexReport(bytes) };
    return { reportCases: report.caseOffsets.length };
  },

  // Profiles of count cases from caseNumber on (all when the report has no case
  // heading aki-profile would find): {svg: {name: bytes}, csv: {...}, message}.
  async profiles({ caseNumber, count }) {
    const offsets = report.caseOffsets;
    let bytes = report.bytes;
    let shift = 0;
    if (offsets.length) {
      const from = offsets[caseNumber - 1];
      const to = caseNumber - 1 + count < offsets.length ? offsets[caseNumber - 1 + count] : report.bytes.length;
      bytes = report.bytes.subarray(caseNumber === 1 ? 0 : from, to);
      shift = caseNumber - 1;
    }
    const files = { 'AKI.OUT': bytes };
    const pictures = await run('aki-profile', { files });
    const tables = await run('aki-profile', { args: ['--csv'], files });
    const renamed = (all, suffix) => {
      const out = {};
      for (const [name, content] of Object.entries(all)) {
        const match = /^(.*)-(\d+)\.(svg|csv)$/.exec(name);
        if (match && match[3] === suffix) out[`${match[1]}-${Number(match[2]) + shift}.${suffix}`] = content;
      }
      return out;
    };
    const message = pictures.trap ? `aki-profile stopped on an internal error: ${pictures.trap}` : utf8.decode(pictures.stderr);
    return { svg: renamed(pictures.files, 'svg'), csv: renamed(tables.files, 'csv'), message, status: pictures.status };
  },
};

self.onmessage = async ({ data }) => {
  const { id, type, ...request } = data;
  try {
    const result = await handlers[type](request);
    const transfer = [];
    if (result instanceof Uint8Array) transfer.push(result.buffer);
    self.postMessage({ id, result }, transfer);
  } catch (error) {
    self.postMessage({ id, error: String(error && error.message ? error.message : error) });
  }
};
