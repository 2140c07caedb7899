// Debian's chromium, headless, driven by the playwright-core that scripts/browser_test.sh
// installed: SORTIE_PLAYWRIGHT names its node_modules folder, SORTIE_CHROMIUM the browser.
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

export async function launch() {
  const modules = process.env.SORTIE_PLAYWRIGHT;
  if (!modules) throw new Error('SORTIE_PLAYWRIGHT names the folder where playwright-core is installed');
  const { chromium } = await import(pathToFileURL(join(modules, 'playwright-core', 'index.mjs')).href);
  // The machine has no network but loopback: the browser's own background traffic is switched off
  // rather than left to fail. Playwright adds --no-sandbox itself.
  return chromium.launch({
    executablePath: process.env.SORTIE_CHROMIUM ?? '/usr/bin/chromium',
    args: ['--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update',
           '--disable-sync', '--disable-default-apps'],
  });
}
