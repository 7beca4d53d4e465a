'use strict';

// better-sqlite3, synchronous calls on its own database file in the scratch
// data directory (write-ahead log, as this driver's databases use). The
// file it leaves is copied for the sqlite3 program.

const path = require('path');
const data = require('./data');
const Database = require('better-sqlite3');

const { dataDir, numRows, numPoints } = data.programArgs();
const table = 'bench_rows';
const selectAll = `select id, name, value from ${table}`;

async function main() {
  const db = new Database(path.join(dataDir, 'better-sqlite3.db'));
  db.pragma('journal_mode = WAL');
  const rows = data.makeRows(numRows);
  const results = {};

  results.insert = await data.median(() => {
    const insert = db.prepare(`insert into ${table} values (?, ?, ?)`);
    db.transaction(() => {
      for (const row of rows)
        insert.run(row[0], row[1], row[2]);
    })();
  }, () => {
    db.exec(`drop table if exists ${table}`);
    db.exec(`create table ${table} (id integer primary key, name text, value real)`);
  });

  const all = db.prepare(selectAll);
  results.fetchArrays = await data.median(() => {
    data.expectCount('fetchArrays', all.raw(true).all().length, numRows);
  });
  results.fetchObjects = await data.median(() => {
    data.expectCount('fetchObjects', all.raw(false).all().length, numRows);
  });
  results.iterate = await data.median(() => {
    let count = 0;
    for (const row of all.iterate())
      count += row.id > 0 ? 1 : 0;
    data.expectCount('iterate', count, numRows);
  });

  const ids = data.pointIds(numRows, numPoints);
  const point = db.prepare(`select name, value from ${table} where id = ?`);
  results.point = await data.median(() => {
    for (const id of ids) {
      if (point.get(id) === undefined)
        throw new Error(`point: no row ${id}`);
    }
  });
  db.close();
  data.report(results);
}

main().catch((err) => {
  console.error(`better-sqlite3: ${err.stack}`);
  process.exitCode = 1;
});
