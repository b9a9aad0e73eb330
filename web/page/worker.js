// The page's work, off the main thread: every run of a program, the deck check, the
// conversions. Each program's module is compiled once here; every run gets a fresh
// instance with a file system of its own in memory, so nothing one run leaves behind
// is seen by the next.
//
// Messages in: {id, type, ...}; out: {id, result} or {id, error}, and {type: 'checked',
// ...} whenever the deck's check moves on.

import { bytesToText, outputText, textToBytes, utf8 } from './deck-text.js';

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

// The time on a clock the page shares (ms since the epoch, fractional).
const now = () => performance.timeOrigin + performance.now();

// The in-memory file system of an instance copies every block between the program's
// memory, which it views as signed bytes, and a file's unsigned bytes, a copy the engine
// makes a byte at a time; and it grows a file by an eighth at a time past 1 MB. For a
// report of 100 MB that was most of a run. Here the same copies go between unsigned
// views of the same bytes, and a file doubles as it grows up to 64 MiB and grows by a
// quarter after; every other case (a file not held as one array, a source outside the
// program's memory) takes the original way.
function quickerFiles(fs) {
  const probe = '/.probe';
  fs.writeFile(probe, new Uint8Array(0));
  const ops = fs.lookupPath(probe).node.stream_ops; // shared by every file of this instance
  fs.unlink(probe);
  const { read, write } = ops;
  const bytesOf = (view, offset, length) => new Uint8Array(view.buffer, view.byteOffset + offset, length);
  ops.read = function (stream, buffer, offset, length, position) {
    const { node } = stream;
    if (!(buffer instanceof Int8Array) || !(node.contents instanceof Uint8Array)) {
      return read.call(this, stream, buffer, offset, length, position);
    }
    const size = Math.max(0, Math.min(node.usedBytes - position, length));
    if (size > 0) bytesOf(buffer, offset, size).set(node.contents.subarray(position, position + size));
    return size;
  };
  ops.write = function (stream, buffer, offset, length, position, canOwn) {
    const { node } = stream;
    if (!length || !(buffer instanceof Int8Array) || (node.contents && !(node.contents instanceof Uint8Array))) {
      return write.call(this, stream, buffer, offset, length, position, canOwn);
    }
    const end = position + length;
    const capacity = node.contents ? node.contents.length : 0;
    if (end > capacity) {
      const grown = new Uint8Array(Math.max(end, capacity < 1 << 26 ? 2 * capacity : Math.floor(capacity * 1.25), 4096));
      if (node.usedBytes) grown.set(node.contents.subarray(0, node.usedBytes));
      node.contents = grown;
    }
    node.contents.set(bytesOf(buffer, offset, length), position);
    node.usedBytes = Math.max(node.usedBytes, end);
    node.timestamp = Date.now();
    return length;
  };
}

// A file's bytes after the run. A large one is taken as it lies in the file system when
// at most a quarter of its array is unused (the instance is dropped after the run); any
// other is copied, so that no more than its bytes go with it.
function fileBytes(fs, path) {
  const { contents, usedBytes } = fs.lookupPath(path).node;
  if (contents instanceof Uint8Array && usedBytes >= 1 << 20 && contents.length - usedBytes <= usedBytes / 4) {
    return contents.subarray(0, usedBytes);
  }
  return fs.readFile(path);
}

// Runs name with args in a directory holding files ({name: Uint8Array}), with an
// empty standard input: {status, stdout, stderr, files, trap}. status is null when the
// program stopped on a trap (a WebAssembly abort or an integer division by zero),
// which trap then describes.
async function run(name, { args = [], files = {}, times = null } = {}) {
  const { factory, module } = await load(name);
  times?.push(['start', now()]);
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
  times?.push(['instantiated', now()]);
  const fs = instance.FS;
  quickerFiles(fs);
  fs.mkdir(kRunDirectory);
  fs.chdir(kRunDirectory);
  for (const [fileName, bytes] of Object.entries(files)) fs.writeFile(fileName, bytes);
  times?.push(['files', now()]);
  let status = null;
  let trap = null;
  try {
    status = instance.callMain(args);
  } catch (error) {
    trap = String(error && error.message ? error.message : error);
  }
  times?.push(['ran', now()]);
  const left = {};
  for (const entry of fs.readdir(kRunDirectory)) {
    if (entry === '.' || entry === '..' || entry in files) continue;
    const path = `${kRunDirectory}/${entry}`;
    if (fs.isFile(fs.stat(path).mode)) left[entry] = fileBytes(fs, path);
  }
  return { status, stdout: stdout.result, stderr: stderr.result, files: left, trap };
}

