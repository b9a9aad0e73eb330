// The deck editor. The text is held here, one string and the offsets where its lines
// start, and only the lines in view (with a margin) are drawn, each field shaded by its
// role, over a scroller whose height stands for every line: a deck of a million lines
// costs the browser no more layout than one of a hundred. Beside it a column ruler that
// scrolls with it, line numbers with the marks of the deck check, and what the caret's
// field is. Keys, typing and the clipboard arrive through a small textarea (#deck) that
// holds the keyboard focus and none of the deck; the caret, the selection and the
// history of edits (typing and the table's edits alike) are the editor's own. #deck
// answers value, selectionStart/End, setSelectionRange, select() and the scroll
// properties for the whole deck, as the textarea this replaces did.
// Everything from the deck goes in as text nodes.
//
// Browsers cap the height of an element (Firefox at about 17.9 million px, Chromium and
// Safari at about 33.5 million): a deck taller than kMaxScrollHeight gets a scroller of
// that height, and its scroll position stands for the same fraction of the deck's full
// height ("the view's top", in px of the full height, which every line position here is
// measured in). Where the editor itself scrolls (keys, the caret, a jump to a line) it
// keeps the exact top it chose, so that a line lands where it was put although a pixel
// of the scroller then covers several of the deck.

const kRulerColumns = 200;
const kLineHeight = 20; // px, as the style sheet sets it
const kPadding = 4; // px above the first line
const kPaddingLeft = 8; // px left of the first column
const kMargin = 20; // lines drawn above and below the view
const kHistory = 1000; // edits that undo reaches back
// The tallest scroller: half of Firefox's cap, so that it holds there and in Chromium and
// Safari at a page zoom up to 400 % (where their cap, in CSS px, is a quarter).
const kMaxScrollHeight = 8000000; // px
// What #deck holds: two marks, the caret between them, or the first selected while the
// deck has a selection (so that the browser offers copy and cut). Both selected is a
// select() of #deck from outside (as a test driver's fill does): the whole deck.
const kMark = '\u200b';
const kMarks = kMark + kMark;

const nativeValue = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value');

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
  let count = 1;
  for (let k = text.indexOf('\n'); k !== -1; k = text.indexOf('\n', k + 1)) ++count;
  const starts = new Float64Array(count);
  let line = 1;
  for (let k = text.indexOf('\n'); k !== -1; k = text.indexOf('\n', k + 1)) starts[line++] = k + 1;
  return starts;
}

// The index (from 0) of the line holding offset.
function lineIndexOf(starts, offset) {
  let low = 0;
  let high = starts.length - 1;
  while (low < high) {
    const middle = (low + high + 1) >> 1;
    if (starts[middle] <= offset) low = middle;
    else high = middle - 1;
  }
  return low;
}

const gutterWidth = (lines) => `${String(lines).length + 2}ch`;
const isWordCharacter = (character) => /[\p{L}\p{N}_.+-]/u.test(character);

