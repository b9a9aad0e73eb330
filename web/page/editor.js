// The deck editor: a textarea over a layer that shades each field by its role, a
// column ruler that scrolls with it, line numbers with the marks of the deck check,
// and what the caret's field is. Everything from the deck goes in as text nodes.

const kRulerColumns = 200;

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

export class DeckEditor {
  constructor({ textarea, shading, gutter, ruler, caret, fieldInfo }) {
    this.textarea = textarea;
    this.shading = shading;
    this.gutter = gutter;
    this.ruler = ruler;
    this.caret = caret;
    this.fieldInfo = fieldInfo;
    this.fields = []; // the deck's fields as aki-deck names them (aki-deck fields)
    this.check = null; // the deck check's JSON, for the text it was made from
    this.checkedText = null;
    this.ruler.textContent = rulerText(kRulerColumns);
    textarea.addEventListener('scroll', () => this.syncScroll());
    for (const event of ['keyup', 'click', 'select', 'focus', 'input']) {
      textarea.addEventListener(event, () => this.showCaret());
    }
    document.addEventListener('selectionchange', () => {
      if (document.activeElement === textarea) this.showCaret();
    });
    this.render();
  }

  get text() {
    return this.textarea.value;
  }

  set text(value) {
    this.textarea.value = value;
    this.textarea.setSelectionRange(0, 0);
    this.render();
  }

  // The check for the current text, or none.
  setCheck(check, forText) {
    this.check = check;
    this.checkedText = forText;
    this.render();
  }

  currentCheck() {
    return this.check && this.checkedText === this.textarea.value ? this.check : null;
  }

  syncScroll() {
    this.shading.scrollTop = this.textarea.scrollTop;
    this.shading.scrollLeft = this.textarea.scrollLeft;
    this.gutter.scrollTop = this.textarea.scrollTop;
    this.ruler.scrollLeft = this.textarea.scrollLeft;
  }

  // Line and column (from 1) of the caret.
  caretPosition() {
    const before = this.textarea.value.slice(0, this.textarea.selectionStart);
    const lineStart = before.lastIndexOf('\n') + 1;
    return { line: before.split('\n').length, column: before.length - lineStart + 1 };
  }

  render() {
    const lines = this.textarea.value.split('\n');
    const check = this.currentCheck();
    const records = new Map();
    const marks = new Map(); // line -> [{first, last, className}]
    const lineMarks = new Map(); // line -> gutter mark
    if (check) {
      for (const record of check.records || []) records.set(record.line, record);
      for (const warning of check.warnings || []) {
        if (!marks.has(warning.line)) marks.set(warning.line, []);
        marks.get(warning.line).push({ first: warning.first, last: warning.last, className: 'warning-mark' });
        lineMarks.set(warning.line, '!');
      }
      const outcome = check.outcome;
      if (outcome && outcome.kind !== 'normal' && outcome.line) {
        if (!marks.has(outcome.line)) marks.set(outcome.line, []);
        if (outcome.first) {
          marks.get(outcome.line).push({ first: outcome.first, last: outcome.last || outcome.first, className: 'stop-mark' });
        }
        lineMarks.set(outcome.line, '■');
      }
    }

    const shading = document.createDocumentFragment();
    lines.forEach((line, index) => {
      const number = index + 1;
      const record = records.get(number);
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
      for (let k = 0; k + 1 < sorted.length; ++k) {
        const from = sorted[k];
        const to = sorted[k + 1];
        if (from === to) continue;
        const classes = ranges
          .filter((range) => range.first - 1 <= from && to <= range.last)
          .map((range) => range.className);
        shading.append(classes.length ? element('span', classes.join(' '), line.slice(from, to)) : line.slice(from, to));
      }
      // A mark past the end of the line (a field the line is too short for) still shows.
      for (const mark of marks.get(number) || []) {
        if (mark.first > line.length) shading.append(element('span', `${mark.className} beyond`, ' '));
      }
      if (number < lines.length) shading.append('\n');
    });
    this.shading.replaceChildren(shading);
    // A trailing line end must keep its empty last line visible in the layer too.
    this.shading.append('\n');

    const width = String(lines.length).length;
    const gutterLines = lines.map((_, index) => {
      const number = index + 1;
      return `${String(number).padStart(width)}${lineMarks.get(number) || ' '}`;
    });
    this.gutter.textContent = `${gutterLines.join('\n')}\n`;
    this.syncScroll();
    this.showCaret();
  }

  showCaret() {
    const { line, column } = this.caretPosition();
    this.caret.textContent = `Line ${line}, column ${column}`;
    const check = this.currentCheck();
    this.fieldInfo.replaceChildren();
    if (!check) return;
    const record = (check.records || []).find((candidate) => candidate.line === line);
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
    for (const warning of (check.warnings || []).filter((candidate) => candidate.line === line)) {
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
