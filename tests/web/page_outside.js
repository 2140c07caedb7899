// The page's outside world in Debian's headless Chromium, driven by playwright-core: a host
// object of the page's own (window.sortieHost) answers the game's requests, and its result is
// logged as the simulated host's is; a result over the bridge's size is refused as an external
// host's line is. The switch request goes through the page's fetch to a service of this test's
// own on another loopback port, which answers cross-origin; the page sends the native form and
// logs the reply as the native build does, and a service address the native rule refuses is
// refused in the page too. A short play recorded in the page (window.sortie.recording()) replays
// with the native program's `sortie script` and passes.
// Usage: node tests/web/page_outside.js PLAYWRIGHT_CORE PAGE_FOLDER NATIVE_SORTIE
"use strict";
const http = require("http");
const fs = require("fs");
const path = require("path");
const os = require("os");
const { spawnSync } = require("child_process");
const [playwright, pageFolder, native] = process.argv.slice(2);
const { chromium } = require(playwright);

const types = {".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm", ".data": "application/octet-stream"};

function listen(server) {
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(`http://127.0.0.1:${server.address().port}/`)));
}

// Only the page's own files, by name: nothing outside its folder is served.
function pageServer() {
  const root = fs.realpathSync(pageFolder);
  return http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, "http://127.0.0.1").pathname).replace(/^\/+/, "") || "index.html";
    const file = path.join(root, name);
    if (path.dirname(file) !== root || !fs.existsSync(file)) { res.writeHead(404); res.end(); return; }
    res.writeHead(200, {"Content-Type": types[path.extname(file)] || "application/octet-stream"});
    fs.createReadStream(file).pipe(res);
  });
}

// The configuration service: every request's method and body kept; the reply is the switches'
// double-encoded object, allowed to any origin.
const kSwitchReply = JSON.stringify(JSON.stringify({status: "1", data: {}}));
function configServer(seen) {
  return http.createServer((req, res) => {
    let body = "";
    req.on("data", (c) => { body += c; });
    req.on("end", () => {
      seen.push({method: req.method, body, type: req.headers["content-type"] || ""});
      res.writeHead(200, {"Content-Type": "text/plain", "Access-Control-Allow-Origin": req.headers.origin || "*"});
      res.end(kSwitchReply);
    });
  });
}

function fail(why) { throw new Error(why); }

// Opens `url` and gives the console's lines so far whenever asked.
async function open(browser, url, initScript) {
  const page = await browser.newPage({viewport: {width: 1280, height: 720}});
  const lines = [];
  page.on("console", (m) => lines.push(m.text()));
  if (initScript) await page.addInitScript(initScript);
  await page.goto(url);
  await page.evaluate(() => window.sortie.ready);
  return {page, lines};
}

// The menu's watch-a-video button, at the left of the menu at 1280x720, asks the host for a video.
async function askForVideo(tab) {
  await tab.page.waitForFunction(() => window.sortie.scene() === "MainMenu", null, {timeout: 60000, polling: 100});
  await tab.page.mouse.click(170, 300);
}

async function waitForLine(tab, test, what, ms = 30000) {
  for (const until = Date.now() + ms; Date.now() < until; await tab.page.waitForTimeout(100)) {
    const found = tab.lines.find(test);
    if (found !== undefined) return found;
  }
  fail(`${what} never showed; the page's console said:\n${tab.lines.join("\n")}`);
}

