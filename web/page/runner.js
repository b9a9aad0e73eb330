// Runs the programs compiled to WebAssembly. Each program's module is compiled once;
// every run gets a fresh instance with a file system of its own in memory, so nothing
// one run leaves behind is seen by the next.

const programs = new Map(); // name -> Promise<{factory, module}>

function load(name) {
  if (!programs.has(name)) {
    const loading = (async () => {
      const response = await fetch(`./${name}.wasm`);
      if (!response.ok) throw new Error(`${name}.wasm: HTTP ${response.status}`);
      const module = await WebAssembly.compile(await response.arrayBuffer());
      const factory = (await import(`./${name}.js`)).default;
      return { factory, module };
    })();
    programs.set(name, loading);
    loading.catch(() => programs.delete(name));
  }
  return programs.get(name);
}

let built = null; // the names of the programs this build of the page has

// Whether the program is part of this build of the page.
export async function available(name) {
  built ??= fetch('./programs.json').then((response) => (response.ok ? response.json() : []));
  if (!(await built).includes(name)) return false;
  try {
    await load(name);
    return true;
  } catch {
    return false;
  }
}

const kRunDirectory = '/run';

// Runs name with the command-line arguments args in a directory holding files
// ({name: Uint8Array}), with an empty standard input. Resolves to
//   {status, stdout, stderr, files, trap}
// status: the exit status, or null when the program stopped on a trap (a WebAssembly
// abort or an integer division by zero), which trap then describes; stdout and stderr
// as bytes; files: every file in the directory afterwards.
export async function run(name, { args = [], files = {} } = {}) {
  const { factory, module } = await load(name);
  const stdout = [];
  const stderr = [];
  let failed;
  const failure = new Promise((_, reject) => {
    failed = reject;
  });
  const made = factory({
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module), failed);
      return {};
    },
    // The standard streams as bytes, exactly: no line splitting, no text decoding.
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
    if (entry === '.' || entry === '..') continue;
    const path = `${kRunDirectory}/${entry}`;
    if (fs.isFile(fs.stat(path).mode)) left[entry] = fs.readFile(path);
  }
  return { status, stdout: Uint8Array.from(stdout), stderr: Uint8Array.from(stderr), files: left, trap };
}