export class DeckEditor {
  // onWindow(first, last, version): asks for the records and warnings of those lines,
  // which come back through setWindow; onChange(): the text was edited.
  // lineJump: an optional number input that moves the caret to the line typed in it.
  constructor({ input, view, size, layer, shading, gutter, ruler, caret, fieldInfo, lineJump, onWindow, onChange }) {
    this.input = input;
    this.view = view;
    this.size = size;
    this.layer = layer;
    this.shading = shading;
    this.gutter = gutter;
    this.ruler = ruler;
    this.caret = caret;
    this.fieldInfo = fieldInfo;
    this.onWindow = onWindow;
    this.onChange = onChange;
    this.fields = []; // the deck's fields as aki-deck names them (aki-deck fields)
    this.outcome = null; // the check's outcome for the current text
    this.records = new Map(); // line -> record, for lines near the view
    this.warnings = new Map(); // line -> [warning]
    this.textVersion = 0; // counts changes of the text
    this.windowVersion = -1; // the text version the records are for
    this.value = '';
    this.lineStarts = new Float64Array(1);
    this.columns = 0; // the longest line drawn so far: the scroller's width
    this.height = { full: 0, scroller: 0 }; // px: all lines, and the scroller standing for them
    this.placed = null; // {top, scrollTop}: the view's top the editor last scrolled to
    this.anchor = 0; // the selection, anchor to head (the caret), as offsets in the text
    this.head = 0;
    this.goal = null; // the column up and down keep to
    this.undoList = [];
    this.redoList = [];
    this.ruler.textContent = rulerText(kRulerColumns);
    this.gutterLines = element('div', 'layer-lines');
    gutter.replaceChildren(this.gutterLines);
    this.selectionLayer = element('div', 'selection-layer');
    this.caretMark = element('div', 'caret-mark');
    layer.append(this.selectionLayer, this.caretMark);
    // Lines drawn below the end of a capped scroller are cut off rather than let grow it.
    layer.style.overflowY = 'clip';
    // The editor places the view itself; the browser is not to move it for the layer's sake.
    view.style.overflowAnchor = 'none';
    this.charWidth = this.measureCharacter();
    this.exposeOnInput();
    this.resetInput();

    view.addEventListener('scroll', () => this.scheduleRender(true));
    // A capped scroller scrolled by the wheel natively would move several lines a pixel.
    view.addEventListener('wheel', (event) => this.wheel(event), { passive: false });
    input.addEventListener('keydown', (event) => this.keyDown(event));
    input.addEventListener('compositionstart', () => { this.composing = true; });
    input.addEventListener('compositionend', () => {
      this.composing = false;
      this.takeInput('type');
    });
    input.addEventListener('beforeinput', () => this.adoptSelectAll());
    input.addEventListener('input', (event) => {
      if (!this.composing) this.takeInput(event.inputType === 'insertFromPaste' ? 'paste' : 'type', event.inputType);
    });
    input.addEventListener('copy', (event) => this.copy(event, false));
    input.addEventListener('cut', (event) => this.copy(event, true));
    input.addEventListener('focus', () => this.showCaret());
    view.addEventListener('mousedown', (event) => this.mouseDown(event));
    if (lineJump) {
      lineJump.addEventListener('change', () => {
        if (lineJump.value === '') return;
        this.goToLine(Number(lineJump.value));
        this.input.focus({ preventScroll: true });
      });
      this.lineJump = lineJump;
    }
    this.changed();
  }

  // #deck stands for the whole deck to whoever reads it as the textarea it was.
  exposeOnInput() {
    const editor = this;
    const view = this.view;
    Object.defineProperties(this.input, {
      value: { configurable: true, get: () => editor.value, set: (text) => { editor.text = text; editor.onChange?.(); } },
      selectionStart: { configurable: true, get: () => Math.min(editor.anchor, editor.head) },
      selectionEnd: { configurable: true, get: () => Math.max(editor.anchor, editor.head) },
      setSelectionRange: { configurable: true, value: (from, to) => editor.select(from, to ?? from) },
      select: { configurable: true, value: () => editor.select(0, editor.value.length) },
      scrollTop: { configurable: true, get: () => view.scrollTop, set: (top) => { view.scrollTop = top; } },
      scrollLeft: { configurable: true, get: () => view.scrollLeft, set: (left) => { view.scrollLeft = left; } },
      scrollHeight: { configurable: true, get: () => view.scrollHeight },
      clientHeight: { configurable: true, get: () => view.clientHeight },
    });
  }

  // The width of one column, as the font draws it.
  measureCharacter() {
    const probe = element('span', '', '0'.repeat(100));
    probe.style.visibility = 'hidden';
    this.shading.append(probe);
    const width = probe.getBoundingClientRect().width / 100;
    probe.remove();
    return width || 8.4;
  }

  get text() {
    return this.value;
  }

