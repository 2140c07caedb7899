// The page in headless Chromium, played as a player on a phone would: the menu tapped through to
// level 01 with touch events, the view turned by a finger, the mission played by the page's bot to
// the complete screen, the page reloaded and the progress found kept. The captures on the way are
// checked as a player would look at them. Then the same page at 1280x720 is measured (frames per
// second, the main thread's time per frame) and what the browser downloaded is weighed.
//
// Run by scripts/browser_test.sh, which installs the driver and finds the browser:
//   SORTIE_PAGE=DIR SORTIE_PLAYWRIGHT=NODE_MODULES [SORTIE_CHROMIUM=PATH] [SORTIE_SHOTS=DIR]
//   [SORTIE_PHONE_SHOT=FILE.png] node --test tests/web/browser_test.mjs
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launch } from './chromium.mjs';
import { serve } from './static_server.mjs';
import { describe as describeWeights, PAGE_LIMIT, weigh } from './page_size.mjs';
import { blankness, Lab, PLACES, screens, View } from './captures.mjs';

const pageDir = process.env.SORTIE_PAGE;
const shots = process.env.SORTIE_SHOTS ?? mkdtempSync(join(tmpdir(), 'sortie_browser_'));
const phoneShot = process.env.SORTIE_PHONE_SHOT;

// A phone held sideways, as the game is played: its screen in CSS pixels, three device pixels
// to each.
const PHONE = { viewport: { width: 844, height: 390 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const DESKTOP = { viewport: { width: 1280, height: 720 }, deviceScaleFactor: 1 };

let browser;
let server;
let lab;
let phone; // { name, context, page, view }
const pageErrors = [];
let brokenAt = null; // the first step that failed: the steps after it have nothing to stand on

// The page's canvas, once the page said it was ready: a page that loads the game without
// drawing it yet (only ?demo) is loaded and weighed, and the steps that play it are skipped.
let drawn = null;
const NOT_DRAWN = 'the page draws no canvas (it loads the game for ?demo only)';

// What of window.sortie `needs` names and the page does not offer yet, in words, or "".
async function lacking(needs) {
  if (needs.length === 0 || !phone) return '';
  const missing = await phone.page.evaluate((names) => names.filter((n) => typeof window.sortie[n] !== 'function'),
                                            needs);
  return missing.length ? `the page offers no ${missing.map((n) => `window.sortie.${n}()`).join(' nor ')} yet` : '';
}

// A step of the phone's play: it stands on the ones before it, and on the functions of
// window.sortie that `needs` names (a page that lacks one skips the step, saying so).
// No step may hang the run: the longest, the bot's mission, waits 120 s at most.
function step(name, body, { needsPlay = true, needs = [] } = {}) {
  test(name, { timeout: 180_000 }, async (t) => {
    if (drawn === false) {
      t.skip(NOT_DRAWN);
      return;
    }
    const missing = await lacking(needs);
    if (missing) {
      t.skip(missing);
      brokenAt ??= name;
      return;
    }
    if (needsPlay && brokenAt !== null) {
      t.skip(`needs "${brokenAt}"`);
      return;
    }
    try {
      await body(t);
    } catch (error) {
      if (needsPlay) brokenAt = name;
      throw error;
    }
  });
}

before(async () => {
  assert.ok(pageDir, 'SORTIE_PAGE names the folder of the built page');
  server = await serve(pageDir);
  browser = await launch();
  lab = await Lab.open(browser);
});

after(async () => {
  await browser?.close();
  await server?.close();
});

// A page in a context of its own; `name` heads the names of its captures.
async function open(name, options) {
  const context = await browser.newContext(options);
  const page = await context.newPage();
  page.on('pageerror', (error) => pageErrors.push(String(error)));
  // A file the page asks for and does not get is a fault of the build, named by its address
  // (the browser's console line says only the status). The icon a browser looks for by itself is
  // the page's to offer or not.
  page.on('response', (response) => {
    const path = new URL(response.url()).pathname;
    if (response.status() >= 400 && path !== '/favicon.ico') pageErrors.push(`${response.status()} for ${path}`);
  });
  page.on('console', (message) => {
    if (message.type() === 'error' && !message.text().startsWith('Failed to load resource')) {
      pageErrors.push(`console: ${message.text()}`);
    }
  });
  await page.goto(server.url);
  await ready(page);
  drawn = (await page.$('canvas')) !== null;
  return { name, context, page, view: drawn ? await View.of(page) : null };
}

async function ready(page) {
  await page.waitForFunction(() => window.sortie !== undefined && window.sortie.ready !== undefined, null,
                             { timeout: 30_000 });
  await page.evaluate(() => window.sortie.ready);
}

// A stored value as the page reads it (a value, or a promise of one).
const key = (page, name) => page.evaluate(async (n) => await window.sortie.key(n), name);

async function capture(who, name) {
  const png = await who.page.screenshot({ scale: 'css' });
  const file = `${who.name}_${name}`;
  writeFileSync(join(shots, `${file}.png`), png);
  return lab.load(png, file);
}

// Captures until `test` holds for one, or fails after `seconds`, naming the last capture.
async function waitFor(who, what, test, seconds) {
  const deadline = Date.now() + seconds * 1000;
  for (let n = 1; ; ++n) {
    const shot = await capture(who, `${what.replaceAll(' ', '_')}_${n}`);
    if (await test(shot)) return shot;
    if (Date.now() > deadline) {
      assert.fail(`no ${what} on the screen after ${seconds} s (last capture ${shot}.png in ${shots})`);
    }
    await lab.drop(shot);
    await who.page.waitForTimeout(250);
  }
}

// One finger put down at the first of `points` (CSS pixels, or a function of the page's view
// that gives them), moved through the others a frame apart, and lifted a frame after the last: a
// tap is one point, a drag many. The page's canvas is measured again first, so a page that
// settles its layout late is still touched where it shows.
async function finger(who, points) {
  who.view = await View.of(who.page);
  const css = typeof points === 'function' ? points(who.view) : points;
  const cdp = await who.context.newCDPSession(who.page);
  const at = ([x, y]) => [{ x, y, id: 1 }];
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: at(css[0]) });
  for (const point of css.slice(1)) {
    await who.page.waitForTimeout(16);
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: at(point) });
  }
  await who.page.waitForTimeout(50);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await cdp.detach();
}

