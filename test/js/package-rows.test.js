'use strict';

// Rows the package makes out of the columns the add-on fetches: the same
// rows as the add-on's own row builder gives, in both shapes, for every
// kind of column with nulls among them; rounds larger than one call's
// arguments; and column names no assignment may take.

const { test, before, after } = require('node:test');
const assert = require('node:assert');
const { createDatabase } = require('./support/database');

const { connectString, user, password } = createDatabase();
const varentadb = require('../..');
let conn;

before(async () => {
  conn = await varentadb.getConnection({ user, password, connectString });
  await conn.execute('create table mixed (i number(9), n number(12,2), d binary_double, ' +
    'f binary_float, v varchar2(20), c char(3), t timestamp(3), r raw(4), l clob)');
  await conn.execute('insert into mixed values (7, -1.25, 0.5, 1.5, \'seven\', \'ab\', :t, :r, \'long\')',
    { t: new Date(Date.UTC(2024, 1, 29, 12, 30, 45, 123)), r: Buffer.from([1, 2]) });
  await conn.execute('insert into mixed (i, v) values (null, \'\')');
  await conn.execute('insert into mixed (i, n, d, v) values (-9, 0, -2.5e300, \'ünï\')');
  await conn.commit();
});

after(() => conn.close());

// the rows of the add-on's own builder, as the oracle
async function nativeRows(sql, outFormat) {
  const { resultSet } = await conn._execute(sql, [], { outFormat });
  return resultSet._getRows(100, false, true);
}

test('rows made in JavaScript equal the add-on\'s rows, nulls included', async () => {
  const sql = 'select i, n, d, f, v, c, t, r, l, i as i from mixed order by v nulls first';
  for (const outFormat of [varentadb.OUT_FORMAT_ARRAY, varentadb.OUT_FORMAT_OBJECT]) {
    const expected = await nativeRows(sql, outFormat);
    const { rows } = await conn.execute(sql, [], { outFormat });
    // LOBs are objects of their own: compared by their contents
    for (const set of [expected, rows]) {
      for (const row of set) {
        const key = Array.isArray(row) ? 8 : 'L';
        row[key] = row[key] === null ? null : await row[key].getData();
      }
    }
    assert.deepStrictEqual(rows, expected);
  }
  const [first] = (await conn.execute(sql, [], { outFormat: varentadb.OUT_FORMAT_OBJECT })).rows;
  assert.deepStrictEqual(Object.keys(first), ['I', 'N', 'D', 'F', 'V', 'C', 'T', 'R', 'L', 'I_1']);
  assert.strictEqual(first.I, null);
});

test('a round larger than one call takes as arguments keeps every row', async () => {
  await conn.execute('create table many (id number(9), name varchar2(10))');
  const numRows = 9000;
  await conn.executeMany('insert into many values (:1, :2)',
    Array.from({ length: numRows }, (_, i) => [i, i % 3 === 0 ? null : `n${i}`]));
  const { rows } = await conn.execute('select id, name from many order by id', [],
    { fetchArraySize: numRows + 10 });
  assert.strictEqual(rows.length, numRows);
  assert.deepStrictEqual([rows[0], rows[8998], rows[8999]], [[0, null], [8998, 'n8998'], [8999, 'n8999']]);

  const seen = [];
  const rs = (await conn.execute('select id from many order by id', [],
    { resultSet: true, fetchArraySize: 4000 })).resultSet;
  for await (const row of rs)
    seen.push(row[0]);
  assert.deepStrictEqual(seen, Array.from({ length: numRows }, (_, i) => i));
  await conn.execute('drop table many');
});

test('a column named __proto__ is a property of the row, not its prototype', async () => {
  const { rows } = await conn.execute('select 1 as "__proto__", 2 as "b" from dual', [],
    { outFormat: varentadb.OUT_FORMAT_OBJECT });
  assert.strictEqual(Object.getPrototypeOf(rows[0]), Object.prototype);
  assert.deepStrictEqual(Object.entries(rows[0]), [['__proto__', 1], ['b', 2]]);
});

test('an execute that fetches its first round keeps maxRows and exact rounds right', async () => {
  await conn.execute('create table exact (id number(9))');
  await conn.executeMany('insert into exact values (:1)', Array.from({ length: 6 }, (_, i) => [i]));
  const ids = (rows) => rows.map((row) => row[0]);
  const cases = [
    // [fetchArraySize, maxRows, ids expected]
    [6, 0, [0, 1, 2, 3, 4, 5]], [3, 0, [0, 1, 2, 3, 4, 5]], [4, 0, [0, 1, 2, 3, 4, 5]],
    [10, 2, [0, 1]], [2, 2, [0, 1]], [3, 6, [0, 1, 2, 3, 4, 5]], [4, 5, [0, 1, 2, 3, 4]]
  ];
  for (const [fetchArraySize, maxRows, expected] of cases) {
    const { rows } = await conn.execute('select id from exact order by id', [], { fetchArraySize, maxRows });
    assert.deepStrictEqual(ids(rows), expected, `fetchArraySize ${fetchArraySize}, maxRows ${maxRows}`);
  }
  await conn.execute('drop table exact');
});

test('executes one after another get their own values when the last one\'s column variables serve them', async () => {
  // [sql, fetchArraySize, rows expected]; alike columns take the variables
  // the execute before left, in any position, nulls and sizes included
  const cases = [
    ['select v from mixed where i = 7', 100, [['seven']]],
    ['select v from mixed where i is null', 100, [[null]]],
    ['select i, v from mixed order by i nulls first', 100, [[null, null], [-9, 'ünï'], [7, 'seven']]],
    ['select v, i from mixed where i = -9', 1, [['ünï', -9]]],
    ['select v, i from mixed order by i', 100, [['ünï', -9], ['seven', 7], [null, null]]],
    ['select c, v from mixed where i = 7', 100, [['ab ', 'seven']]],
    ['select i from mixed where i = 0', 100, []]
  ];
  const { resultSet } = await conn.execute('select i from mixed order by i', [],
    { resultSet: true, fetchArraySize: 1 });
  assert.deepStrictEqual(await resultSet.getRow(), [-9]);
  for (const [sql, fetchArraySize, expected] of cases) {
    const { rows } = await conn.execute(sql, [], { fetchArraySize });
    assert.deepStrictEqual(rows, expected, sql);
  }
  // a result set open meanwhile keeps its own
  assert.deepStrictEqual(await resultSet.getRows(), [[7], [null]]);
});

test('an execute whose first round held every row gives the metadata and rows of a result set', async () => {
  const sql = 'select i, v, i from mixed order by i';
  for (const options of [{}, { extendedMetaData: true }, { outFormat: varentadb.OUT_FORMAT_OBJECT }]) {
    const direct = await conn.execute(sql, [], options);
    const { resultSet } = await conn.execute(sql, [], { ...options, resultSet: true });
    assert.deepStrictEqual(direct.metaData, resultSet.metaData, JSON.stringify(options));
    assert.deepStrictEqual(direct.rows, await resultSet.getRows(), JSON.stringify(options));
    assert.deepStrictEqual(Object.keys(direct), ['metaData', 'rows']);
  }
});
