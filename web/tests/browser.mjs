// The page in Debian's Chromium (or the one AKI_CHROMIUM names), driven by
// playwright-core: no browser download. Chromium's sandbox stays on unless the tests
// run as root, where it cannot start.
import { chromium } from 'playwright-core';
import { existsSync } from 'node:fs';
import { delimiter, join } from 'node:path';

function findChromium() {
  if (process.env.AKI_CHROMIUM) return process.env.AKI_CHROMIUM;
  for (const folder of (process.env.PATH || '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = join(folder, name);
      if (existsSync(candidate)) return candidate;
    }
  }
  throw new Error('no chromium on PATH; set AKI_CHROMIUM to its path');
}

export async function launch() {
  return chromium.launch({
    executablePath: findChromium(),
    chromiumSandbox: process.getuid?.() !== 0,
    // No background connections: the machine may have no network, and the page needs none.
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
}
