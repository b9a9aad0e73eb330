// The deck editor: a textarea over a layer that shades each field by its role, a
// column ruler that scrolls with it, line numbers with the marks of the deck check,
// and what the caret's field is. The layer and the line numbers hold only the lines
// in view, whatever the deck's size; the records of those lines come from the worker.
// Everything from the deck goes in as text nodes.

const kRulerColumns = 200;
const kLineHeight = 20; // px, as the style sheet sets it
const kPadding = 4; // px above the first line
const kMargin = 20; // lines drawn above and below the view

function rulerText(columns) {
  let tens = '';
  let units = '';
  for (let column = 1; column <= columns; ++column) {
    tens += column % 10 === 0 ? String((column / 10) % 10) : ' ';
    units += String(column % 10);
  }
  return `${tens}\n${units}`;
}

function element(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

// Where each line of text starts.
function lineStartsOf(text) {
  const starts = [0];
  for (let k = text.indexOf('\n'); k !== -1; k = text.indexOf('\n', k + 1)) starts.push(k + 1);
  return starts;
}

function lineOfOffset(starts, offset) {
  let low = 0;
  let high = starts.length - 1;
  while (low < high) {
    const middle = (low + high + 1) >> 1;
    if (starts[middle] <= offset) low = middle;
    else high = middle - 1;
  }
  return low + 1;
}

export class DeckEditor {
  // onWindow(first, last): asks for the records and warnings of those lines, which
  // come back through setWindow.
  constructor({ textarea, shading, gutter, ruler, caret, fieldInfo, onWindow }) {
    this.textarea = textarea;
    this.shading = shading;
    this.gutter = gutter;
    this.ruler = ruler;
    this.caret = caret;
    this.fieldInfo = fieldInfo;
    this.onWindow = onWindow;
    this.fields = []; // the deck's fields as aki-deck names them (aki-deck fields)
    this.outcome = null; // the check's outcome for the current text
    this.records = new Map(); // line -> record, for lines near the view
    this.warnings = new Map(); // line -> [warning]
    this.textVersion = 0; // counts changes of the text
    this.windowVersion = -1; // the text version the records are for
    this.lineStarts = [0];
    this.cachedText = '';
    this.ruler.textContent = rulerText(kRulerColumns);
    this.shadingLines = element('div', 'layer-lines');
    this.gutterLines = element('div', 'layer-lines');
    shading.replaceChildren(this.shadingLines);
    gutter.replaceChildren(this.gutterLines);
    textarea.addEventListener('scroll', () => this.scheduleRender(true));
    textarea.addEventListener('input', () => this.changed());
    for (const event of ['keyup', 'click', 'select', 'focus']) {
      textarea.addEventListener(event, () => this.showCaret());
    }
    document.addEventListener('selectionchange', () => {
      if (document.activeElement === textarea) this.showCaret();
    });
    this.changed();
  }

  get text() {
    return this.textarea.value;
  }

  set text(value) {
    this.textarea.value = value;
    this.textarea.setSelectionRange(0, 0);
    this.textarea.scrollTop = 0;
    this.changed();
  }

  get lineCount() {
    return this.lineStarts.length;
  }

  // The text changed: the line index follows at once, the marks when the check does.
  changed() {
    this.cachedText = this.textarea.value;
    this.lineStarts = lineStartsOf(this.cachedText);
    this.textVersion += 1;
    this.scheduleRender(true);
  }

  // The records and warnings of lines near the view, for the text of textVersion.
  setWindow(textVersion, records, warnings) {
    if (textVersion !== this.textVersion) return;
    this.windowVersion = textVersion;
    this.records = new Map((records || []).map((record) => [record.line, record]));
    this.warnings = new Map();
    for (const warning of warnings || []) {
      if (!this.warnings.has(warning.line)) this.warnings.set(warning.line, []);
      this.warnings.get(warning.line).push(warning);
    }
    this.render();
  }

  setOutcome(outcome) {
    this.outcome = outcome;
    this.render();
  }

  // Lines first to last (from 1) in view, with the margin.
  visibleLines() {
    const top = Math.max(0, this.textarea.scrollTop - kPadding);
    const first = Math.max(1, Math.floor(top / kLineHeight) + 1 - kMargin);
    const shown = Math.ceil((this.textarea.clientHeight || 400) / kLineHeight);
    const last = Math.min(this.lineCount, first + shown + 2 * kMargin);
    return { first, last };
  }

  scheduleRender(askWindow) {
    this.askWindow ||= askWindow;
    if (this.renderPending) return;
    this.renderPending = true;
    requestAnimationFrame(() => {
      this.renderPending = false;
      this.render();
      if (this.askWindow) {
        this.askWindow = false;
        const { first, last } = this.visibleLines();
        this.onWindow?.(first, last, this.textVersion);
      }
    });
  }

  // Asks again for the records in view (the check has moved on).
  refreshWindow() {
    this.scheduleRender(true);
  }

  lineText(number) {
    const start = this.lineStarts[number - 1];
    const end = number < this.lineCount ? this.lineStarts[number] - 1 : this.cachedText.length;
    return this.cachedText.slice(start, end);
  }

  render() {
    const { first, last } = this.visibleLines();
    const current = this.windowVersion === this.textVersion;
    const marks = new Map(); // line -> [{first, last, className}]
    const lineMarks = new Map(); // line -> gutter mark
    if (current) {
      for (const [line, list] of this.warnings) {
        marks.set(line, list.map((warning) => ({ first: warning.first, last: warning.last, className: 'warning-mark' })));
        lineMarks.set(line, '!');
      }
    }
    const outcome = this.outcome;
    if (outcome && outcome.kind !== 'normal' && outcome.line) {
      if (!marks.has(outcome.line)) marks.set(outcome.line, []);
      if (outcome.first && outcome.last >= outcome.first) {
        marks.get(outcome.line).push({ first: outcome.first, last: outcome.last, className: 'stop-mark' });
      }
      lineMarks.set(outcome.line, '■');
    }

    const shading = document.createDocumentFragment();
    for (let number = first; number <= last; ++number) {
      const line = this.lineText(number);
      const record = current ? this.records.get(number) : null;
      const roleClass = record ? `role-${record.role}` : '';
      // Cut the line at every field edge and mark edge, then give each piece its classes.
      const cuts = new Set([0, line.length]);
      const ranges = [];
      for (const field of record ? record.fields || [] : []) {
        ranges.push({ first: field.first, last: field.last, className: `field ${roleClass}` });
      }
      for (const mark of marks.get(number) || []) ranges.push(mark);
      for (const range of ranges) {
        cuts.add(Math.min(range.first - 1, line.length));
        cuts.add(Math.min(range.last, line.length));
      }
      const sorted = [...cuts].sort((a, b) => a - b);
      let plain = '';
      for (let k = 0; k + 1 < sorted.length; ++k) {
        const from = sorted[k];
        const to = sorted[k + 1];
        if (from === to) continue;
        const classes = ranges
          .filter((range) => range.first - 1 <= from && to <= range.last)
          .map((range) => range.className);
        if (classes.length) {
          if (plain) shading.append(plain);
          plain = '';
          shading.append(element('span', classes.join(' '), line.slice(from, to)));
        } else {
          plain += line.slice(from, to);
        }
      }
      // A mark past the end of the line (a field the line is too short for) still shows.
      for (const mark of marks.get(number) || []) {
        if (mark.first > line.length) {
          if (plain) shading.append(plain);
          plain = '';
          shading.append(element('span', `${mark.className} beyond`, ' '));
        }
      }
      shading.append(`${plain}\n`);
    }
    const offset = (first - 1) * kLineHeight - this.textarea.scrollTop;
    this.shadingLines.replaceChildren(shading);
    this.shadingLines.style.transform = `translate(${-this.textarea.scrollLeft}px, ${offset}px)`;

    const width = String(this.lineCount).length;
    let gutterText = '';
    for (let number = first; number <= last; ++number) {
      gutterText += `${String(number).padStart(width)}${lineMarks.get(number) || ' '}\n`;
    }
    this.gutterLines.textContent = gutterText;
    this.gutterLines.style.transform = `translateY(${offset}px)`;
    this.gutter.style.width = `${width + 2}ch`;
    this.ruler.scrollLeft = this.textarea.scrollLeft;
    this.showCaret();
  }

  // Line and column (from 1) of the caret.
  caretPosition() {
    const offset = this.textarea.selectionStart;
    const line = lineOfOffset(this.lineStarts, offset);
    return { line, column: offset - this.lineStarts[line - 1] + 1 };
  }

  // The offset in the text of line and column (from 1).
  offsetOf(line, column) {
    return this.lineStarts[line - 1] + column - 1;
  }

  // Replaces characters from to to of the text as typing would, so that the browser's
  // undo and redo take it back and forth with the typed edits.
  replaceRange(from, to, text) {
    const { textarea } = this;
    const scrollTop = textarea.scrollTop;
    textarea.focus();
    textarea.setSelectionRange(from, to);
    const done = document.execCommand('insertText', false, text);
    if (!done) {
      textarea.setRangeText(text, from, to, 'end');
      textarea.dispatchEvent(new Event('input', { bubbles: true }));
    }
    textarea.scrollTop = scrollTop;
  }

  showCaret() {
    const { line, column } = this.caretPosition();
    const text = `Line ${line}, column ${column}`;
    if (this.caret.textContent !== text) this.caret.textContent = text;
    const key = `${line}:${column}:${this.textVersion}:${this.windowVersion}`;
    if (key === this.caretKey) return;
    this.caretKey = key;
    this.fieldInfo.replaceChildren();
    if (this.windowVersion !== this.textVersion) return;
    const record = this.records.get(line);
    const notes = [];
    if (!record) {
      notes.push('The program does not read this line.');
    } else {
      const field = (record.fields || []).find((candidate) => candidate.first <= column && column <= candidate.last);
      const where = [`${roleName(record.role)}`];
      if (record.case) where.push(`case ${record.case}`);
      if (record.station) where.push(`station ${record.station}`);
      this.fieldInfo.append(element('p', 'field-where', where.join(', ')));
      if (field) {
        const table = element('dl', 'field-table');
        const known = this.fields.find((candidate) => candidate.name === field.name);
        const rows = [
          ['Field', known ? known.label : field.name],
          ['Columns', field.first === field.last ? `${field.first}` : `${field.first}-${field.last}`],
          ['Edit', field.edit],
          ['Text', `“${field.text}”`],
          ['Read as', field.value === undefined || field.value === null ? '(not read)' : String(field.value)],
        ];
        for (const [term, value] of rows) table.append(element('dt', '', term), element('dd', '', value));
        // The label first; the name of the program's variable as a detail.
        table.children[1].title = field.name;
        this.fieldInfo.append(table);
      } else {
        notes.push('No field of this record is in this column: the program never reads it.');
      }
    }
    for (const warning of this.warnings.get(line) || []) {
      notes.push(`Warning (columns ${warning.first}-${warning.last}): ${warning.message}`);
    }
    for (const note of notes) this.fieldInfo.append(element('p', 'field-note', note));
  }
}

const kRoleNames = {
  streamName: 'Stream name',
  firstParameters: 'First parameters',
  secondParameters: 'Second parameters',
  stationCount: 'Station count',
  station: 'Station',
};

export function roleName(role) {
  return kRoleNames[role] || role;
}

// "the station count record of case 2", for an outcome at a record that was due.
export function recordDescription(role, caseNumber, station) {
  const names = {
    streamName: 'the stream-name record',
    firstParameters: 'the first parameter record',
    secondParameters: 'the second parameter record',
    stationCount: 'the station-count record',
    station: `the record of station ${station || ''}`.trim(),
  };
  const name = names[role] || `the ${role} record`;
  return caseNumber && role !== 'streamName' ? `${name} of case ${caseNumber}` : name;
}
