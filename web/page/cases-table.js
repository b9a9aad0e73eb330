// The deck's cases and stations as tables of inputs, a few cases at a time, named by
// the table of the deck's fields that aki-deck gives (`aki-deck fields`): each input
// shows the field's label, with its JSON name as a detail. The rows are the records
// of the deck check, so each input knows its line and columns; an edit goes to
// onEdit(record, field, text), which writes that field alone into the deck and
// returns an error text or null.

const kCasesPerPage = 3;

function tableCell(tag, text) {
  const node = document.createElement(tag);
  if (text !== undefined) node.textContent = text;
  return node;
}

export class CasesTable {
  // load(caseNumber, count) -> {total, records}; onEdit(record, field, text);
  // onStations(kind, records, index) for adding and removing stations.
  constructor(container, { load, onEdit, onStations }) {
    this.container = container;
    this.load = load;
    this.onEdit = onEdit;
    this.onStations = onStations;
    this.fields = []; // aki-deck's table of the deck's fields
    this.firstCase = 1;
    this.total = 0;
    this.lastLine = 0; // the last line of the deck the table shows, 0 for none
    this.error = tableCell('p');
    this.error.className = 'table-error';
    this.error.setAttribute('role', 'alert');
    this.pager = tableCell('div');
    this.pager.className = 'pager';
    this.body = tableCell('div');
    container.replaceChildren(this.error, this.pager, this.body);
  }

  label(name) {
    const known = this.fields.find((field) => field.name === name);
    return known ? known.label : name;
  }

  jsonName(name) {
    const known = this.fields.find((field) => field.name === name);
    return known ? known.jsonName : name;
  }

  // Shows the cases from the page's first case on again, for the deck as it is now.
  async refresh() {
    const token = (this.token = (this.token || 0) + 1);
    const { total, records } = await this.load(this.firstCase, kCasesPerPage);
    if (token !== this.token) return;
    this.total = total;
    this.lastLine = records?.length ? Math.max(...records.map((record) => record.line)) : 0;
    if (!records || !records.length) {
      this.pager.replaceChildren();
      this.body.replaceChildren(tableCell('p', total === 0 ? 'The deck cannot be read as cases: see the check above.' : ''));
      return;
    }
    this.showPager();
    const focused = document.activeElement && this.container.contains(document.activeElement)
      ? document.activeElement.getAttribute('aria-label') : null;
    const body = document.createDocumentFragment();
    const stream = records.find((record) => record.role === 'streamName');
    if (stream) body.append(this.parameters([stream], null));
    const byCase = new Map();
    for (const record of records) {
      if (!record.case) continue;
      if (!byCase.has(record.case)) byCase.set(record.case, []);
      byCase.get(record.case).push(record);
    }
    for (const [number, list] of byCase) body.append(this.caseSection(number, list));
    this.body.replaceChildren(body);
    if (focused) this.container.querySelector(`[aria-label="${CSS.escape(focused)}"]`)?.focus();
  }

  // Whether a check that read the deck anew from line from on, finding total cases,
  // changes what the table shows.
  changedBy(from, total) {
    return total !== this.total || !this.lastLine || from <= this.lastLine;
  }

  showPager() {
    const last = Math.min(this.total, this.firstCase + kCasesPerPage - 1);
    if (this.total <= kCasesPerPage) {
      this.pager.replaceChildren();
      return;
    }
    const previous = tableCell('button', 'Previous cases');
    previous.type = 'button';
    previous.disabled = this.firstCase <= 1;
    previous.addEventListener('click', () => this.goTo(this.firstCase - kCasesPerPage));
    const next = tableCell('button', 'Next cases');
    next.type = 'button';
    next.disabled = last >= this.total;
    next.addEventListener('click', () => this.goTo(this.firstCase + kCasesPerPage));
    const jump = tableCell('input');
    jump.type = 'number';
    jump.min = '1';
    jump.max = String(this.total);
    jump.value = String(this.firstCase);
    jump.setAttribute('aria-label', 'First case shown');
    jump.addEventListener('change', () => this.goTo(Number(jump.value)));
    this.pager.replaceChildren(previous, tableCell('span', `Cases ${this.firstCase}-${last} of ${this.total}, from case `), jump, next);
  }

  goTo(caseNumber) {
    this.firstCase = Math.max(1, Math.min(Number.isFinite(caseNumber) ? caseNumber : 1, this.total));
    this.refresh();
  }

  // Labelled inputs for the fields of records.
  parameters(records, caseNumber) {
    const box = tableCell('div');
    box.className = caseNumber ? 'parameters' : 'stream';
    for (const record of records) {
      for (const field of record.fields || []) {
        if (field.name === 'stationCount') continue; // the length of the station list
        const wrapper = tableCell('label');
        const label = tableCell('span', this.label(field.name));
        label.title = this.jsonName(field.name);
        wrapper.append(label, this.input(record, field, null));
        box.append(wrapper);
      }
    }
    return box;
  }

  caseSection(number, records) {
    const section = tableCell('section');
    section.className = 'case';
    section.append(tableCell('h3', `Case ${number}`));
    section.append(this.parameters(records.filter((record) => record.role !== 'station'), number));
    const stations = records.filter((record) => record.role === 'station');
    const table = tableCell('table');
    table.className = 'stations';
    const head = tableCell('tr');
    head.append(tableCell('th', 'Station'));
    for (const name of ['stationName', 'distance']) {
      const title = tableCell('th', this.label(name));
      title.title = this.jsonName(name);
      head.append(title);
    }
    head.append(tableCell('th', ''));
    table.append(head);
    stations.forEach((record) => {
      const row = tableCell('tr');
      row.append(tableCell('td', String(record.station)));
      for (const field of record.fields || []) {
        const where = field.name === 'stationName' ? 'Name' : 'Distance';
        const td = tableCell('td');
        td.append(this.input(record, field, `${where} of station ${record.station} of case ${number}`));
        row.append(td);
      }
      const remove = tableCell('td');
      const button = tableCell('button', 'Remove');
      button.type = 'button';
      button.setAttribute('aria-label', `Remove station ${record.station} of case ${number}`);
      button.addEventListener('click', () => this.onStations('remove', records, record.station));
      remove.append(button);
      row.append(remove);
      table.append(row);
    });
    section.append(table);
    const add = tableCell('button', 'Add a station');
    add.type = 'button';
    add.addEventListener('click', () => this.onStations('add', records, stations.length));
    section.append(add);
    return section;
  }

  input(record, field, ariaLabel) {
    const input = tableCell('input');
    input.type = 'text';
    if (field.edit && !field.edit.startsWith('A')) input.inputMode = 'decimal';
    const value = field.value;
    input.value = value === undefined || value === null ? field.text.trim() : String(value);
    if (ariaLabel) input.setAttribute('aria-label', ariaLabel);
    input.addEventListener('change', async () => {
      const error = await this.onEdit(record, field, input.value);
      if (error) {
        input.setAttribute('aria-invalid', 'true');
        this.error.textContent = error;
      } else {
        input.removeAttribute('aria-invalid');
        this.error.textContent = '';
      }
    });
    return input;
  }
}
