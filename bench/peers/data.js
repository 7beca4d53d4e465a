'use strict';

// The rows every system loads and the timing every system's program uses:
// (integer, text of 20 to 40 characters, double) from a fixed seed, and the
// median of five timed runs after one warm-up.

const seed = 0x5eed1234;
const letters = 'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ';

// mulberry32: small, fast and the same on every machine
function generator(state) {
  return () => {
    state = (state + 0x6d2b79f5) | 0;
    let t = Math.imul(state ^ (state >>> 15), 1 | state);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// rows as arrays [id, name, value]; ids run from 1
function makeRows(count) {
  const random = generator(seed);
  const rows = new Array(count);
  for (let i = 0; i < count; i++) {
    const length = 20 + Math.floor(random() * 21);
    let name = '';
    for (let c = 0; c < length; c++)
      name += letters[Math.floor(random() * letters.length)];
    rows[i] = [i + 1, name, Math.round(random() * 1e8) / 100];
  }
  return rows;
}

// the ids of the point queries, spread over the table
function pointIds(numRows, count) {
  const random = generator(seed + 1);
  const ids = new Array(count);
  for (let i = 0; i < count; i++)
    ids[i] = 1 + Math.floor(random() * numRows);
  return ids;
}

const warmups = 1;
const timedRuns = 5;

// Times `run` (sync or async) once to warm up and then five times; the
// median in milliseconds. `before` prepares each run outside the timing.
async function median(run, before) {
  const times = [];
  for (let i = 0; i < warmups + timedRuns; i++) {
    if (before)
      await before();
    const started = process.hrtime.bigint();
    await run();
    const elapsed = Number(process.hrtime.bigint() - started) / 1e6;
    if (i >= warmups)
      times.push(elapsed);
  }
  times.sort((a, b) => a - b);
  return times[Math.floor(times.length / 2)];
}

// Fails a run whose row count is not the table's.
function expectCount(what, got, wanted) {
  if (got !== wanted)
    throw new Error(`${what}: ${got} rows instead of ${wanted}`);
}

// The options a system's program is started with:
// node SYSTEM.js DATA_DIR NUM_ROWS NUM_POINT_QUERIES
function programArgs() {
  const [dataDir, numRows, numPoints] = process.argv.slice(2);
  return { dataDir, numRows: Number(numRows), numPoints: Number(numPoints) };
}

// A system's program prints its medians as one JSON line.
function report(results) {
  process.stdout.write(`${JSON.stringify(results)}\n`);
}

module.exports = { makeRows, pointIds, median, expectCount, programArgs, report };
