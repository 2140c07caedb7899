// The page in Debian's headless Chromium, driven by playwright-core, served from a loopback
// server of this test's own: on a phone-sized touch screen it loads, reaches the menu (a
// picture with the menu's many colours, not a blank canvas) and a tap on the Start button
// changes the screen, and on level 01's mission fingers turn the view and walk; at 1280x720 it
// plays level 01's mission, whose frames per second and main thread's time per frame are
// reported (not judged: the machine is shared). Between the two, the progress stored in the
// page's IndexedDB outlives a reload, and a second tab does not write.
// Usage: node tests/web/page_in_chromium.js PLAYWRIGHT_CORE PAGE_FOLDER OUT_FOLDER
"use strict";
const http = require("http");
const fs = require("fs");
const path = require("path");
const [playwright, pageFolder, outFolder] = process.argv.slice(2);
const { chromium } = require(playwright);

const types = {".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm", ".data": "application/octet-stream"};

// Only the page's own files, by name: nothing outside its folder is served.
function serve() {
  const root = fs.realpathSync(pageFolder);
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, "http://127.0.0.1").pathname).replace(/^\/+/, "") || "index.html";
    const file = path.join(root, name);
    if (path.dirname(file) !== root || !fs.existsSync(file)) { res.writeHead(404); res.end(); return; }
    res.writeHead(200, {"Content-Type": types[path.extname(file)] || "application/octet-stream"});
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

// Distinct colours of a screenshot's PNG, sampled from the page's canvas instead of decoding it.
async function colours(page) {
  return page.evaluate(() => {
    const c = document.getElementById("game");
    const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
    const seen = new Set();
    for (let i = 0; i < d.length; i += 4 * 7) seen.add((d[i] << 16) | (d[i + 1] << 8) | d[i + 2]);
    return seen.size;
  });
}

async function waitForScene(page, scene, ms) {
  await page.waitForFunction((s) => window.sortie && window.sortie.scene && window.sortie.scene() === s, scene,
                             {timeout: ms, polling: 100});
}

function fail(why) { throw new Error(why); }

// Level 01's mission played by fingers on a phone: the objective's button tapped, a drag on the
// view's right half turns the view (the player's heading and the picture change), and then a
// thumb on the move stick with another finger dragging the view at once walks and turns.
async function touchPlay(browser, base) {
  const page = await browser.newPage({viewport: {width: 844, height: 390}, deviceScaleFactor: 2, hasTouch: true, isMobile: true});
  try {
    await page.goto(base + "?level=01");
    await page.evaluate(() => window.sortie.ready);
    await waitForScene(page, "Game", 30000);
    // The objective's Continue button, below the middle of the letterboxed 1280x720 screen.
    await page.touchscreen.tap(422, 271);
    await page.waitForFunction(() => Module._sortie_aiming() === 1, null, {timeout: 10000, polling: 100});
    const cdp = await page.context().newCDPSession(page);
    // Each point is [id, x, y]: the active fingers, as the touch screen reports them.
    const fingers = (type, points) => cdp.send("Input.dispatchTouchEvent",
                                               {type, touchPoints: points.map(([id, x, y]) => ({id, x, y}))});
    const pause = (ms) => page.waitForTimeout(ms);
    const turned = (a, b) => Math.abs((((b.heading - a.heading) % 360) + 540) % 360 - 180);

    await pause(300);
    const before = await page.evaluate(() => window.sortie.player());
    const seen = await page.screenshot();
    await fingers("touchStart", [[1, 640, 150]]);
    for (let x = 660; x <= 740; x += 20) { await fingers("touchMove", [[1, x, 150]]); await pause(40); }
    await fingers("touchEnd", []);
    await pause(300);
    const dragged = await page.evaluate(() => window.sortie.player());
    const turnedView = await page.screenshot({path: path.join(outFolder, "phone_touch_turned.png")});
    if (turned(before, dragged) < 5) fail(`a drag on the right half turned the view ${turned(before, dragged)} degrees`);
    if (Buffer.compare(seen, turnedView) === 0) fail("a drag on the right half did not change the picture");

    // The stick's centre: the HUD's stick stands low on the left of the letterboxed screen.
    await fingers("touchStart", [[2, 162, 303]]);
    await fingers("touchMove", [[2, 162, 250]]);
    await fingers("touchStart", [[2, 162, 250], [3, 640, 150]]);
    for (let x = 660; x <= 720; x += 20) { await fingers("touchMove", [[2, 162, 250], [3, x, 150]]); await pause(150); }
    await pause(400);
    await fingers("touchEnd", []);
    const walked = await page.evaluate(() => window.sortie.player());
    const distance = Math.hypot(walked.x - dragged.x, walked.z - dragged.z);
    if (distance < 0.2) fail(`a thumb on the move stick walked ${distance.toFixed(3)}`);
    if (turned(dragged, walked) < 3) fail(`a drag beside the thumb on the stick turned ${turned(dragged, walked)} degrees`);
    console.log(`touch: a drag turned the view ${turned(before, dragged).toFixed(1)} degrees; the stick walked ` +
                `${distance.toFixed(2)} while another finger turned it ${turned(dragged, walked).toFixed(1)} degrees`);
  } finally {
    await page.close();
  }
}

