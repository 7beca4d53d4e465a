'use strict';

// This driver beside better-sqlite3, sqlite3 and node-postgres on the same
// machine: 1,000,000 rows (integer, text of 20 to 40 characters, double)
// from a fixed seed, each system on a file of its own in one scratch data
// directory. Each system runs in a process of its own (bench/peers/), every
// figure the median of five runs after a warm-up, in milliseconds; ratio =
// the peer's time / ours, higher is better. --quick: 100,000 rows.
// The peers come from bench/package.json (bash bench/installPeers).

const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');

const quick = process.argv.includes('--quick');
const numRows = quick ? 100000 : 1000000;
const numPoints = quick ? 10000 : 100000;
const peersDir = path.join(__dirname, '..', 'peers');

// Runs one system's program; its medians, or why there are none.
function runSystem(name, dataDir) {
  const child = spawnSync(process.execPath, [path.join(peersDir, `${name}.js`), dataDir,
    String(numRows), String(numPoints)], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'],
    maxBuffer: 1 << 20 });
  if (child.status !== 0) {
    const missing = /Cannot find module '(better-sqlite3|sqlite3|pg)'/.exec(child.stderr);
    const reason = missing ? `${missing[1]} is not installed (bash bench/installPeers)` :
      `failed: ${child.stderr.split('\n').filter((line) => /error|failed/i.test(line)).slice(0, 3).join(' ')}`;
    return { skipped: reason };
  }
  return JSON.parse(child.stdout.trim().split('\n').pop());
}

const pointLabel = `point query by key, ${numPoints.toLocaleString('en')} times`;
const fetchLabel = `all ${numRows.toLocaleString('en')} rows`;
// operation, our figure, the peers' figures, the targets
const operations = [
  { label: `insert ${numRows.toLocaleString('en')} rows, one transaction`, ours: 'insert',
    peers: { 'better-sqlite3': 'insert' }, target: '>= 1.0 vs better-sqlite3' },
  { label: `fetch ${fetchLabel} as arrays`, ours: 'fetchArrays',
    peers: { 'better-sqlite3': 'fetchArrays', sqlite3: 'fetchAll', 'node-postgres': 'fetchArrays' },
    target: '>= 1.0 vs better-sqlite3, >= 1.5 vs sqlite3' },
  { label: `fetch ${fetchLabel} as objects`, ours: 'fetchObjects',
    peers: { 'better-sqlite3': 'fetchObjects', sqlite3: 'fetchAll', 'node-postgres': 'fetchObjects' },
    target: '>= 1.0 vs better-sqlite3' },
  { label: 'stream all rows (queryStream)', ours: 'stream',
    peers: { 'better-sqlite3': 'iterate', sqlite3: 'each' }, target: '>= 1.0 vs better-sqlite3' },
  { label: 'iterate all rows (result set)', ours: 'iterate',
    peers: { 'better-sqlite3': 'iterate', sqlite3: 'each' }, target: '>= 1.0 vs better-sqlite3' },
  { label: pointLabel, ours: 'point', peers: { 'better-sqlite3': 'point', sqlite3: 'point' },
    target: '>= 0.5 vs better-sqlite3, >= 1.0 vs sqlite3' },
  { label: '4 aggregates: one connection in turn', ours: 'aggregatesSerial', peers: {} },
  { label: '4 aggregates: 4 pooled connections', ours: 'aggregatesPooled', peers: {},
    target: '>= 3.0 vs in turn', speedup: 'aggregatesSerial' },
  { label: 'pool acquire + query + release, 8 callers', ours: 'poolTrivial',
    peers: { 'node-postgres': 'poolTrivial' }, target: 'for reference' }
];
const peerNames = ['better-sqlite3', 'sqlite3', 'node-postgres'];

function formatMs(value) {
  return value === undefined ? '-' : value.toFixed(value < 100 ? 1 : 0);
}

function printTable(results) {
  const header = ['operation', 'varentadb ms', ...peerNames.map((p) => `${p} ms`),
    ...peerNames.map((p) => `ratio ${p}`), 'target'];
  const lines = [header];
  for (const op of operations) {
    const ours = results.varentadb[op.ours];
    const times = peerNames.map((p) => results[p][op.peers[p]]);
    const ratios = times.map((t) => (t === undefined || !ours ? '-' : (t / ours).toFixed(2)));
    if (op.speedup)
      ratios[0] = `${(results.varentadb[op.speedup] / ours).toFixed(2)} (vs in turn)`;
    lines.push([op.label, formatMs(ours), ...times.map(formatMs), ...ratios, op.target || '']);
  }
  const widths = header.map((_, i) => Math.max(...lines.map((l) => l[i].length)));
  for (const line of lines)
    console.log(line.map((cell, i) => (i === 0 || i === line.length - 1 ?
      cell.padEnd(widths[i]) : cell.padStart(widths[i]))).join('  ').trimEnd());
}

function main() {
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'varenta-peers-'));
  const results = {};
  try {
    console.log(`${numRows.toLocaleString('en')} rows, median of 5 runs after a warm-up`);
    results.varentadb = runSystem('varentadb', dataDir);
    if (results.varentadb.skipped)
      throw new Error(`varentadb ${results.varentadb.skipped}`);
    results['better-sqlite3'] = runSystem('betterSqlite3', dataDir);
    const loaded = path.join(dataDir, 'better-sqlite3.db');
    if (fs.existsSync(loaded)) {
      fs.copyFileSync(loaded, path.join(dataDir, 'sqlite3.db'));
      results.sqlite3 = runSystem('sqlite3', dataDir);
    } else {
      results.sqlite3 = { skipped: 'needs the file better-sqlite3 loads' };
    }
    results['node-postgres'] = runSystem('postgres', dataDir);
    for (const name of peerNames) {
      if (results[name].skipped)
        console.log(`${name}: skipped, ${results[name].skipped}`);
    }
    printTable(results);
  } finally {
    fs.rmSync(dataDir, { recursive: true, force: true });
  }
}

try {
  main();
} catch (err) {
  console.error(`The peers' benchmark failed: ${err.message}`);
  process.exitCode = 1;
}
