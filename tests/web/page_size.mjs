// What a page costs to download: each file as a web server would send it compressed (gzip at its
// best level, as a static host precompresses), and the sum.
import { readFile } from 'node:fs/promises';
import { gzipSync, constants } from 'node:zlib';

/// The compressed limit of the page, in bytes (6 MB).
export const PAGE_LIMIT = 6_000_000;

/// [{ path, bytes, gzipped }] for each of `files` (a Map of path to file on disk), largest
/// compressed first, and their sums.
export async function weigh(files) {
  const rows = [];
  for (const [path, file] of files) {
    const data = await readFile(file);
    const gzipped = gzipSync(data, { level: constants.Z_BEST_COMPRESSION }).length;
    rows.push({ path, bytes: data.length, gzipped });
  }
  rows.sort((a, b) => b.gzipped - a.gzipped || a.path.localeCompare(b.path));
  const sum = (key) => rows.reduce((total, row) => total + row[key], 0);
  return { rows, bytes: sum('bytes'), gzipped: sum('gzipped') };
}

/// The weights as lines to print.
export function describe({ rows, bytes, gzipped }) {
  const kb = (n) => `${(n / 1000).toFixed(1)} kB`;
  const lines = rows.map((r) => `  ${r.path}: ${kb(r.bytes)}, ${kb(r.gzipped)} compressed`);
  lines.push(`  in all: ${kb(bytes)}, ${kb(gzipped)} compressed (limit ${kb(PAGE_LIMIT)})`);
  return lines;
}

// `node tests/web/page_size.mjs FILE...` prints the weights of the files named.
if (import.meta.url === `file://${process.argv[1]}`) {
  const files = new Map(process.argv.slice(2).map((f) => [f, f]));
  for (const line of describe(await weigh(files))) console.log(line);
}
