// A small static server for the browser test: one folder of files on a loopback address, GET and
// HEAD only, nothing outside the folder. It remembers what it served, so the test can weigh what a
// player's browser really downloads rather than everything that happens to lie in the folder.
import { createServer } from 'node:http';
import { createReadStream } from 'node:fs';
import { realpath, stat } from 'node:fs/promises';
import { extname, join, resolve, sep } from 'node:path';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.json': 'application/json',
  '.css': 'text/css; charset=utf-8',
  '.png': 'image/png',
  '.ttf': 'font/ttf',
  '.otf': 'font/otf',
  '.woff2': 'font/woff2',
  '.wav': 'audio/wav',
  '.ogg': 'audio/ogg',
  '.data': 'application/octet-stream',
};

const LOOPBACK = new Set(['127.0.0.1', '::1']);

/// The file under `root` that `urlPath` names, or null when it names none there: a path that
/// climbs out (.., an encoded slash, a link pointing elsewhere) is refused, never followed.
export async function resolveInside(root, urlPath) {
  let path;
  try {
    path = decodeURIComponent(urlPath.split('?')[0].split('#')[0]);
  } catch {
    return null;
  }
  if (path.includes('\0') || path.includes('\\')) return null;
  if (path.endsWith('/')) path += 'index.html';
  const base = await realpath(root);
  const wanted = resolve(base, '.' + join('/', path));
  let real;
  try {
    real = await realpath(wanted);
  } catch {
    return null;
  }
  if (real !== base && !real.startsWith(base + sep)) return null;
  const info = await stat(real);
  return info.isFile() ? real : null;
}

/// Serves `root` on `host` (loopback only) at a free port, or `port` when given. Resolves to
/// { url, served, close }: `served` maps each path sent whole to its file.
export async function serve(root, { host = '127.0.0.1', port = 0, headers = {} } = {}) {
  if (!LOOPBACK.has(host)) throw new Error(`the test server listens on loopback only, not ${host}`);
  const served = new Map();
  const server = createServer(async (req, res) => {
    if (req.method !== 'GET' && req.method !== 'HEAD') {
      res.writeHead(405, { allow: 'GET, HEAD' }).end();
      return;
    }
    const urlPath = new URL(req.url, 'http://localhost').pathname;
    let file = null;
    try {
      file = await resolveInside(root, urlPath);
    } catch {
      file = null;
    }
    if (file === null) {
      res.writeHead(404, { 'content-type': 'text/plain; charset=utf-8' }).end('not found\n');
      return;
    }
    const type = TYPES[extname(file).toLowerCase()] ?? 'application/octet-stream';
    res.writeHead(200, { 'content-type': type, 'cache-control': 'no-store', ...headers });
    if (req.method === 'HEAD') {
      res.end();
      return;
    }
    createReadStream(file)
      .on('error', () => res.destroy())
      .on('end', () => served.set(urlPath, file))
      .pipe(res);
  });
  await new Promise((ok, fail) => {
    server.once('error', fail);
    server.listen(port, host, ok);
  });
  const { port: bound } = server.address();
  const url = `http://${host.includes(':') ? `[${host}]` : host}:${bound}/`;
  return {
    url,
    served,
    close: () =>
      new Promise((ok) => {
        server.closeAllConnections?.();
        server.close(() => ok());
      }),
  };
}