// A tap at a canvas point.
const tap = (who, [x, y]) => finger(who, (view) => [view.toCss(x, y)]);

// The straight way from `from` to `to` in `steps` moves.
const line = ([x0, y0], [x1, y1], steps) =>
  Array.from({ length: steps + 1 }, (_, k) => [x0 + ((x1 - x0) * k) / steps, y0 + ((y1 - y0) * k) / steps]);

// `test(lab, view, shot, ...earlier)` of captures.mjs's screens, for `who`'s page.
const showing = (who, screen, ...earlier) => (shot) => screen(lab, who.view, shot, ...earlier);

// From the menu to the mission view of level 01, each screen seen before the next press:
// `press` is a tap of a finger or a click of the mouse.
async function toMission(who, press) {
  await press(who, PLACES.play);
  const levels = await waitFor(who, 'level selection', showing(who, screens.levelSelection), 10);
  await press(who, PLACES.start);
  const briefing = await waitFor(who, 'briefing', showing(who, screens.briefing, levels), 20);
  await press(who, PLACES.continue);
  await waitFor(who, 'mission view', showing(who, screens.mission, briefing), 10);
}

async function click(who, [x, y]) {
  who.view = await View.of(who.page);
  const [cx, cy] = who.view.toCss(x, y);
  await who.page.mouse.click(cx, cy);
}

step('the page loads on a phone and says it is ready', async () => {
  phone = await open('phone', PHONE);
});

step('the menu is drawn on a phone, not a blank canvas', async () => {
  const menu = await waitFor(phone, 'main menu', showing(phone, screens.menu), 30);
  assert.equal(await blankness(lab, phone.view, menu), '', 'the menu looks blank');
});

step('touches take the menu to level 01', async () => {
  await toMission(phone, tap);
});

step('a finger dragged on the right half turns the view', async () => {
  await phone.page.waitForTimeout(500);
  const still = await capture(phone, 'mission_still');
  // Across the right half above its buttons, where the view fills the screen.
  await finger(phone, (view) => line(view.share(0.6, 0.33), view.share(0.8, 0.33), 12));
  await waitFor(phone, 'turned view', showing(phone, screens.turned, still), 5);
  if (phoneShot) writeFileSync(phoneShot, await phone.page.screenshot({ scale: 'css' }));
});

step('the bot plays level 01 to the complete screen', async () => {
  // The mission's own bot takes over the mission on the screen, as it plays in `?demo`.
  await phone.page.evaluate(() => window.sortie.bot());
  await waitFor(phone, 'complete screen', showing(phone, screens.complete), 120);
  if (await phone.page.evaluate(() => typeof window.sortie.key === 'function')) {
    const won = await key(phone.page, 'LevelCompleteByUser');
    assert.equal(Number(won), 1, `LevelCompleteByUser on the complete screen: ${won}`);
  }
}, { needs: ['bot'] });

step('a reload finds the progress kept', async () => {
  await phone.page.reload();
  await ready(phone.page);
  const kept = await key(phone.page, 'LevelCompleteByUser');
  assert.equal(Number(kept), 1, `LevelCompleteByUser after the reload: ${kept}`);
  await waitFor(phone, 'main menu after the reload', showing(phone, screens.menu), 30);
  await phone.context.close();
}, { needs: ['key'] });

step('measure: frames per second and main-thread time at 1280x720', async () => {
  const desk = await open('desktop', DESKTOP);
  await waitFor(desk, 'main menu', showing(desk, screens.menu), 30);
  // The mission view is the frame that costs: the world drawn under the head-up display.
  await toMission(desk, click);
  const cdp = await desk.context.newCDPSession(desk.page);
  await cdp.send('Performance.enable');
  const busy = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
  const seconds = 3;
  const before = await busy();
  const frames = await desk.page.evaluate((s) => new Promise((done) => {
    const times = [];
    const tick = (t) => {
      times.push(t);
      if (t - times[0] < s * 1000) requestAnimationFrame(tick); else done(times);
    };
    requestAnimationFrame(tick);
  }), seconds);
  const spent = (await busy()) - before;
  const wall = (frames.at(-1) - frames[0]) / 1000;
  const count = frames.length - 1;
  assert.ok(count > 0, 'the page drew no frame in 3 s');
  const fps = count / wall;
  console.log(`browser at 1280x720 (mission view): ${fps.toFixed(1)} frames a second, main thread ` +
              `${((spent / count) * 1000).toFixed(2)} ms a frame, ${((spent / wall) * 100).toFixed(0)}% of a core ` +
              '(target: 60 a second within 50% of a core)');
  await desk.context.close();
}, { needsPlay: false });

test('the page raised no error', async () => {
  assert.deepEqual(pageErrors, []);
});

test('what the browser downloaded stays within 6 MB compressed', async () => {
  assert.ok(server.served.size > 0, 'the server sent nothing');
  const weights = await weigh(server.served);
  console.log(['the page as downloaded:', ...describeWeights(weights)].join('\n'));
  assert.ok(weights.gzipped <= PAGE_LIMIT, `${weights.gzipped} bytes compressed, over ${PAGE_LIMIT}`);
});
