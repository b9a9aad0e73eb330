// The main thread's side of the worker that does the page's work (worker.js): requests
// as promises, the check's news as events, and Cancel, which ends the worker and starts
// a fresh one. The main thread itself never compiles or instantiates WebAssembly.

export class Cancelled extends Error {
  constructor() {
    super('cancelled');
  }
}

export class Work extends EventTarget {
  // makeWorker: () => Worker (the served page's module worker, or the self-contained
  // page's worker from a blob URL).
  constructor(makeWorker) {
    super();
    this.makeWorker = makeWorker;
    this.pending = new Map(); // id -> {resolve, reject}
    this.nextId = 1;
    this.started = this.startWorker();
  }

  startWorker() {
    try {
      this.worker = this.makeWorker();
    } catch (error) {
      this.worker = null; // a browser that refuses the worker: every request fails
      return Promise.reject(error);
    }
    this.worker.onmessage = ({ data }) => this.receive(data);
    this.worker.onerror = (event) => {
      event.preventDefault?.();
      for (const { reject } of this.pending.values()) reject(new Error(event.message || 'the worker failed'));
      this.pending.clear();
    };
    return this.request('start');
  }

  receive(data) {
    if (data.type === 'checked') {
      this.dispatchEvent(Object.assign(new Event('checked'), { detail: data }));
      return;
    }
    const waiting = this.pending.get(data.id);
    if (!waiting) return;
    this.pending.delete(data.id);
    if ('error' in data) waiting.reject(new Error(data.error));
    else waiting.resolve(data.result);
  }

  // One request to the worker; transfer lists buffers handed over, not copied.
  request(type, message = {}, transfer = []) {
    if (!this.worker) return Promise.reject(new Error('the page has no worker'));
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject });
      this.worker.postMessage({ id, type, ...message }, transfer);
    });
  }

  // Ends whatever the worker is doing: every pending request fails with Cancelled,
  // and a fresh worker starts.
  cancel() {
    this.worker?.terminate();
    for (const { reject } of this.pending.values()) reject(new Cancelled());
    this.pending.clear();
    this.started = this.startWorker();
    return this.started;
  }
}
