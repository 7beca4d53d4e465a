'use strict';

// The driver's main paths from JavaScript: 1,000,000 rows of NUMBER(9),
// VARCHAR2(40) and BINARY_DOUBLE inserted with one _executeMany, then
// fetched with _execute and _getRows in arrays of 1,000 rows as arrays and
// as objects. Prints rows per second; --quick uses 100,000 rows.

const path = require('path');

process.env.VARENTA_BUILD_DIR = process.env.VARENTA_BUILD_DIR ||
  path.join(__dirname, '..', '..', 'build');
const { createDatabase } = require('../../test/js/support/database');

const numRows = process.argv.includes('--quick') ? 100000 : 1000000;
const fetchSize = 1000;

function rate(label, count, started) {
  const seconds = Number(process.hrtime.bigint() - started) / 1e9;
  console.log(`${label.padEnd(28)} ${Math.round(count / seconds).toLocaleString('en')} rows/s`);
}

async function main() {
  const { varentadb, connectString, user, password } = createDatabase();
  const conn = await varentadb._getConnection({ user, password, connectString });
  await conn._execute('create table bench_rows (id number(9), name varchar2(40), value binary_double)', [], {});
  const rows = [];
  for (let i = 0; i < numRows; i++)
    rows.push([i, `row number ${i} of the benchmark`, i * 0.5]);

  let started = process.hrtime.bigint();
  await conn._executeMany('insert into bench_rows values (:1, :2, :3)', rows, {
    bindDefs: [{ type: varentadb.DB_TYPE_NUMBER }, { type: varentadb.DB_TYPE_VARCHAR, maxSize: 40 },
      { type: varentadb.DB_TYPE_BINARY_DOUBLE }] });
  rate('insert (executeMany)', numRows, started);
  await conn._commit();

  for (const [label, outFormat] of [['fetch as arrays', 4001], ['fetch as objects', 4002]]) {
    started = process.hrtime.bigint();
    const { resultSet } = await conn._execute('select id, name, value from bench_rows', [],
      { outFormat, fetchArraySize: fetchSize });
    let fetched = 0;
    for (;;) {
      const batch = await resultSet._getRows(fetchSize, false, true);
      if (batch.length === 0)
        break;
      fetched += batch.length;
    }
    rate(label, fetched, started);
  }
  await conn._close({});
}

main().catch((err) => {
  console.error(`The benchmark failed: ${err.message}`);
  process.exitCode = 1;
});