async function runDeckTool(args, files) {
  const result = await run('aki-deck', { args, files });
  if (result.trap) throw new Error(`aki-deck stopped on an internal error: ${result.trap}`);
  return result;
}

// The code page the names were typed in, as aki-deck's and aki-profile's --encoding;
// '' for their default.
let namesEncoding = '';
const encodingArgs = () => (namesEncoding ? ['--encoding', namesEncoding] : []);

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

// Line n holding byte offset.
const lineOfOffset = (offset) => floorIndex(deck.lineStarts, offset) + 1;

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
// Cases are read one after another, each only from its own records, and a record is
// one line: a deck cut where a case begins, behind the stream-name record, reads as
// that part of the deck does. The check reads the deck in such pieces with aki-deck's
// brief check (warnings and outcome, no listing of the records). A piece that ends
// inside a case names the record that was due, and so the line where that case
// begins, where the next piece begins. Those lines (anchors) are all that is kept of
// the reading besides the warnings and the outcome; the records of the lines in view
// and of the cases in the table are listed again from the anchor before them.
//
// After an edit the anchors before it are kept and the reading starts again at the
// last of them. A piece past the edit is cut where an anchor of the previous check now
// lies: when a case begins there still, the rest of the previous check is taken over,
// moved by the lines and cases the edit added.

const kChunkLines = 4000;
const kRecordsAfter = 102; // lines read past the view, so that its last case is whole

// check: {version, anchors, warnings, outcome, done, linesChecked, readEnd, from}.
// anchors: [{line, case, stations}], case number `case` beginning at `line` with
// `stations` stations before it; readEnd, once done, the last line any piece read; from,
// the line this check began to read anew at (what is before it is the previous check's).
let check = null;

function emptyCheck(version) {
  return { version, anchors: [{ line: 2, case: 1, stations: 0 }], warnings: [], outcome: null, done: false,
           linesChecked: 0, readEnd: 0, from: 1 };
}

const yieldToMessages = () => new Promise((resolve) => setTimeout(resolve, 0));

async function checkBrief(bytes) {
  const checked = await runDeckTool(['check', '--brief', '--json', ...encodingArgs()], { 'AKI.DAT': bytes });
  return JSON.parse(utf8.decode(checked.stdout));
}

// A record, warning or outcome of a piece whose line 2 is deck line offset + 2, whose
// case 1 is case caseOffset + 1.
function mapped(item, offset, caseOffset) {
  const moved = { ...item };
  if (moved.line && moved.line >= 2) moved.line += offset;
  if (moved.case) moved.case += caseOffset;
  return moved;
}

// A warning moved by lines and cases; the one on the lines after the last case names
// that case in its message.
function movedWarning(warning, offset, caseOffset) {
  const moved = mapped(warning, offset, caseOffset);
  if (moved.kind === 'afterLastCase' && caseOffset) {
    moved.message = moved.message.replace(/case (\d+)/, (_, number) => `case ${Number(number) + caseOffset}`);
  }
  return moved;
}

// The anchor where the case of an end-of-file outcome begins, in the deck, of a piece
// read from anchor on.
function pieceAnchor(anchor, outcome) {
  const cut = caseStartOf(outcome);
  const cases = outcome.case - 1;
  return { line: cut + anchor.line - 2, case: anchor.case + cases, stations: anchor.stations + (cut - 2) - 3 * cases };
}

