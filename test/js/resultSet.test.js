'use strict';

// Query results: row shapes, column names, fetch types and metadata, and
// the life of a result set (fetch sizes, release, close, its connection
// closing).

const { test, before, after } = require('node:test');
const assert = require('node:assert');
const { createDatabase } = require('./support/database');

const OUT_FORMAT_ARRAY = 4001, OUT_FORMAT_OBJECT = 4002;
const DB_TYPE_VARCHAR = 2001, DB_TYPE_RAW = 2006, DB_TYPE_NUMBER = 2010;

const { varentadb, connectString, user, password } = createDatabase();
let conn;

before(async () => {
  conn = await varentadb._getConnection({ user, password, connectString });
  await conn._execute('create table nums (n number(10), s varchar2(20), r raw(4), d binary_double)', [], {});
  await conn._executeMany('insert into nums values (:1, :2, :3, :4)',
    [[1, 'one', Buffer.from([1]), 0.5], [2, '', Buffer.alloc(0), null], [3, 'three', null, -2]], {});
  await conn._commit();
});

after(() => conn._close({}));

async function fetchAll(sql, options = {}) {
  const { resultSet, metaData } = await conn._execute(sql, [], options);
  return { rows: await resultSet._getRows(100, false, true), metaData };
}

test('duplicate column names get the smallest free suffix in object rows', async () => {
  const cases = [
    ['select n as id, n as id, n as id from nums where n = 1', ['ID', 'ID_1', 'ID_2']],
    ['select n as id, n as id_1, n as id from nums where n = 1', ['ID', 'ID_1', 'ID_2']],
  ];
  for (const [sql, names] of cases) {
    const { rows, metaData } = await fetchAll(sql, { outFormat: OUT_FORMAT_OBJECT });
    assert.deepStrictEqual(Object.keys(rows[0]), names);
    assert.deepStrictEqual(metaData.map((c) => c.name), names);
  }
  // array rows keep the names as the database gave them
  const { metaData } = await fetchAll(cases[0][0]);
  assert.deepStrictEqual(metaData.map((c) => c.name), ['ID', 'ID', 'ID']);
});

test('values by type, empty texts and bytes as null, fetch types by list and by name', async () => {
  const plain = await fetchAll('select n, s, r, d from nums order by n');
  assert.deepStrictEqual(plain.rows, [
    [1, 'one', Buffer.from([1]), 0.5], [2, null, null, null], [3, 'three', null, -2]]);
  assert.deepStrictEqual(plain.metaData, [{ name: 'N' }, { name: 'S' }, { name: 'R' }, { name: 'D' }]);

  const byName = await fetchAll('select n, d from nums where n = 1',
    { fetchInfo: { N: { type: DB_TYPE_VARCHAR }, D: { type: 0 } } });
  assert.deepStrictEqual(byName.rows, [['1', 0.5]]);

  varentadb.fetchAsString = [DB_TYPE_NUMBER];
  try {
    // 38 digits survive as text where a double would round them
    const big = '12345678901234567890123456789012345678';
    const listed = await fetchAll(`select n, ${big} from nums where n = 3`);
    assert.deepStrictEqual(listed.rows, [['3', big]]);
    // fetchInfo decides before the list
    const decided = await fetchAll('select n from nums where n = 3', { fetchInfo: { N: { type: 0 } } });
    assert.deepStrictEqual(decided.rows, [[3]]);
  } finally {
    varentadb.fetchAsString = [];
  }
});

test('extended metadata describes each column', async () => {
  const { metaData } = await fetchAll('select n, s, r, d from nums', { extendedMetaData: true });
  assert.deepStrictEqual(metaData[0], { name: 'N', fetchType: DB_TYPE_NUMBER, dbType: DB_TYPE_NUMBER,
    dbTypeName: 'NUMBER', nullable: true, precision: 10, scale: 0 });
  assert.deepStrictEqual(metaData[1], { name: 'S', fetchType: DB_TYPE_VARCHAR, dbType: DB_TYPE_VARCHAR,
    dbTypeName: 'VARCHAR2', nullable: true, byteSize: 20 });
  assert.deepStrictEqual(metaData[2], { name: 'R', fetchType: DB_TYPE_RAW, dbType: DB_TYPE_RAW,
    dbTypeName: 'RAW', nullable: true, byteSize: 4 });
  assert.strictEqual(metaData[3].dbTypeName, 'BINARY_DOUBLE');
});