  // A new deck: no history, the caret at its start.
  set text(value) {
    this.load(value);
  }

  // The same, with where the lines start and the longest line's length when the caller
  // has them (the worker finds them as it makes the text): two passes over a text of
  // 20 MB less on the main thread.
  load(value, lineStarts = lineStartsOf(value), columns = null) {
    this.value = value;
    this.lineStarts = lineStarts;
    this.columns = columns ?? 0;
    if (columns === null) this.widen(0, this.lineCount - 1);
    this.undoList = [];
    this.redoList = [];
    this.anchor = this.head = 0;
    this.goal = null;
    this.resetInput();
    this.placed = null;
    this.view.scrollTop = 0;
    this.view.scrollLeft = 0;
    this.changed();
  }

  get lineCount() {
    return this.lineStarts.length;
  }

  lineStart(index) {
    return this.lineStarts[index];
  }

  lineEnd(index) {
    return index + 1 < this.lineCount ? this.lineStarts[index + 1] - 1 : this.value.length;
  }

  // The scroller as wide as the longest of lines first to last (indexes), as high as all.
  widen(first, last) {
    let columns = this.columns;
    for (let k = first; k <= last; ++k) columns = Math.max(columns, this.lineEnd(k) - this.lineStart(k));
    this.columns = columns;
  }

  changed() {
    const top = this.viewTop();
    this.textVersion += 1;
    const full = 2 * kPadding + this.lineCount * kLineHeight;
    this.height = { full, scroller: Math.min(full, kMaxScrollHeight) };
    this.size.style.height = `${this.height.scroller}px`;
    this.size.style.width = `${2 * kPaddingLeft + (this.columns + 1) * this.charWidth}px`;
    const gutter = gutterWidth(this.lineCount);
    if (this.gutter.style.width !== gutter) this.gutter.style.width = gutter;
    if (this.lineJump) this.lineJump.max = String(this.lineCount);
    // The same lines stay in view when the scroller's scale changes with the line count.
    this.scrollToTop(top);
    this.scheduleRender(true);
  }

  // ---- The view's place over a scroller that may be capped ----

  // Whether the scroller is shorter than the deck's full height.
  get scaled() {
    return this.height.full > this.height.scroller;
  }

  viewHeight() {
    return this.view.clientHeight || 400;
  }

  // The view's top in px of the deck's full height.
  viewTop() {
    const scrollTop = this.view.scrollTop;
    if (!this.scaled) return scrollTop;
    if (this.placed && this.placed.scrollTop === scrollTop) return this.placed.top;
    const range = this.height.scroller - this.viewHeight();
    return range > 0 ? (scrollTop / range) * (this.height.full - this.viewHeight()) : 0;
  }

  // Scrolls the view so that its top is top (px of the full height), kept exactly.
  scrollToTop(top) {
    const view = this.view;
    const highest = Math.max(0, this.height.full - this.viewHeight());
    const clamped = Math.max(0, Math.min(highest, top));
    if (!this.scaled) {
      view.scrollTop = clamped;
      this.placed = null;
      return;
    }
    const range = this.height.scroller - this.viewHeight();
    view.scrollTop = highest > 0 ? (clamped / highest) * range : 0;
    this.placed = { top: clamped, scrollTop: view.scrollTop };
  }

  wheel(event) {
    if (!this.scaled || event.ctrlKey || event.deltaY === 0) return;
    event.preventDefault();
    const unit = event.deltaMode === 1 ? kLineHeight : event.deltaMode === 2 ? this.viewHeight() : 1;
    this.scrollToTop(this.viewTop() + event.deltaY * unit);
    if (event.deltaX) this.view.scrollLeft += event.deltaX * unit;
  }

