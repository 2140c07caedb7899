// The browser test's eyes: its checks of the game's screens, tried on the game's own pictures
// (rendered now by the native program's `sortie shot`), at the window's 1280x720 and shrunk into a
// phone's letterboxed 844x390, so that a layout the test misreads shows here and not only once a
// page plays.
//   SORTIE_NATIVE=SORTIE SORTIE_PLAYWRIGHT=NODE_MODULES [SORTIE_CHROMIUM=PATH] node --test tests/web/captures_test.mjs
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { blankness, Lab, screens, View } from './captures.mjs';
import { launch } from './chromium.mjs';

const native = process.env.SORTIE_NATIVE;

// Each picture as `sortie shot` makes it: the scene, then its options.
const PICTURES = {
  startup: ['Startup', '--seconds', '0.5'],
  menu: ['MainMenu'],
  levels: ['MainMenu', '--press', 'Menu.PlayGame', '--seconds', '2'],
  briefing: ['Game', '--level', '01', '--seconds', '2'],
  mission: ['Game', '--level', '01', '--press', 'GameManager.ObjectiveContinue', '--seconds', '1'],
  complete: ['Game', '--level', '01', '--press', 'GameManager.ObjectiveContinue', '--press', 'GameManager.LevelComplete',
             '--seconds', '3'],
};

const WINDOW = new View({ left: 0, top: 0, width: 1280, height: 720 });
const PHONE = new View({ left: 0, top: 0, width: 844, height: 390 });

let browser;
let lab;
let scratch;

before(async () => {
  assert.ok(native, 'SORTIE_NATIVE names the native sortie program');
  scratch = mkdtempSync(join(tmpdir(), 'sortie_captures_'));
  browser = await launch();
  lab = await Lab.open(browser);
  for (const [name, [scene, ...options]] of Object.entries(PICTURES)) {
    const png = join(scratch, `${name}.png`);
    execFileSync(native, ['--log', '/dev/null', 'shot', scene, png, ...options], { stdio: 'ignore' });
    await lab.load(readFileSync(png), name);
    // The same picture on a phone held sideways: shrunk to its height, black bands at the sides.
    await lab.page.evaluate((n) => {
      const from = window.images.get(n);
      const source = new OffscreenCanvas(from.width, from.height);
      source.getContext('2d').putImageData(from, 0, 0);
      const phone = new OffscreenCanvas(844, 390);
      const g = phone.getContext('2d');
      g.fillStyle = '#000';
      g.fillRect(0, 0, 844, 390);
      const w = (390 * 1280) / 720;
      g.drawImage(source, (844 - w) / 2, 0, w, 390);
      window.images.set(`phone_${n}`, g.getImageData(0, 0, 844, 390));
    }, name);
  }
});

after(async () => {
  await browser?.close();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

test('a canvas point falls where the letterboxed picture shows it', () => {
  const cases = [
    // rect, canvas point, CSS pixel
    [{ left: 0, top: 0, width: 1280, height: 720 }, [0, 0], [640, 360]],
    [{ left: 0, top: 0, width: 844, height: 390 }, [-640, 360], [(844 - 390 * 16 / 9) / 2, 0]],
    [{ left: 0, top: 0, width: 844, height: 390 }, [640, -360], [844 - (844 - 390 * 16 / 9) / 2, 390]],
    [{ left: 10, top: 20, width: 400, height: 900 }, [-640, 360], [10, 20 + (900 - 225) / 2]],
    [{ left: 10, top: 20, width: 400, height: 900 }, [640, -360], [410, 20 + (900 + 225) / 2]],
  ];
  for (const [rect, point, want] of cases) {
    const got = new View(rect).toCss(...point);
    assert.ok(Math.abs(got[0] - want[0]) < 1e-9 && Math.abs(got[1] - want[1]) < 1e-9,
              `${JSON.stringify(rect)} ${point}: ${got}, not ${want}`);
  }
});

test('each screen is told from the others, in the window and on a phone', async () => {
  // screen, picture, the earlier picture it is told from (or none), expected
  const cases = [
    ['menu', 'menu', null, true],
    ['menu', 'startup', null, false],
    ['menu', 'levels', null, false],
    ['menu', 'briefing', null, false],
    ['menu', 'mission', null, false],
    ['levelSelection', 'levels', null, true],
    ['levelSelection', 'menu', null, false],
    ['levelSelection', 'briefing', null, false],
    ['levelSelection', 'mission', null, false],
    ['briefing', 'briefing', 'levels', true],
    ['briefing', 'levels', 'levels', false],
    ['briefing', 'menu', 'levels', false],
    ['mission', 'mission', 'briefing', true],
    ['mission', 'briefing', 'briefing', false],
    ['complete', 'complete', null, true],
    ['complete', 'mission', null, false],
    ['complete', 'briefing', null, false],
    ['complete', 'menu', null, false],
    ['complete', 'levels', null, false],
  ];
  for (const [prefix, view] of [['', WINDOW], ['phone_', PHONE]]) {
    for (const [screen, picture, earlier, want] of cases) {
      const seen = await screens[screen](lab, view, prefix + picture, earlier && prefix + earlier);
      assert.equal(seen, want, `${screen} on ${prefix}${picture}${earlier ? ` after ${earlier}` : ''}`);
    }
  }
});

test('a drawn screen is not taken for a blank canvas, a flat one is', async () => {
  await lab.page.evaluate(() => {
    const flat = new OffscreenCanvas(1280, 720).getContext('2d');
    flat.fillStyle = '#203040';
    flat.fillRect(0, 0, 1280, 720);
    window.images.set('flat', flat.getImageData(0, 0, 1280, 720));
  });
  for (const picture of ['menu', 'phone_menu', 'mission']) {
    assert.equal(await blankness(lab, picture.startsWith('phone_') ? PHONE : WINDOW, picture), '', picture);
  }
  assert.match(await blankness(lab, WINDOW, 'flat'), /1 colours/);
});
