'use strict';

// JSON from JavaScript: values bound into JSON columns and fetched back as
// plain values, large and nested values, the values that have no JSON
// form, and JSON text given to a column.

const { test, before, after } = require('node:test');
const assert = require('node:assert');
const { createDatabase } = require('./support/database');

const DB_TYPE_JSON = 2027;

const { varentadb, connectString, user, password } = createDatabase();
let conn;

before(async () => {
  conn = await varentadb._getConnection({ user, password, connectString });
  await conn._execute('create table docs (id number, doc json)', [], {});
});

after(() => conn._close({}));

async function store(id, val) {
  await conn._execute('insert into docs values (:1, :2)', [id, { type: DB_TYPE_JSON, val }], {});
}

async function fetchDoc(id) {
  const { resultSet } = await conn._execute(`select doc from docs where id = ${id}`, [], {});
  const rows = await resultSet._getRows(10, false, true);
  return rows[0][0];
}

test('every scalar kind, nested in objects and arrays, round-trips exactly', async () => {
  const value = {
    nul: null, yes: true, no: false, text: 'héllo 😀', empty: '',
    int: 42, negative: -0.25, tenth: 0.1, tiny: 5e-324, huge: -1.7976931348623157e308, minusZero: -0,
    third: 1 / 3, whole: 9007199254740991,
    when: new Date(Date.UTC(2024, 1, 29, 13, 14, 15, 678)), before: new Date(-1234),
    bytes: Buffer.from([0, 1, 254, 255]),
    list: [1, 'two', null, true, [[{ deep: [3] }]], {}],
    'név 名前': { 'ключ': 'значение' },
  };
  await store(1, value);
  const fetched = await fetchDoc(1);
  assert.deepStrictEqual(fetched, value);
  assert.deepStrictEqual(Object.keys(fetched), Object.keys(value));
  assert.ok(fetched.when instanceof Date && Buffer.isBuffer(fetched.bytes));

  // a top-level scalar or array is a document too; null binds SQL null
  await store(2, [1, [2]]);
  assert.deepStrictEqual(await fetchDoc(2), [1, [2]]);
  await store(3, 'just text');
  assert.strictEqual(await fetchDoc(3), 'just text');
  await store(4, null);
  assert.strictEqual(await fetchDoc(4), null);
});

test('objects with more than 64 fields and arrays with more than 64 elements', async () => {
  const value = { list: [] };
  for (let i = 0; i < 200; i++)
    value[`field${i}`] = i % 2 ? `v${i}` : i;
  for (let i = 0; i < 150; i++)
    value.list.push({ i });
  await store(10, value);
  assert.deepStrictEqual(await fetchDoc(10), value);
});

test('values without a JSON form are refused and nothing is stored', async () => {
  const cyclic = { a: 1 };
  cyclic.self = cyclic;
  for (const val of [{ f() {} }, [1, Symbol('s')], { n: 10n }, cyclic])
    await assert.rejects(store(20, val), /^Error: NJS-079: cannot convert from JavaScript value to JSON value$/);
  // numbers that JSON has no form for
  await assert.rejects(store(20, { nan: NaN }), /^Error: ZEL-1055: value is not a number \(NaN\)/);
  await assert.rejects(store(20, [Infinity]), /^Error: ZKV-01851: numeric overflow/);
  const { resultSet } = await conn._execute('select count(*) from docs where id = 20', [], {});
  assert.deepStrictEqual(await resultSet._getRows(1, false, true), [[0]]);
});

test('JSON text given to a JSON column, and malformed text refused', async () => {
  await conn._execute(`insert into docs values (30, '{"b": [1, 2.5, "x"], "a": {"n": null}}')`, [], {});
  assert.deepStrictEqual(await fetchDoc(30), { b: [1, 2.5, 'x'], a: { n: null } });
  await conn._execute('insert into docs values (31, :1)', ['{"bound": true}'], {});
  assert.deepStrictEqual(await fetchDoc(31), { bound: true });

  await assert.rejects(conn._execute(`insert into docs values (32, '{"a": 1,}')`, [], {}),
    (err) => err.errorNum === 40441 && /^ZKV-40441: JSON syntax error at byte 8/.test(err.message));
  const { resultSet } = await conn._execute('select count(*) from docs where id = 32', [], {});
  assert.deepStrictEqual(await resultSet._getRows(1, false, true), [[0]]);

  // fetched as a string, a JSON column gives its text
  varentadb.fetchAsString = [DB_TYPE_JSON];
  try {
    assert.strictEqual(await fetchDoc(30), '{"b":[1,2.5,"x"],"a":{"n":null}}');
    // a long document comes whole, however its text outgrows what is stored
    const value = { list: Array.from({ length: 500 }, (_, i) => [false, null, '\u0001', i]) };
    await store(33, value);
    assert.strictEqual(await fetchDoc(33), JSON.stringify(value));
  } finally {
    varentadb.fetchAsString = [];
  }
});

test('JSON out binds of RETURNING and JSON binds of many rows', async () => {
  const BIND_OUT = 3003;
  const result = await conn._execute('insert into docs values (40, :1) returning doc into :2',
    [{ type: DB_TYPE_JSON, val: { a: [1, { b: 'c' }] } }, { type: DB_TYPE_JSON, dir: BIND_OUT }], {});
  assert.deepStrictEqual(result.outBinds, [[{ a: [1, { b: 'c' }] }]]);

  await conn._executeMany('insert into docs values (:1, :2)', [[41, { n: 1 }], [42, [2]], [43, null]],
    { bindDefs: [{ type: 2010 }, { type: DB_TYPE_JSON }] });
  const { resultSet } = await conn._execute('select doc from docs where id between 41 and 43 order by id', [], {});
  assert.deepStrictEqual(await resultSet._getRows(10, false, true), [[{ n: 1 }], [[2]], [null]]);
});

test('a JSON interval has no JavaScript form, and damaged stored bytes fail the fetch', async () => {
  // the stored form written directly: "VJ", version 1, a year-to-month
  // interval of 1 year 2 months
  const interval = Buffer.from([0x56, 0x4a, 1, 10, 1, 0, 0, 0, 2, 0, 0, 0]);
  await conn._execute('insert into docs values (50, :1)', [interval], {});
  // raised while the rows are built, the error's string form is the message
  await assert.rejects(fetchDoc(50), /^Error: Error: NJS-078: unsupported data type 2016 in JSON value$/);
  await conn._execute('insert into docs values (51, :1)', [Buffer.from([0x56, 0x4a, 1, 3, 9])], {});
  await assert.rejects(fetchDoc(51), (err) => err.errorNum === 40443);
});