  // The caret at the start of line (from 1), that line in the middle of the view.
  goToLine(line) {
    const index = Math.max(0, Math.min(this.lineCount - 1, Math.floor(Number(line) || 1) - 1));
    this.anchor = this.head = this.lineStart(index);
    this.goal = null;
    this.resetInput();
    this.scrollToTop(kPadding + index * kLineHeight - (this.viewHeight() - kLineHeight) / 2);
    this.scrollToCaret();
    this.scheduleRender(true);
    this.showCaret();
  }

  // ---- Edits ----

  // Replaces characters from to to with text: the line offsets follow.
  splice(from, to, text) {
    const starts = this.lineStarts;
    const first = lineIndexOf(starts, from);
    const last = lineIndexOf(starts, to);
    const delta = text.length - (to - from);
    const added = [];
    for (let k = text.indexOf('\n'); k !== -1; k = text.indexOf('\n', k + 1)) added.push(from + k + 1);
    this.value = this.value.slice(0, from) + text + this.value.slice(to);
    if (added.length === 0 && first === last) {
      for (let k = first + 1; k < starts.length; ++k) starts[k] += delta;
    } else {
      const next = new Float64Array(starts.length - (last - first) + added.length);
      next.set(starts.subarray(0, first + 1));
      next.set(added, first + 1);
      let at = first + 1 + added.length;
      for (let k = last + 1; k < starts.length; ++k) next[at++] = starts[k] + delta;
      this.lineStarts = next;
    }
    this.widen(first, first + added.length);
  }

  // One edit of the history: from to to replaced by text, the selection then at the
  // end of text. kind 'type' joins the typing just before it into one step.
  edit(from, to, text, kind = 'edit') {
    if (from === to && text === '') return;
    const removed = this.value.slice(from, to);
    const before = { anchor: this.anchor, head: this.head };
    this.splice(from, to, text);
    this.anchor = this.head = from + text.length;
    this.goal = null;
    const last = this.undoList.at(-1);
    if (kind === 'type' && last && last.kind === 'type' && removed === '' && !text.includes('\n') &&
        last.from + last.inserted.length === from) {
      last.inserted += text;
      last.after = { anchor: this.head, head: this.head };
    } else {
      this.undoList.push({ kind, from, removed, inserted: text, before, after: { anchor: this.head, head: this.head } });
      if (this.undoList.length > kHistory) this.undoList.shift();
    }
    this.redoList = [];
    this.afterEdit();
  }

  afterEdit() {
    this.changed();
    this.resetInput();
    this.showCaret();
    this.scrollToCaret();
    this.onChange?.();
  }

  undo() {
    const step = this.undoList.pop();
    if (!step) return;
    this.splice(step.from, step.from + step.inserted.length, step.removed);
    ({ anchor: this.anchor, head: this.head } = step.before);
    this.redoList.push(step);
    this.afterEdit();
  }

  redo() {
    const step = this.redoList.pop();
    if (!step) return;
    this.splice(step.from, step.from + step.removed.length, step.inserted);
    ({ anchor: this.anchor, head: this.head } = step.after);
    this.undoList.push(step);
    this.afterEdit();
  }

  // Replaces characters from to to of the text (the table's edits), one step of the history.
  replaceRange(from, to, text) {
    const top = this.viewTop();
    this.edit(from, to, text);
    this.scrollToTop(top);
  }

  // Replaces lines first to last (from 1, without the last one's line end) by text.
  replaceLines(first, last, text) {
    this.replaceRange(this.lineStart(first - 1), this.lineEnd(last - 1), text);
  }

  // The selection replaced by text.
  insert(text, kind) {
    const from = Math.min(this.anchor, this.head);
    const to = Math.max(this.anchor, this.head);
    this.edit(from, to, text, from === to ? kind : 'edit');
  }

  selectedText() {
    return this.value.slice(Math.min(this.anchor, this.head), Math.max(this.anchor, this.head));
  }