(async () => {
  const server = await serve();
  const base = `http://127.0.0.1:${server.address().port}/`;
  const browser = await chromium.launch({executablePath: "/usr/bin/chromium", args: ["--no-sandbox"]});
  try {
    const phone = await browser.newPage({viewport: {width: 844, height: 390}, deviceScaleFactor: 2, hasTouch: true, isMobile: true});
    await phone.goto(base);
    await phone.evaluate(() => window.sortie.ready);
    await waitForScene(phone, "MainMenu", 60000);
    await phone.waitForTimeout(500);
    const menuColours = await colours(phone);
    if (menuColours < 50) fail(`the menu shows ${menuColours} colours: a blank or nearly blank canvas`);
    const menu = await phone.screenshot({path: path.join(outFolder, "phone_menu.png")});
    // The Start button stands in the middle of the menu, a little above its centre.
    await phone.touchscreen.tap(422, 144);
    await phone.waitForTimeout(800);
    const after = await phone.screenshot({path: path.join(outFolder, "phone_after_tap.png")});
    if (Buffer.compare(menu, after) === 0) fail("a tap on Start did not change the screen");
    console.log(`phone: menu reached with ${menuColours} colours; the tap on Start changed the screen`);

    await touchPlay(browser, base);

    // The level to play is stored as the mission opens (?level=03); a reload finds it in the
    // page's IndexedDB, and a second tab, which may not write, says so.
    const deskContext = await browser.newContext({viewport: {width: 1280, height: 720}, deviceScaleFactor: 1});
    const desk = await deskContext.newPage();
    await desk.goto(base + "?level=03");
    await desk.evaluate(() => window.sortie.ready);
    await waitForScene(desk, "Game", 30000);
    const stored = await desk.evaluate(() => window.sortie.key("LevelToPlay"));
    if (stored !== "03") fail(`the mission of level 03 stored LevelToPlay ${JSON.stringify(stored)}`);
    await desk.evaluate(() => window.sortie.saved());
    await desk.goto(base);
    await desk.evaluate(() => window.sortie.ready);
    await waitForScene(desk, "MainMenu", 60000);
    const kept = await desk.evaluate(() => window.sortie.key("LevelToPlay"));
    if (kept !== "03") fail(`after a reload LevelToPlay is ${JSON.stringify(kept)}, not the "03" stored before`);
    const second = await deskContext.newPage();
    await second.goto(base);
    await second.waitForFunction(() => document.getElementById("notice").textContent.includes("another tab"),
                                 null, {timeout: 30000});
    await second.close();
    console.log("store: the progress outlived a reload, and a second tab plays without writing");

    await desk.goto(base + "?level=01");
    await desk.evaluate(() => window.sortie.ready);
    await waitForScene(desk, "Game", 30000);
    const measured = await desk.evaluate(() => new Promise((resolve) => {
      const inner = Module._sortie_frame;
      let busy = 0, frames = 0;
      Module._sortie_frame = (t) => { const a = performance.now(); inner(t); busy += performance.now() - a; ++frames; };
      const began = performance.now();
      setTimeout(() => resolve({frames, busy, ms: performance.now() - began}), 3000);
    }));
    const fps = measured.frames * 1000 / measured.ms;
    const line = (`measure: 1280x720, level 01: ${fps.toFixed(1)} frames per second, ` +
                `${(measured.busy / Math.max(1, measured.frames)).toFixed(2)} ms of the main thread per frame ` +
                `(${(100 * measured.busy / measured.ms).toFixed(0)}% of one core in the game's frames)`);
    console.log(line);
    fs.writeFileSync(path.join(outFolder, "page_measure.txt"), line + "\n");
    await desk.screenshot({path: path.join(outFolder, "desktop_level01.png")});
  } finally {
    await browser.close();
    server.close();
  }
})().catch((e) => { console.error("page_in_chromium: " + e.message); process.exit(1); });