(async () => {
  const page = pageServer();
  const seen = [];
  const config = configServer(seen);
  const base = await listen(page);
  const service = await listen(config);
  const browser = await chromium.launch({executablePath: "/usr/bin/chromium", args: ["--no-sandbox"]});
  try {
    const result = (line) => /^==============\{/.test(line);

    // The simulated host's answer to a video request, as the page gives it by default.
    const simulated = await open(browser, base);
    await askForVideo(simulated);
    const simulatedLine = await waitForLine(simulated, result, "the simulated host's result");
    await simulated.page.close();

    // The page's own host object: it keeps what it was sent and answers as the simulated host
    // does; then a result past the bridge's size, which must be refused, not delivered.
    const own = await open(browser, base + "?config-url=" + encodeURIComponent(service), () => {
      window.hostSent = [];
      window.sortieHost = {
        receive(message) {
          window.hostSent.push(message);
          const cmd = JSON.parse(message).cmd;
          const answer = {"6": {cmd: "8", flag: "1"}, "7": {cmd: "9", flag: "1"}}[cmd];
          if (answer) window.sortie.hostResult(JSON.stringify(answer));
        },
      };
    });
    await askForVideo(own);
    const ownLine = await waitForLine(own, result, "the page's host's result");
    if (ownLine !== simulatedLine) fail(`the page's host gave ${ownLine}, the simulated host ${simulatedLine}`);
    const sent = await own.page.evaluate(() => window.hostSent);
    if (!sent.length || sent.some((m) => typeof m !== "string" || m.includes("\n"))) fail(`the host object was sent ${JSON.stringify(sent)}`);
    await own.page.evaluate(() => window.sortie.hostResult(JSON.stringify({cmd: "8", flag: "1", pad: "x".repeat(70000)})));
    await waitForLine(own, (l) => /^android: a line of \d+ bytes from the page's host window\.sortieHost is refused: a result message is at most 65536 bytes$/.test(l),
                      "the refusal of an oversized result");
    // A text of two lines is two results, in order, the "\r" before a line break dropped; a flood
    // past the backlog is dropped and counted, the rest delivered.
    await own.page.evaluate(() => window.sortie.hostResult('{"cmd":"0","n":"1"}\r\n{"cmd":"0","n":"2"}'));
    await waitForLine(own, (l) => l === '=============={"cmd":"0","n":"2"}', "the second line of a two-line result");
    const first = own.lines.indexOf('=============={"cmd":"0","n":"1"}');
    if (first < 0 || first > own.lines.indexOf('=============={"cmd":"0","n":"2"}')) fail("a two-line result did not give its lines in order");
    await own.page.evaluate(() => window.sortie.hostResult('{"cmd":"0"}\n'.repeat(1100)));
    await waitForLine(own, (l) => /^android: 76 lines from the page's host window\.sortieHost are dropped: /.test(l), "the count of a flood's dropped lines");
    console.log(`page host: sent ${sent.join(" ")}; answered ${ownLine}, as the simulated host; an oversized result refused, a flood cut`);

    // The switch request reached the service with the native form, and its reply was logged.
    await waitForLine(own, (l) => l === "===================" + kSwitchReply, "the service's reply in the log");
    const post = seen.find((s) => s.method === "POST");
    if (!post) fail(`the service saw ${JSON.stringify(seen)}`);
    const form = new URLSearchParams(post.body);
    if (![...form.keys()].join(",").match(/^gameid,platid,versionnumber$/) || !post.type.startsWith("application/x-www-form-urlencoded"))
      fail(`the switch request sent ${post.type} ${post.body}`);
    await own.page.close();
    console.log(`switch request: ${post.body} through the page's fetch, the reply logged`);

    // Plain http to another machine is refused before anything is sent, as natively. The name is
    // under .invalid, which no resolver answers, so not even a broken rule could reach a machine.
    const before = seen.length;
    const refused = await open(browser, base + "?config-url=" + encodeURIComponent("http://example.invalid/"));
    await waitForLine(refused, (l) => l.includes("plain http to example.invalid is refused: only https, or http to a loopback address"),
                      "the refusal of plain http to another machine");
    if (seen.length !== before) fail("a refused service address still reached the service");
    await refused.page.close();

    // A short play in the page: the mission of level 01, its objective tapped away, walked forward and to the side, the
    // view turned by the arrow keys, paused and resumed by Escape. Its recording must replay
    // natively to the same end.
    const played = await open(browser, base + "?level=01");
    await played.page.waitForFunction(() => window.sortie.scene() === "Game", null, {timeout: 30000, polling: 100});
    await played.page.waitForTimeout(500);
    await played.page.mouse.click(640, 500);  // the objective's continue button, at 1280x720
    await played.page.waitForTimeout(300);
    for (const [key, ms] of [["KeyW", 700], ["KeyD", 300], ["ArrowLeft", 300], ["Escape", 50], ["Escape", 50], ["KeyW", 400]]) {
      await played.page.keyboard.down(key);
      await played.page.waitForTimeout(ms);
      await played.page.keyboard.up(key);
      await played.page.waitForTimeout(150);
    }
    const script = await played.page.evaluate(() => window.sortie.recording());
    await played.page.close();
    for (const want of [/^start-at Game$/m, /^tap /m, /^input move 1 0$/m, /^input turn /m, /^key /m, /^expect-scene Game$/m])
      if (!want.test(script)) fail(`the page's recording lacks ${want}:\n${script}`);
    const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "sortie-page-recording-"));
    try {
      const file = path.join(scratch, "page.sortie");
      fs.writeFileSync(file, script);
      // Settings and state of the run's own, so nothing of the player's is read or written.
      const env = {...process.env, HOME: scratch, XDG_CONFIG_HOME: scratch, XDG_STATE_HOME: scratch, XDG_DATA_HOME: scratch};
      const run = spawnSync(native, ["script", file], {env, encoding: "utf8", timeout: 120000});
      if (run.status !== 0) fail(`the page's recording did not replay natively (status ${run.status}):\n${run.stdout}${run.stderr}\n${script}`);
    } finally {
      fs.rmSync(scratch, {recursive: true, force: true});
    }
    console.log(`recording: ${script.split("\n").length} lines from the page replayed natively by sortie script`);
  } finally {
    await browser.close();
    page.close();
    config.close();
  }
})().catch((e) => { console.error(e.stack || String(e)); process.exit(1); });
