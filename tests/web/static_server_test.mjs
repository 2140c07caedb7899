// The browser test's server: what it sends, and what it refuses to send from outside its folder.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { request } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { serve } from './static_server.mjs';

let scratch;
let site;
let server;

before(async () => {
  scratch = mkdtempSync(join(tmpdir(), 'sortie_server_'));
  site = join(scratch, 'site');
  mkdirSync(join(site, 'data'), { recursive: true });
  writeFileSync(join(site, 'index.html'), '<!doctype html>page');
  writeFileSync(join(site, 'game.wasm'), Buffer.from([0, 0x61, 0x73, 0x6d]));
  writeFileSync(join(site, 'data', 'levels.json'), '{}');
  writeFileSync(join(scratch, 'secret.txt'), 'outside the site');
  symlinkSync(join(scratch, 'secret.txt'), join(site, 'leak.txt'));
  server = await serve(site);
});

after(async () => {
  await server.close();
  rmSync(scratch, { recursive: true, force: true });
});

// Raw paths, sent as written: a URL object would tidy the dots away before they reach the server.
function get(path, method = 'GET') {
  const { hostname, port } = new URL(server.url);
  return new Promise((done, fail) => {
    const req = request({ host: hostname, port, path, method }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => done({ status: res.statusCode, type: res.headers['content-type'], body: Buffer.concat(chunks).toString() }));
    });
    req.on('error', fail);
    req.end();
  });
}

test('files are sent with the types a browser needs', async () => {
  const cases = [
    ['/', 200, 'text/html; charset=utf-8', '<!doctype html>page'],
    ['/index.html?demo', 200, 'text/html; charset=utf-8', '<!doctype html>page'],
    ['/game.wasm', 200, 'application/wasm', null],
    ['/data/levels.json', 200, 'application/json', '{}'],
    ['/data/', 404, null, null],
    ['/missing.js', 404, null, null],
  ];
  for (const [path, status, type, body] of cases) {
    const res = await get(path);
    assert.equal(res.status, status, path);
    if (type !== null) assert.equal(res.type, type, path);
    if (body !== null) assert.equal(res.body, body, path);
  }
  assert.deepEqual([...server.served.keys()].sort(), ['/', '/data/levels.json', '/game.wasm', '/index.html']);
});

test('nothing outside the folder is sent', async () => {
  for (const path of ['/../secret.txt', '/%2e%2e/secret.txt', '/data/..%2f..%2fsecret.txt', '/leak.txt',
                      '/%00index.html', '/..\\secret.txt', '/%E0%A4%A']) {
    const res = await get(path);
    assert.equal(res.status, 404, path);
    assert.ok(!res.body.includes('outside'), path);
  }
});

test('only reading methods are answered, and only on loopback', async () => {
  assert.equal((await get('/index.html', 'POST')).status, 405);
  const head = await get('/index.html', 'HEAD');
  assert.equal(head.status, 200);
  assert.equal(head.body, '');
  await assert.rejects(serve(site, { host: '0.0.0.0' }), /loopback only/);
});