test('fetching in pieces, a larger second fetch, release after and when done', async () => {
  const { resultSet } = await conn._execute('select n from nums order by n', [], { fetchArraySize: 7 });
  assert.strictEqual(resultSet._fetchArraySize, 7);
  assert.deepStrictEqual(resultSet._nestedCursorIndices, []);
  assert.deepStrictEqual(await resultSet._getRows(1, false, false), [[1]]);
  // more rows than the first fetch made room for
  assert.deepStrictEqual(await resultSet._getRows(5, false, true), [[2], [3]]);
  assert.throws(() => resultSet._getRows(1, false, false), /^Error: NJS-018: invalid ResultSet$/);
  // the metadata outlives the statement
  assert.deepStrictEqual(resultSet.metaData, [{ name: 'N' }]);

  const once = (await conn._execute('select n from nums order by n', [], {})).resultSet;
  assert.deepStrictEqual(await once._getRows(1, true, false), [[1]]);
  assert.throws(() => once._close(), /NJS-018/);
});

test('bad arguments, concurrent calls and closing', async () => {
  const { resultSet } = await conn._execute('select n from nums', [], {});
  const cases = [[[0, false, false], 1], [[-1, false, false], 1], [[1, 1, false], 2], [[1, false, 'x'], 3]];
  for (const [args, position] of cases) {
    assert.throws(() => resultSet._getRows(...args),
      new RegExp(`^Error: NJS-005: invalid value for parameter ${position}$`));
  }
  const pending = resultSet._getRows(1, false, false);
  assert.throws(() => resultSet._getRows(1, false, false), /^Error: NJS-017:/);
  assert.throws(() => resultSet._close(), /^Error: NJS-017:/);
  await pending;
  await resultSet._close();
  assert.throws(() => resultSet._getRows(1, false, false), /NJS-018/);
  assert.throws(() => resultSet._close(), /NJS-018/);
  assert.throws(() => resultSet._getRows.call({}, 1, false, false), /NJS-018/);
});

test('closing the connection ends its result sets', async () => {
  const other = await varentadb._getConnection({ user, password, connectString });
  const { resultSet } = await other._execute('select n from nums order by n', [], {});
  assert.deepStrictEqual(await resultSet._getRows(1, false, false), [[1]]);
  await other._close({});
  assert.throws(() => resultSet._getRows(1, false, false), /^Error: NJS-018/);
  assert.throws(() => resultSet._close(), /NJS-018/);
  assert.deepStrictEqual(resultSet.metaData, [{ name: 'N' }]);
});

test('unsupported column types fail the execute with NJS-010', async () => {
  await assert.rejects(conn._execute('select 1, interval \'1\' day from dual', [], {}),
    /^Error: NJS-010: unsupported data type 2015 in column 2$/);
});

test('every value type round-trips through a table', async () => {
  await conn._execute('create table kinds (n number, big number(38), f binary_float, d date, ' +
    'ts timestamp(3), tz timestamp with time zone, r raw(8), c clob, b blob, v varchar2(30))', [], {});
  const when = new Date(Date.UTC(1999, 11, 31, 23, 59, 58));
  const precise = new Date(Date.UTC(2024, 1, 29, 12, 30, 45, 123));
  const big = '98765432109876543210987654321098765432';
  await conn._execute('insert into kinds values (:n, :big, :f, :d, :ts, :tz, :r, :c, :b, :v)', {
    n: -12.5, big: { type: DB_TYPE_VARCHAR, val: big }, f: { type: 2007, val: 1.5 },
    d: when, ts: precise, tz: precise, r: Buffer.from('raw!'),
    c: { type: 2017, val: 'ç'.repeat(5000) }, b: { type: 2019, val: Buffer.alloc(70000, 7) },
    v: 'ünïcödé',
  }, {});
  varentadb.fetchAsString = [2017];
  varentadb.fetchAsBuffer = [2019];
  try {
    const [row] = (await fetchAll('select n, big, f, d, ts, tz, r, c, b, v from kinds',
      { fetchInfo: { BIG: { type: DB_TYPE_VARCHAR } } })).rows;
    assert.deepStrictEqual(row.slice(0, 7), [-12.5, big, 1.5, when, precise, precise, Buffer.from('raw!')]);
    assert.strictEqual(row[7], 'ç'.repeat(5000));
    assert.ok(row[8].equals(Buffer.alloc(70000, 7)));
    assert.strictEqual(row[9], 'ünïcödé');
  } finally {
    varentadb.fetchAsString = [];
    varentadb.fetchAsBuffer = [];
  }
  await conn._execute('drop table kinds', [], {});
});
