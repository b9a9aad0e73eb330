// The deck's cases and stations as tables of inputs, named by the table of the deck's
// fields that aki-deck gives (`aki-deck fields`): each input shows the field's label,
// with its JSON name as a detail. An edit gives the whole deck as JSON (the shape of
// `aki-deck to-json`) to write, which returns an error text or null.

const kCaseRoles = ['firstParameters', 'secondParameters', 'stationCount'];

// The parts of the fields table the tables use: the stream name, the case's numbers
// (the station count is the length of its stations), the member holding the stations,
// and the station's name and distance.
export function tableFields(fields) {
  const [stationName, distance] = fields.filter((field) => field.role === 'station');
  return {
    streamName: fields.find((field) => field.role === 'streamName'),
    parameters: fields.filter((field) => kCaseRoles.includes(field.role) && field.value !== 'stations'),
    stations: fields.find((field) => field.value === 'stations').jsonName,
    stationName,
    distance,
  };
}

function cell(tag, text) {
  const node = document.createElement(tag);
  if (text !== undefined) node.textContent = text;
  return node;
}

export class CasesTable {
  constructor(container, write) {
    this.container = container;
    this.write = write;
    this.fields = null; // tableFields of aki-deck's table, set before the first show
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
    const { streamName, stations } = this.fields;
    this.container.append(this.input(streamName, deck[streamName.jsonName], (value) => {
      deck[streamName.jsonName] = value;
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
    for (const field of this.fields.parameters) {
      parameters.append(this.input(field, deckCase[field.jsonName], (value) => this.setNumber(deckCase, field.jsonName, value)));
    }
    const { stations, stationName, distance } = this.fields;
    section.append(parameters);

    const table = document.createElement('table');
    table.className = 'stations';
    const head = document.createElement('tr');
    head.append(cell('th', 'Station'));
    for (const field of [stationName, distance]) {
      const title = cell('th', field.label);
      title.title = field.jsonName;
      head.append(title);
    }
    head.append(cell('th', ''));
    table.append(head);
    (deckCase[stations] || []).forEach((station, index) => {
      const row = document.createElement('tr');
      row.append(cell('td', String(index + 1)));
      const name = cell('td');
      name.append(this.bareInput(`Name of station ${index + 1} of case ${number}`, station[stationName.jsonName], (value) => {
        station[stationName.jsonName] = value;
        return true;
      }, 'text'));
      const distanceCell = cell('td');
      distanceCell.append(this.bareInput(`Distance of station ${index + 1} of case ${number}`, station[distance.jsonName], (value) =>
        this.setNumber(station, distance.jsonName, value)));
      const remove = cell('td');
      const button = cell('button', 'Remove');
      button.type = 'button';
      button.setAttribute('aria-label', `Remove station ${index + 1} of case ${number}`);
      button.addEventListener('click', () => {
        deckCase[stations].splice(index, 1);
        this.commit();
      });
      remove.append(button);
      row.append(name, distanceCell, remove);
      table.append(row);
    });
    section.append(table);
    const add = cell('button', 'Add a station');
    add.type = 'button';
    add.addEventListener('click', () => {
      const list = deckCase[stations];
      const last = list[list.length - 1];
      list.push({
        [stationName.jsonName]: `ST-${list.length + 1}`,
        [distance.jsonName]: last ? last[distance.jsonName] : 0,
      });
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

  input(field, value, apply, type = 'number') {
    const wrapper = cell('label');
    const label = cell('span', field.label);
    label.title = field.jsonName;
    wrapper.append(label);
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