  // What #deck received (typing, a paste, an input method): into the deck, and #deck
  // emptied again.
  takeInput(kind, inputType = '') {
    const typed = nativeValue.get.call(this.input).replaceAll(kMark, '');
    if (typed) this.insert(typed.replaceAll('\r\n', '\n'), kind);
    else if (inputType.startsWith('delete')) this.insert('', 'edit');
    this.resetInput();
  }

  resetInput() {
    const selected = this.anchor !== this.head;
    nativeValue.set.call(this.input, kMarks);
    HTMLTextAreaElement.prototype.setSelectionRange.call(this.input, selected ? 0 : 1, 1);
  }

  // Both marks of #deck selected: the whole deck is.
  adoptSelectAll() {
    const input = this.input;
    if (nativeValue.get.call(input) === kMarks) {
      const start = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'selectionStart').get.call(input);
      const end = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'selectionEnd').get.call(input);
      if (start === 0 && end === 2) {
        this.anchor = 0;
        this.head = this.value.length;
      }
    }
  }

  copy(event, cut) {
    if (this.anchor === this.head) return;
    event.clipboardData.setData('text/plain', this.selectedText());
    event.preventDefault();
    if (cut) this.insert('', 'edit');
  }

  // ---- The caret and the selection ----

  select(anchor, head) {
    const clamp = (offset) => Math.max(0, Math.min(this.value.length, Number(offset) || 0));
    this.anchor = clamp(anchor);
    this.head = clamp(head);
    this.goal = null;
    this.resetInput();
    this.scheduleRender(false);
    this.showCaret();
  }

  moveTo(offset, extend) {
    this.head = Math.max(0, Math.min(this.value.length, offset));
    if (!extend) this.anchor = this.head;
    this.resetInput();
    this.scrollToCaret();
    this.scheduleRender(false);
    this.showCaret();
  }

  // The offset count lines below (above, when negative) the caret, at the goal column.
  lineMove(count) {
    const line = lineIndexOf(this.lineStarts, this.head);
    if (this.goal === null) this.goal = this.head - this.lineStart(line);
    const target = Math.max(0, Math.min(this.lineCount - 1, line + count));
    if (target === line) return count < 0 ? 0 : this.value.length;
    return this.lineStart(target) + Math.min(this.goal, this.lineEnd(target) - this.lineStart(target));
  }

  // The start of the word before offset, or the end of the word after it.
  wordEdge(offset, direction) {
    const text = this.value;
    let at = offset;
    if (direction < 0) {
      while (at > 0 && !isWordCharacter(text[at - 1])) --at;
      while (at > 0 && isWordCharacter(text[at - 1])) --at;
    } else {
      while (at < text.length && !isWordCharacter(text[at])) ++at;
      while (at < text.length && isWordCharacter(text[at])) ++at;
    }
    return at;
  }

  pageLines() {
    return Math.max(1, Math.floor(this.view.clientHeight / kLineHeight) - 1);
  }

  keyDown(event) {
    if (event.isComposing || this.composing) return;
    this.adoptSelectAll();
    const control = event.ctrlKey || event.metaKey;
    const shift = event.shiftKey;
    const { head } = this;
    const from = Math.min(this.anchor, head);
    const to = Math.max(this.anchor, head);
    const keepGoal = ['ArrowUp', 'ArrowDown', 'PageUp', 'PageDown'].includes(event.key);
    const goal = this.goal;
    const key = event.key.length === 1 ? event.key.toLowerCase() : event.key;
    switch (control && key.length === 1 ? `Control+${key}` : key) {
      case 'ArrowLeft':
        if (from !== to && !shift) this.moveTo(from, false);
        else this.moveTo(control ? this.wordEdge(head, -1) : head - 1, shift);
        break;
      case 'ArrowRight':
        if (from !== to && !shift) this.moveTo(to, false);
        else this.moveTo(control ? this.wordEdge(head, 1) : head + 1, shift);
        break;
      case 'ArrowUp':
        this.moveTo(this.lineMove(-1), shift);
        break;
      case 'ArrowDown':
        this.moveTo(this.lineMove(1), shift);
        break;
      case 'PageUp':
      case 'PageDown': {
        const lines = this.pageLines() * (key === 'PageUp' ? -1 : 1);
        this.scrollToTop(this.viewTop() + lines * kLineHeight);
        this.moveTo(this.lineMove(lines), shift);
        break;
      }
      case 'Home':
        this.moveTo(control ? 0 : this.lineStart(lineIndexOf(this.lineStarts, head)), shift);
        break;
      case 'End':
        this.moveTo(control ? this.value.length : this.lineEnd(lineIndexOf(this.lineStarts, head)), shift);
        break;
      case 'Backspace':
        if (from !== to) this.edit(from, to, '');
        else if (head > 0) this.edit(control ? this.wordEdge(head, -1) : head - 1, head, '');
        break;
      case 'Delete':
        if (from !== to) this.edit(from, to, '');
        else if (head < this.value.length) this.edit(head, control ? this.wordEdge(head, 1) : head + 1, '');
        break;
      case 'Enter':
        if (control || event.altKey) return; // Ctrl+Enter runs the deck
        this.insert('\n', 'edit');
        break;
      case 'Control+a':
        this.select(0, this.value.length);
        break;
      case 'Control+z':
        if (shift) this.redo();
        else this.undo();
        break;
      case 'Control+y':
        this.redo();
        break;
      case 'Control+g':
        if (!this.lineJump) return;
        this.lineJump.focus();
        this.lineJump.select();
        break;
      default:
        return; // typing, the clipboard and Tab are the browser's
    }
    this.goal = keepGoal ? goal ?? this.goal : null;
    event.preventDefault();
  }

  // The offset of the character nearest a point of the view.
  offsetAt(clientX, clientY) {
    const box = this.view.getBoundingClientRect();
    const y = clientY - box.top + this.viewTop() - kPadding;
    const line = Math.max(0, Math.min(this.lineCount - 1, Math.floor(y / kLineHeight)));
    const x = clientX - box.left + this.view.scrollLeft - kPaddingLeft;
    const column = Math.max(0, Math.round(x / this.charWidth));
    return this.lineStart(line) + Math.min(column, this.lineEnd(line) - this.lineStart(line));
  }

  mouseDown(event) {
    if (event.button !== 0) return;
    const box = this.view.getBoundingClientRect();
    // A press on the scroll bars scrolls.
    if (event.clientX - box.left >= this.view.clientWidth || event.clientY - box.top >= this.view.clientHeight) return;
    event.preventDefault();
    this.input.focus({ preventScroll: true });
    const offset = this.offsetAt(event.clientX, event.clientY);
    if (event.detail === 2) {
      this.select(this.wordEdge(offset + 1, -1), this.wordEdge(offset, 1));
      return;
    }
    this.moveTo(offset, event.shiftKey);
    this.goal = null;
    const move = (moved) => this.moveTo(this.offsetAt(moved.clientX, moved.clientY), true);
    const up = () => {
      document.removeEventListener('mousemove', move);
      document.removeEventListener('mouseup', up);
    };
    document.addEventListener('mousemove', move);
    document.addEventListener('mouseup', up);
  }

  // The view scrolled so that the caret is in it.
  scrollToCaret() {
    const line = lineIndexOf(this.lineStarts, this.head);
    const column = this.head - this.lineStart(line);
    const view = this.view;
    const top = kPadding + line * kLineHeight;
    const viewTop = this.viewTop();
    if (top < viewTop) this.scrollToTop(top - kPadding);
    else if (top + kLineHeight > viewTop + view.clientHeight) this.scrollToTop(top + kLineHeight + kPadding - view.clientHeight);
    const left = kPaddingLeft + column * this.charWidth;
    if (left < view.scrollLeft + kPaddingLeft) view.scrollLeft = Math.max(0, left - 4 * this.charWidth);
    else if (left + kPaddingLeft > view.scrollLeft + view.clientWidth) view.scrollLeft = left + 4 * this.charWidth - view.clientWidth;
  }

  // ---- Drawing ----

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

  // Lines first to last (from 1) in view, with the margin, and the view's top.
  visibleLines() {
    const top = this.viewTop();
    const inView = Math.floor(Math.max(0, top - kPadding) / kLineHeight) + 1;
    const first = Math.max(1, inView - kMargin);
    const shown = Math.ceil(this.viewHeight() / kLineHeight);
    const last = Math.min(this.lineCount, inView + shown + kMargin);
    return { first, last, top };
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
    return this.value.slice(this.lineStart(number - 1), this.lineEnd(number - 1));
  }

  render() {
    const { first, last, top } = this.visibleLines();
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
    this.shading.replaceChildren(shading);
    // The layer in the scroller's own px: as far below the scroller's top as line first
    // is below the view's top in the full height.
    const scrollTop = this.view.scrollTop;
    const layerTop = kPadding + (first - 1) * kLineHeight - top + scrollTop;
    this.layer.style.transform = `translate(${kPaddingLeft}px, ${layerTop}px)`;
    this.layer.style.maxHeight = this.scaled ? `${Math.max(0, this.height.scroller - layerTop)}px` : '';
    this.drawSelection(first, last);
    const offset = (first - 1) * kLineHeight - top;

    const width = String(this.lineCount).length;
    let gutterText = '';
    for (let number = first; number <= last; ++number) {
      gutterText += `${String(number).padStart(width)}${lineMarks.get(number) || ' '}\n`;
    }
    this.gutterLines.textContent = gutterText;
    this.gutterLines.style.transform = `translateY(${offset}px)`;
    this.ruler.scrollLeft = this.view.scrollLeft;
    this.showCaret();
  }

  // The selection's rectangles and the caret, for lines first to last, in the layer's
  // place (line first at its top).
  drawSelection(first, last) {
    const from = Math.min(this.anchor, this.head);
    const to = Math.max(this.anchor, this.head);
    const rectangles = document.createDocumentFragment();
    if (from !== to) {
      const low = Math.max(first - 1, lineIndexOf(this.lineStarts, from));
      const high = Math.min(last - 1, lineIndexOf(this.lineStarts, to));
      for (let line = low; line <= high; ++line) {
        const start = Math.max(from, this.lineStart(line)) - this.lineStart(line);
        const endOffset = this.lineEnd(line);
        // A selected line end shows as half a column.
        const end = Math.min(to, endOffset) - this.lineStart(line) + (to > endOffset ? 0.5 : 0);
        const box = element('div', 'selection-box');
        box.style.transform = `translate(${start * this.charWidth}px, ${(line - first + 1) * kLineHeight}px)`;
        box.style.width = `${Math.max(0, end - start) * this.charWidth}px`;
        rectangles.append(box);
      }
    }
    this.selectionLayer.replaceChildren(rectangles);
    const line = lineIndexOf(this.lineStarts, this.head);
    const shown = line >= first - 1 && line <= last - 1;
    this.caretMark.hidden = !shown;
    if (shown) {
      const column = this.head - this.lineStart(line);
      this.caretMark.style.transform = `translate(${column * this.charWidth - 1}px, ${(line - first + 1) * kLineHeight}px)`;
      // The caret blinks from its last move on.
      this.caretMark.classList.remove('blink');
      void this.caretMark.offsetWidth;
      this.caretMark.classList.add('blink');
    }
  }

  // Line and column (from 1) of the caret.
  caretPosition() {
    const line = lineIndexOf(this.lineStarts, this.head);
    return { line: line + 1, column: this.head - this.lineStart(line) + 1 };
  }

  // The offset in the text of line and column (from 1).
  offsetOf(line, column) {
    return this.lineStart(line - 1) + column - 1;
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

function roleName(role) {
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
