// The deck's cases and stations as tables of inputs. An edit gives the whole deck
// as JSON (the shape of `aki-deck to-json`) to write, which returns an error text or
// null.

const kParameters = [
  ['ioReciprocal', '1/Io'],
  ['ho', 'Ho'],
  ['distanceOffset', 'Distance offset (km)'],
  ['x1', 'x1 (km)'],
  ['x2', 'x2 (km)'],
  ['d1', 'd1'],
  ['d2', 'd2'],
  ['endFlag', 'End flag'],
  ['firstBedElevation', 'Bed elevation of station 1 (m)'],
];

function cell(tag, text) {
  const node = document.createElement(tag);
  if (text !== undefined) node.textContent = text;
  return node;
}

export class CasesTable {
  constructor(container, write) {
    this.container = container;
    this.write = write;
    this.deck = null;
    this.error = document.createElement('p');
    this.error.className = 'table-error';
    this.error.setAttribute('role', 'alert');
  }

  show(deck) {
    this.deck = deck;
    this.container.replaceChildren();
    if (!deck) {
      this.container.append(cell('p', 'The deck cannot be read as cases: see the check above.'));
      return;
    }
    this.container.append(this.error);
    this.container.append(this.input('Stream name', deck.streamName, (value) => {
      deck.streamName = value;
      return true;
    }, 'text'));
    (deck.cases || []).forEach((deckCase, index) => this.container.append(this.caseSection(deckCase, index + 1)));
  }

  caseSection(deckCase, number) {
    const section = document.createElement('section');
    section.className = 'case';
    section.append(cell('h3', `Case ${number}`));
    const parameters = document.createElement('div');
    parameters.className = 'parameters';
    for (const [key, label] of kParameters) {
      parameters.append(this.input(label, deckCase[key], (value) => this.setNumber(deckCase, key, value)));
    }
    section.append(parameters);

    const table = document.createElement('table');
    table.className = 'stations';
    const head = document.createElement('tr');
    for (const title of ['Station', 'Name', 'Distance (km)', '']) head.append(cell('th', title));
    table.append(head);
    (deckCase.stations || []).forEach((station, index) => {
      const row = document.createElement('tr');
      row.append(cell('td', String(index + 1)));
      const name = cell('td');
      name.append(this.bareInput(`Name of station ${index + 1} of case ${number}`, station.name, (value) => {
        station.name = value;
        return true;
      }, 'text'));
      const distance = cell('td');
      distance.append(this.bareInput(`Distance of station ${index + 1} of case ${number}`, station.distance, (value) =>
        this.setNumber(station, 'distance', value)));
      const remove = cell('td');
      const button = cell('button', 'Remove');
      button.type = 'button';
      button.setAttribute('aria-label', `Remove station ${index + 1} of case ${number}`);
      button.addEventListener('click', () => {
        deckCase.stations.splice(index, 1);
        this.commit();
      });
      remove.append(button);
      row.append(name, distance, remove);
      table.append(row);
    });
    section.append(table);
    const add = cell('button', 'Add a station');
    add.type = 'button';
    add.addEventListener('click', () => {
      const last = deckCase.stations[deckCase.stations.length - 1];
      deckCase.stations.push({ name: `ST-${deckCase.stations.length + 1}`, distance: last ? last.distance : 0 });
      this.commit();
    });
    section.append(add);
    return section;
  }

  setNumber(target, key, text) {
    const value = Number(text.trim());
    if (text.trim() === '' || !Number.isFinite(value)) return false;
    target[key] = value;
    return true;
  }

  input(label, value, apply, type = 'number') {
    const wrapper = cell('label');
    wrapper.append(cell('span', label));
    wrapper.append(this.bareInput(null, value, apply, type));
    return wrapper;
  }

  bareInput(ariaLabel, value, apply, type = 'number') {
    const input = document.createElement('input');
    input.type = 'text';
    if (type === 'number') input.inputMode = 'decimal';
    input.value = value === undefined || value === null ? '' : String(value);
    if (ariaLabel) input.setAttribute('aria-label', ariaLabel);
    input.addEventListener('change', () => {
      if (!apply(input.value)) {
        input.setAttribute('aria-invalid', 'true');
        this.error.textContent = `Not a number: “${input.value}”`;
        return;
      }
      input.removeAttribute('aria-invalid');
      this.commit();
    });
    return input;
  }

  async commit() {
    const error = await this.write(this.deck);
    this.error.textContent = error || '';
  }
}