// The line of a piece where the case of an end-of-file outcome begins.
function caseStartOf(outcome) {
  const back = { firstParameters: 0, secondParameters: 1, stationCount: 2 };
  return outcome.line - (outcome.role === 'station' ? 2 + outcome.station : back[outcome.role] ?? 0);
}

// Cases the table can show: those read to their end, and the one a stop is in.
function totalCases(state) {
  const outcome = state.outcome;
  if (!outcome) return state.anchors.at(-1).case - 1;
  if (outcome.kind === 'normal') return outcome.cases;
  if (!outcome.case) return 0;
  return outcome.kind === 'endOfFile' && outcome.role === 'firstParameters' ? outcome.case - 1 : outcome.case;
}

function notifyCheck(state) {
  self.postMessage({
    type: 'checked',
    version: state.version,
    done: state.done,
    linesChecked: state.linesChecked,
    lines: lineCount(),
    warningCount: state.warnings.length,
    from: state.from,
    outcome: state.outcome,
    cases: totalCases(state),
    at: Date.now(), // when, for a measure of the check that the main thread's work does not delay
  });
}

// The largest index of sorted (by key) whose key is at most value, or -1.
function floorIndex(sorted, value, key = (item) => item) {
  let low = 0;
  let high = sorted.length - 1;
  let found = -1;
  while (low <= high) {
    const middle = (low + high) >> 1;
    if (key(sorted[middle]) <= value) {
      found = middle;
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  return found;
}

const anchorLine = (anchor) => anchor.line;
const anchorCase = (anchor) => anchor.case;

// Reads the deck on from the state's last anchor. old and edit (lastChanged, the last
// line the edit changed, and added, the lines it added) for taking over the rest of
// the previous check.
async function checkFrom(state, old, edit) {
  const version = state.version;
  // After an edit the first piece ends a little past it, so that the edited case's
  // marks come before the rest is read.
  const firstPiece = edit ? Math.max(0, edit.lastChanged - state.anchors.at(-1).line) + kRecordsAfter : kChunkLines;
  let lines = Math.min(kChunkLines, firstPiece);
  let align = Boolean(old && old.done && edit);
  while (true) {
    if (version !== deck.version) return;
    const anchor = state.anchors.at(-1);
    const start = anchor.line;
    let last = Math.min(lineCount(), start + lines - 1);
    let aligned = -1;
    if (align) {
      const past = Math.max(start, edit.lastChanged);
      const k = floorIndex(old.anchors, past - edit.added, anchorLine) + 1;
      if (k < old.anchors.length && old.anchors[k].line + edit.added - 1 <= last) {
        aligned = k;
        last = old.anchors[k].line + edit.added - 1;
      }
    }
    const atEnd = last === lineCount();
    const result = await checkBrief(subDeck(start, last));
    if (version !== deck.version) return;
    const offset = start - 2;
    const outcome = result.outcome;
    const cut = outcome.kind === 'endOfFile' && !atEnd ? caseStartOf(outcome) : null;
    if (cut !== null && (outcome.case ?? 0) <= 1) {
      // The piece ended inside its first case: read a longer one.
      if (aligned >= 0) align = false;
      else lines *= 2;
      continue;
    }
    const next = cut === null ? Infinity : cut + offset;
    for (const warning of result.warnings) {
      const moved = movedWarning(warning, offset, anchor.case - 1);
      if (moved.line < next && (start <= 2 || moved.line >= start)) state.warnings.push(moved);
    }
    if (cut === null) {
      const final = mapped(outcome, offset, anchor.case - 1);
      if (final.kind === 'normal') {
        final.cases = outcome.cases + anchor.case - 1;
        final.stations = outcome.stations + anchor.stations;
      }
      state.outcome = final;
      state.readEnd = last;
      state.linesChecked = lineCount();
      state.done = true;
      notifyCheck(state);
      return;
    }
    state.anchors.push(pieceAnchor(anchor, outcome));
    state.linesChecked = next - 1;
    lines = kChunkLines;
    align = Boolean(old && old.done && edit);
    if (aligned >= 0 && next === old.anchors[aligned].line + edit.added) {
      takeOver(state, old, aligned, edit.added);
      notifyCheck(state);
      return;
    }
    notifyCheck(state);
    await yieldToMessages();
  }
}

// The rest of the previous check from its anchor k on, which is the state's last
// anchor now, added lines later.
function takeOver(state, old, k, added) {
  const from = old.anchors[k];
  const here = state.anchors.at(-1);
  const caseShift = here.case - from.case;
  const stationShift = here.stations - from.stations;
  for (let j = k + 1; j < old.anchors.length; ++j) {
    const anchor = old.anchors[j];
    state.anchors.push({ line: anchor.line + added, case: anchor.case + caseShift, stations: anchor.stations + stationShift });
  }
  for (const warning of old.warnings) {
    if (warning.line >= from.line) state.warnings.push(movedWarning(warning, added, caseShift));
  }
  const outcome = { ...old.outcome };
  if (outcome.line >= from.line) outcome.line += added;
  if (outcome.case) outcome.case += caseShift;
  if (outcome.kind === 'normal') {
    outcome.cases += caseShift;
    outcome.stations += stationShift;
  }
  state.outcome = outcome;
  state.readEnd = old.readEnd + added;
  state.linesChecked = lineCount();
  state.done = true;
}

// The deck becomes bytes, checked from its start with nothing kept of an earlier check.
function checkAfresh(bytes) {
  deck.bytes = new Uint8Array(0);
  check = null;
  setDeck(bytes);
}

// A new text of the deck: the check starts again from the last anchor before the edit.
function setDeck(bytes) {
  const before = deck.bytes;
  const oldLines = deck.lineStarts;
  deck.bytes = bytes;
  deck.lineStarts = indexLines(bytes);
  deck.version += 1;
  const old = check;
  check = emptyCheck(deck.version);
  let edit = null;
  if (old) {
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
    edit = { lastChanged, added: deck.lineStarts.length - oldLines.length };
    const keep = floorIndex(old.anchors, firstChanged - 1, anchorLine);
    if (firstChanged > 1 && keep > 0) {
      check.anchors = old.anchors.slice(0, keep + 1);
      const start = check.anchors.at(-1).line;
      check.warnings = old.warnings.filter((warning) => warning.line < start);
      check.from = start;
    }
  }
  const state = check;
  checkFrom(state, old, edit).catch((error) => {
    state.error = String(error);
    self.postMessage({ type: 'checked', version: state.version, error: state.error });
  });
}

// The records of the deck from anchor on, to line to at most. The cases that begin in
// them become anchors of the check too (those before its last anchor, which the
// reading has passed), so that the next listing near them, and the reading after an
// edit near them, starts closer.
async function listedFrom(anchor, to) {
  const state = check;
  const checked = await runDeckTool(['check', '--json', ...encodingArgs()], { 'AKI.DAT': subDeck(anchor.line, to) });
  const result = JSON.parse(utf8.decode(checked.stdout));
  const records = result.records.map((record) => mapped(record, anchor.line - 2, anchor.case - 1));
  if (state === check) {
    const anchors = state.anchors;
    let stations = anchor.stations;
    for (const record of records) {
      if (record.role === 'station') ++stations;
      if (record.role !== 'firstParameters' || record.line >= anchors.at(-1).line) continue;
      addAnchor(anchors, { line: record.line, case: record.case, stations });
    }
  }
  return records;
}

// The records of lines first to last, listed from the anchor before them: null when
// the check has not got there yet.
async function recordsOf(first, last) {
  const state = check;
  let anchor = state.anchors[Math.max(0, floorIndex(state.anchors, first, anchorLine))];
  if (!state.done && anchor === state.anchors.at(-1) && first > anchor.line + kChunkLines) return null;
  const end = state.done ? state.readEnd : lineCount();
  if (first > end) return [];
  if (first - anchor.line > kRecordsAfter) anchor = await anchorNear(anchor, first);
  const records = await listedFrom(anchor, Math.min(end, last + kRecordsAfter));
  return records.filter((record) => record.line >= first && record.line <= last && record.line <= lineCount());
}

// The anchor of the case line first is in, from a brief read of the lines from anchor
// to the one before it: a listing from an anchor thousands of lines back took 100 ms or
// more. anchor itself when that read does not end inside a later case.
async function anchorNear(anchor, first) {
  const state = check;
  const { outcome } = await checkBrief(subDeck(anchor.line, first - 1));
  if (outcome.kind !== 'endOfFile' || (outcome.case ?? 0) <= 1) return anchor;
  const near = pieceAnchor(anchor, outcome);
  const anchors = state.anchors;
  if (state === check && near.line < anchors.at(-1).line) addAnchor(anchors, near);
  return near;
}

// anchor put in its place among anchors (by line), unless one is on its line already.
function addAnchor(anchors, anchor) {
  const k = floorIndex(anchors, anchor.line, anchorLine);
  if (anchors[k].line !== anchor.line) anchors.splice(k + 1, 0, anchor);
}

// The records of count cases from case caseNumber (from 1) on.
async function recordsOfCases(caseNumber, count) {
  const state = check;
  const anchors = state.anchors;
  const anchor = anchors[Math.max(0, floorIndex(anchors, caseNumber, anchorCase))];
  const after = floorIndex(anchors, caseNumber + count - 1, anchorCase) + 1;
  const to = after < anchors.length ? anchors[after].line - 1 : state.readEnd;
  const records = await listedFrom(anchor, to);
  return records.filter((record) => record.case >= caseNumber && record.case < caseNumber + count);
}

// ---- The report of the last run ----
//
// Kept here, indexed by line; the page asks for the lines of the part it shows and
// gets the whole as a Blob to download, so that the report is never copied to it.

let report = null; // {bytes, lineStarts, caseOffsets}, the last two once indexed

function indexReport(bytes) {
  const lineStarts = indexLines(bytes);
  // Each case's heading begins with the line "1" (a new page).
  const caseOffsets = [];
  for (const k of lineStarts) {
    if (bytes[k] === 0x31 && bytes[k + 1] === 0x0d && bytes[k + 2] === kNewline) caseOffsets.push(k);
  }
  return { bytes, lineStarts, caseOffsets };
}

function indexedReport() {
  if (!report.lineStarts) report = indexReport(report.bytes);
  return report;
}

// What the page shows of a report: its size, lines and cases, and the file to download.
function reportSummary() {
  if (!report) return null;
  const { bytes, lineStarts, caseOffsets } = indexedReport();
  return { length: bytes.length, lines: lineStarts.length, cases: caseOffsets.length,
           blob: new Blob([bytes], { type: 'application/octet-stream' }) };
}

// The report's first count lines as text, without its index: what a run shows first.
function firstLines(bytes, count) {
  let end = 0;
  let lines = 0;
  while (lines < count && end < bytes.length) {
    const k = bytes.indexOf(kNewline, end);
    end = k === -1 ? bytes.length : k + 1;
    ++lines;
  }
  return { text: outputText(bytes.subarray(0, end)), lines, whole: end === bytes.length };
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
    checkAfresh(bytes);
    return { ...shown, version: deck.version };
  },

  // The editor's text: the deck becomes its bytes.
  text({ text, lineEnds, keepBytes }) {
    if (keepBytes) {
      setDeck(keepBytes);
      return { length: keepBytes.length, replaced: 0, version: deck.version };
    }
    const { bytes, replaced } = textToBytes(text, lineEnds);
    setDeck(bytes);
    return { length: bytes.length, replaced, version: deck.version };
  },

  bytes() {
    return deck.bytes.slice();
  },

  // Another code page for the names: the deck is checked again from its start.
  encoding({ name }) {
    namesEncoding = name;
    checkAfresh(deck.bytes);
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
    const total = totalCases(check);
    if (!check.done || !total || caseNumber > total) return { total, records: [] };
    return { total, records: await recordsOfCases(caseNumber, count) };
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
    // A name is written in the code page the deck's names are read in.
    const made = await runDeckTool(['from-json', ...encodingArgs(), 'deck.json'],
                                   { 'deck.json': utf8.encode(JSON.stringify(values)) });
    // The message names the field without the place it has in the one-case deck made here.
    if (made.status !== 0) {
      return { error: utf8.decode(made.stderr).trim().replace(/^aki-deck: deck\.json: (line \d+, column \d+: )?(case 1, )?(station 1, )?/, '') };
    }
    const line = ['streamName', 'firstParameters', 'secondParameters', 'stationCount', 'station'].indexOf(field.role);
    // One character a byte, as the editor holds the deck: a name's columns are its bytes.
    const text = outputText(made.stdout).split('\n')[line];
    return { text: text.padEnd(field.last).slice(field.first - 1, field.last) };
  },

  // Any program on any files (the CSV's stations).
  tool({ name, args, files }) {
    return run(name, { args, files });
  },

  // A run of aki on the deck: its status and output, and of its report the first
  // pageLines lines; the rest of the report waits in the worker (reportIndex).
  async run({ pageLines }) {
    const times = [];
    const result = await run('aki', { files: { 'AKI.DAT': deck.bytes }, times });
    const bytes = result.files['AKI.OUT'] || null;
    report = bytes ? { bytes, lineStarts: null, caseOffsets: null } : null;
    const shown = bytes ? { length: bytes.length, firstPage: firstLines(bytes, pageLines) } : null;
    times.push(['collected', now()]);
    return { ...result, files: {}, report: shown, times };
  },

  // The last run's report indexed by line and case, and the file to download.
  reportIndex() {
    return reportSummary();
  },

  // A report opened to be drawn.
  openReport({ bytes }) {
    report = indexReport(bytes);
    return reportSummary();
  },

  // Lines first to last (from 1) of the report as text, CR LF as a line end.
  reportLines({ first, last }) {
    const starts = indexedReport().lineStarts;
    const end = last < starts.length ? starts[last] : report.bytes.length;
    return outputText(report.bytes.subarray(starts[first - 1], end));
  },

  // Profiles of count cases from caseNumber on (all when the report has no case
  // heading aki-profile would find): {svg: {name: Blob}, csv: {...}, message}. The Blobs
  // are made here, off the main thread.
  async profiles({ caseNumber, count }) {
    const offsets = indexedReport().caseOffsets;
    let bytes = report.bytes;
    let shift = 0;
    if (offsets.length) {
      const from = offsets[caseNumber - 1];
      const to = caseNumber - 1 + count < offsets.length ? offsets[caseNumber - 1 + count] : report.bytes.length;
      bytes = report.bytes.subarray(caseNumber === 1 ? 0 : from, to);
      shift = caseNumber - 1;
    }
    const files = { 'AKI.OUT': bytes };
    const times = [];
    const pictures = await run('aki-profile', { args: encodingArgs(), files, times });
    const tables = await run('aki-profile', { args: ['--csv', ...encodingArgs()], files, times });
    times.push(['done', now()]);
    const renamed = (all, suffix, type) => {
      const out = {};
      for (const [name, content] of Object.entries(all)) {
        const match = /^(.*)-(\d+)\.(svg|csv)$/.exec(name);
        if (match && match[3] === suffix) out[`${match[1]}-${Number(match[2]) + shift}.${suffix}`] = new Blob([content], { type });
      }
      return out;
    };
    const message = pictures.trap ? `aki-profile stopped on an internal error: ${pictures.trap}` : utf8.decode(pictures.stderr);
    return { svg: renamed(pictures.files, 'svg', 'image/svg+xml'), csv: renamed(tables.files, 'csv', 'text/csv'), message,
             status: pictures.status, times };
  },
};

self.onmessage = async ({ data }) => {
  const { id, type, ...request } = data;
  try {
    const result = await handlers[type](request);
    const transfer = [];
    if (result instanceof Uint8Array) transfer.push(result.buffer);
    if (result?.lineStarts instanceof Float64Array) transfer.push(result.lineStarts.buffer);
    self.postMessage({ id, result }, transfer);
  } catch (error) {
    self.postMessage({ id, error: String(error && error.message ? error.message : error) });
  }
};
