'use strict';

// sqlite3, the callback driver, on a copy of better-sqlite3's file (the
// same engine's format, loaded once).

const path = require('path');
const data = require('./data');
const sqlite3 = require('sqlite3');

const { dataDir, numRows, numPoints } = data.programArgs();
const selectAll = 'select id, name, value from bench_rows';

// a callback call as a promise
function call(target, method, ...args) {
  return new Promise((resolve, reject) => {
    target[method](...args, (err, result) => (err ? reject(err) : resolve(result)));
  });
}

async function main() {
  const db = await new Promise((resolve, reject) => {
    const opened = new sqlite3.Database(path.join(dataDir, 'sqlite3.db'),
      (err) => (err ? reject(err) : resolve(opened)));
  });
  const results = {};

  results.fetchAll = await data.median(async () => {
    data.expectCount('fetchAll', (await call(db, 'all', selectAll)).length, numRows);
  });
  results.each = await data.median(async () => {
    let count = 0;
    await new Promise((resolve, reject) => {
      db.each(selectAll, (err, row) => {
        if (!err && row.id > 0)
          count++;
      }, (err) => (err ? reject(err) : resolve()));
    });
    data.expectCount('each', count, numRows);
  });

  const ids = data.pointIds(numRows, numPoints);
  const point = db.prepare('select name, value from bench_rows where id = ?');
  results.point = await data.median(async () => {
    for (const id of ids) {
      if ((await call(point, 'get', id)) === undefined)
        throw new Error(`point: no row ${id}`);
    }
  });
  await call(point, 'finalize');
  await call(db, 'close');
  data.report(results);
}

main().catch((err) => {
  console.error(`sqlite3: ${err.stack}`);
  process.exitCode = 1;
});
