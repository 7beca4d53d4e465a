'use strict';

// Running SQL from a Connection: binds and their types, out and array
// binds, options, results, executeMany, and bad input that must leave the
// session usable.

const { test, before, after } = require('node:test');
const assert = require('node:assert');
const { createDatabase } = require('./support/database');

const BIND_IN = 3001, BIND_INOUT = 3002, BIND_OUT = 3003;
const DB_TYPE_VARCHAR = 2001, DB_TYPE_ROWID = 2005, DB_TYPE_RAW = 2006;
const DB_TYPE_BINARY_INTEGER = 2009, DB_TYPE_NUMBER = 2010;
const DB_TYPE_CURSOR = 2021;

const { varentadb, connectString, user, password } = createDatabase();
let conn;

before(async () => {
  conn = await varentadb._getConnection({ user, password, connectString });
  await conn._execute('create table items (id number(9), name varchar2(10), data raw(10))', [], {});
  await conn._commit();
});

after(() => conn._close({}));

async function query(sql, binds = [], options = {}) {
  const result = await conn._execute(sql, binds, options);
  const rows = await result.resultSet._getRows(1000, false, true);
  return { rows, metaData: result.metaData };
}

test('binds round-trip their inferred types by position and by name', async () => {
  const cases = [
    [42, 42], [-1.25, -1.25], ['x', 'x'], ['', null], [null, null],
    [undefined, null], [Buffer.from([1, 2, 250]), Buffer.from([1, 2, 250])],
    [new Date(Date.UTC(2001, 2, 3, 4, 5, 6)), new Date(Date.UTC(2001, 2, 3, 4, 5, 6))],
  ];
  for (const [value, expected] of cases) {
    const { rows } = await query('select :1 from dual', [value]);
    assert.deepStrictEqual(rows, [[expected]], String(value));
  }
  const { rows } = await query('select :b || :a from dual', { a: 'x', b: 'y' });
  assert.deepStrictEqual(rows, [['yx']]);
});

test('DML reports rows affected and the last rowid; DDL reports 0', async () => {
  const inserted = await conn._execute('insert into items (id, name) values (:id, :name)',
    { id: 1, name: 'one' }, {});
  assert.strictEqual(inserted.rowsAffected, 1);
  const second = await conn._execute('insert into items (id) values (2)', [], {});
  assert.match(inserted.lastRowid, /^\w+$/);
  assert.notStrictEqual(second.lastRowid, inserted.lastRowid);
  const updated = await conn._execute('update items set name = null where id > 5', [], {});
  assert.deepStrictEqual(updated, { rowsAffected: 0 });
  const ddl = await conn._execute('create table scratch (a number)', [], {});
  assert.deepStrictEqual(ddl, { rowsAffected: 0 });
  await conn._execute('drop table scratch', [], {});
  // DDL committed the rows: they go for good
  await conn._execute('delete from items', [], { autoCommit: true });
});

test('out and in-out binds of a block, by name and by position', async () => {
  const named = await conn._execute('begin :doubled := :n * 2; :s := :s || \'!\'; end;', {
    doubled: { dir: BIND_OUT, type: DB_TYPE_NUMBER },
    n: 21,
    s: { dir: BIND_INOUT, val: 'hi' },
  }, {});
  // a block has neither rowsAffected nor implicitResults
  assert.deepStrictEqual(named, { outBinds: { doubled: 42, s: 'hi!' } });
  const positional = await conn._execute('begin :1 := :2 || \'b\'; end;',
    [{ dir: BIND_OUT, maxSize: 10 }, 'a'], {});
  assert.deepStrictEqual(positional.outBinds, ['ab']);
  // the default out size of 200 bytes grows to a longer in-out value
  const long = 'z'.repeat(300);
  const grown = await conn._execute('begin :1 := :1; end;',
    [{ dir: BIND_INOUT, val: long }], {});
  assert.strictEqual(grown.outBinds[0], long);
});

test('array binds in and out of a block', async () => {
  const result = await conn._execute(
    'declare t sys.odcinumberlist := :nums; begin :count := t.count; end;',
    { nums: [1, 2, 3], count: { dir: BIND_OUT, type: DB_TYPE_NUMBER } }, {})
    .catch((err) => err);
  // collections of blocks come with the procedural language; the bind
  // itself must be read without complaint either way
  if (result instanceof Error)
    assert.doesNotMatch(result.message, /^NJS-/);
  else
    assert.strictEqual(result.outBinds.count, 3);
});

test('bad binds are refused before anything runs', () => {
  const cases = [
    [[{ maxArraySize: 3 }], /^NJS-044:/],
    [[{ dir: 3004, val: 1 }], /^NJS-013:/],
    [[{ dir: 'in', val: 1 }], /^NJS-013:/],
    [[{ dir: BIND_INOUT, val: [1, 2] }], /^NJS-035:/],
    [[{ dir: BIND_INOUT, val: [1, 2, 3], maxArraySize: 2 }], /^NJS-036:/],
    [[{ type: DB_TYPE_ROWID, val: ['a'] }], /^NJS-034:/],
    [[{ type: DB_TYPE_BINARY_INTEGER, val: [1] }], /^NJS-034:/],
    [[{ type: DB_TYPE_NUMBER, val: 'a' }], /^NJS-011:/],
    [[{ type: DB_TYPE_VARCHAR, val: new Date() }], /^NJS-011:/],
    [[{ type: DB_TYPE_NUMBER, val: [1, 'a'] }], /^NJS-052: invalid data type at array index 1 for bind position 1$/],
    [{ x: { type: DB_TYPE_NUMBER, val: [1, 'a'] } }, /^NJS-037: invalid data type at array index 1 for bind ":x"$/],
    [[{ type: DB_TYPE_NUMBER, maxArraySize: 2, val: 5 }], /^NJS-053:/],
    [[{ val: Symbol('s') }], /^NJS-012: encountered invalid bind data type in parameter 2$/],
    // a type given by name is an object type
    [[{ type: 'NUMBER', val: 1 }], /^ZKV-04043: object [A-Z]+\.NUMBER does not exist$/],
    [[{ type: function NotAClass() {}, val: 1 }], /^NJS-012:/],
    [[{ dir: BIND_OUT, type: 9999 }], /^NJS-012:/],
    ['binds', /^NJS-005: invalid value for parameter 2$/],
  ];
  for (const [binds, message] of cases) {
    assert.throws(() => conn._execute('select 1 from dual', binds, {}),
      (err) => message.test(err.message), String(message));
  }
});

test('bad options and arguments are refused synchronously', () => {
  const cases = [
    [{ maxRows: -1 }, /^NJS-007: invalid value for "maxRows" in parameter 3$/],
    [{ fetchArraySize: 0 }, /^NJS-007: invalid value for "fetchArraySize" in parameter 3$/],
    [{ prefetchRows: 1.5 }, /^NJS-007: invalid value for "prefetchRows"/],
    [{ outFormat: 4003 }, /^NJS-004: invalid value for property outFormat$/],
    [{ autoCommit: 1 }, /^NJS-007: invalid value for "autoCommit"/],
    [{ resultSet: 'yes' }, /^NJS-007: invalid value for "resultSet"/],
    [{ keepInStmtCache: null }, /^NJS-007: invalid value for "keepInStmtCache"/],
    [{ fetchInfo: 5 }, /^NJS-007: invalid value for "fetchInfo" in parameter 3$/],
    [{ fetchInfo: { ID: {} } }, /^NJS-015:/],
    [{ fetchInfo: { ID: { type: DB_TYPE_NUMBER } } }, /^NJS-021:/],
  ];
  for (const [options, message] of cases) {
    assert.throws(() => conn._execute('select 1 from dual', [], options),
      (err) => message.test(err.message), JSON.stringify(options));
  }
  assert.throws(() => conn._execute(5, [], {}), /NJS-005: invalid value for parameter 1$/);
  assert.throws(() => conn._execute('select 1 from dual', []), /NJS-009/);
});

test('JavaScript that throws while binds are read, and values too large, leave the session usable', async () => {
  const throwing = (name, base = {}) =>
    Object.defineProperty(base, name, { enumerable: true, get() { throw new Error('getter failed'); } });
  for (const binds of [[throwing('dir')], [throwing('val', { dir: BIND_IN })],
    [throwing('maxSize', { dir: BIND_OUT })], throwing('a')]) {
    assert.throws(() => conn._execute('select :a from dual', binds, {}), /^Error: getter failed$/);
  }
  assert.throws(() => conn._executeMany('insert into items (id) values (:a)', [throwing('a')], {}),
    /^Error: getter failed$/);
  // a value larger than its bind is the driver's error, before the work is queued
  assert.throws(() => conn._execute('begin :1 := :1; end;',
    [{ dir: BIND_INOUT, type: DB_TYPE_VARCHAR, val: 'x'.repeat(100), maxSize: 2 }], {}),
  (err) => /^ZEL-\d{4}:/.test(err.message) && typeof err.errorNum === 'number');
  await assert.rejects(conn._execute('begin :1 := :2; end;',
    [{ dir: BIND_OUT, maxSize: 2 }, 'xyz'], {}), (err) => err.errorNum > 0);
  await assert.rejects(conn._execute('insert into items (id, name) values (1, :1)',
    ['x'.repeat(11)], {}), /^Error: ZKV-12899/);
  const { rows } = await query('select 7 from dual');
  assert.deepStrictEqual(rows, [[7]]);
});

test('a closed connection refuses execute with NJS-003', async () => {
  const other = await varentadb._getConnection({ user, password, connectString });
  await other._close({});
  assert.throws(() => other._execute('select 1 from dual', [], {}), /^Error: NJS-003: invalid connection$/);
  assert.throws(() => other._executeMany('select 1 from dual', 1, {}), /^Error: NJS-003/);
});

test('DML RETURNING gives arrays of the changed rows', async () => {
  await conn._executeMany('insert into items (id, name) values (:1, :2)',
    [[1, 'a'], [2, 'b'], [3, 'c']], {});
  const result = await conn._execute(
    'update items set name = name || \'x\' where id > :1 returning id, name into :2, :3',
    [1, { dir: BIND_OUT, type: DB_TYPE_NUMBER }, { dir: BIND_OUT, type: DB_TYPE_VARCHAR, maxSize: 20 }], {});
  assert.deepStrictEqual(result.outBinds, [[2, 3], ['bx', 'cx']]);
  assert.strictEqual(result.rowsAffected, 2);
  const many = await conn._executeMany(
    'update items set name = \'y\' where id = :1 returning name into :2', [[1], [9]],
    { bindDefs: [{ type: DB_TYPE_NUMBER }, { dir: BIND_OUT, type: DB_TYPE_VARCHAR, maxSize: 5 }] });
  assert.deepStrictEqual(many.outBinds, [[['y']], [[]]]);
  // a number out bind needs no maxSize
  const ids = await conn._executeMany(
    'update items set name = \'z\' where id = :1 returning id into :2', [[2]],
    { bindDefs: [{ type: DB_TYPE_NUMBER }, { dir: BIND_OUT, type: DB_TYPE_NUMBER }] });
  assert.deepStrictEqual(ids.outBinds, [[[2]]]);
  await conn._execute('delete from items', [], {});
});

test('cursors as out binds and implicit results become result sets', async () => {
  await conn._executeMany('insert into items (id, name) values (:1, :2)', [[1, 'a'], [2, 'b']], {});
  const out = await conn._execute('begin open :c for select id, name from items order by id; end;',
    { c: { dir: BIND_OUT, type: DB_TYPE_CURSOR } }, { outFormat: 4002 });
  assert.deepStrictEqual(out.outBinds.c.metaData, [{ name: 'ID' }, { name: 'NAME' }]);
  assert.deepStrictEqual(await out.outBinds.c._getRows(10, false, false),
    [{ ID: 1, NAME: 'a' }, { ID: 2, NAME: 'b' }]);
  await out.outBinds.c._close();
  const implicit = await conn._execute(
    'declare c sys_refcursor; d sys_refcursor; begin ' +
    'open c for select name from items order by id; vxl_results.return_result(c); ' +
    'open d for select count(*) from items; vxl_results.return_result(d); end;', [], {});
  assert.strictEqual(implicit.implicitResults.length, 2);
  assert.deepStrictEqual(await implicit.implicitResults[0]._getRows(10, false, true), [['a'], ['b']]);
  assert.deepStrictEqual(await implicit.implicitResults[1]._getRows(10, false, true), [[2]]);
  await conn._execute('delete from items', [], {});
});

test('a result set bound in and in-out is the cursor a block fetches from', async () => {
  await conn._executeMany('insert into items (id) values (:1)', [[1], [2], [3], [4]], {});
  const { resultSet } = await conn._execute('select id from items order by id', [], {});
  assert.deepStrictEqual(await resultSet._getRows(1, false, false), [[1]]);
  const fetchOne = 'declare n number; begin fetch :c into n; :n := n; end;';
  const out = await conn._execute(fetchOne, { c: resultSet, n: { dir: BIND_OUT, type: DB_TYPE_NUMBER } }, {});
  assert.strictEqual(out.outBinds.n, 2);
  // in-out: the same cursor comes back, still where the block left it
  const back = await conn._execute(fetchOne,
    { c: { dir: BIND_INOUT, val: resultSet }, n: { dir: BIND_OUT, type: DB_TYPE_NUMBER } }, {});
  assert.strictEqual(back.outBinds.n, 3);
  assert.deepStrictEqual(await back.outBinds.c._getRows(10, false, false), [[4]]);
  // a cursor of another session is not this block's to read
  const other = await varentadb._getConnection({ user, password, connectString });
  await assert.rejects(other._execute(fetchOne, { c: resultSet, n: { dir: BIND_OUT, type: DB_TYPE_NUMBER } }, {}),
    /^Error: ZKV-01001: invalid cursor$/);
  const orphan = (await other._execute('select 1 from dual', [], {})).resultSet;
  await other._close({});
  await resultSet._close();
  // closed, or its connection closed: the binding refuses it
  for (const closed of [resultSet, orphan])
    assert.throws(() => conn._execute(fetchOne, [closed, 0], {}), /^Error: NJS-018: invalid ResultSet$/);
  const busy = await conn._execute('select id from items', [], {});
  const pending = busy.resultSet._getRows(1, false, false);
  assert.throws(() => conn._execute(fetchOne, [busy.resultSet, 0], {}), /^Error: NJS-017:/);
  await pending;
  await busy.resultSet._close();
  await conn._execute('delete from items', [], {});
});

test('executeMany: definitions, inference over all rows, and their errors', async () => {
  const cases = [
    [[[1], { a: 2 }], {}, /^NJS-055:/],
    [[[1]], { bindDefs: [{ type: DB_TYPE_VARCHAR }] }, /^NJS-056: maxSize must be specified and not zero for bind position 1$/],
    [[{ a: 1 }], { bindDefs: { a: { type: DB_TYPE_RAW } } }, /^NJS-057: .* for bind "a"$/],
    [[[1]], { bindDefs: [{ maxSize: 3 }] }, /^NJS-059: type must be specified for bind position 1$/],
    [[{ a: 1 }], { bindDefs: { a: { dir: BIND_IN } } }, /^NJS-060: type must be specified for bind "a"$/],
    [[['ab'], ['abcd']], { bindDefs: [{ type: DB_TYPE_VARCHAR, maxSize: 3 }] },
      /^NJS-058: maxSize of 3 is too small for value of length 4 in row 1$/],
    [[[1]], { bindDefs: 'x' }, /^NJS-007: invalid value for "bindDefs" in parameter 2$/],
    [[5], {}, /^NJS-005: invalid value for parameter 2$/],
    [0, {}, /^NJS-005: invalid value for parameter 2$/],
  ];
  for (const [rows, options, message] of cases) {
    assert.throws(() => conn._executeMany('insert into items (id) values (:a)', rows, options),
      (err) => message.test(err.message), String(message));
  }
  // the size comes from the longest value of any row, the type from the
  // first row that is not null
  const result = await conn._executeMany('insert into items (id, name) values (:1, :2)',
    [[null, null], [1, 'a'], [2, 'abcdefghij']], { dmlRowCounts: true });
  assert.deepStrictEqual(result, { rowsAffected: 3, dmlRowCounts: [1, 1, 1] });
  const { rows } = await query('select id, name from items order by id');
  assert.deepStrictEqual(rows, [[1, 'a'], [2, 'abcdefghij'], [null, null]]);
  await conn._execute('delete from items', [], {});
});

test('text binds come back whole at every length around the first read of a string', async () => {
  // byte lengths from 250 to 258, with two-, three- and four-byte
  // characters ending at and across byte 256
  const values = [];
  for (let n = 250; n <= 258; n++)
    values.push('a'.repeat(n));
  values.push('é'.repeat(127), 'é'.repeat(128), 'a'.repeat(252) + '€', 'a'.repeat(253) + '€',
    'a'.repeat(251) + '😀', 'a'.repeat(252) + '😀', 'a'.repeat(254) + '😀', '€'.repeat(400));
  for (const value of values) {
    const { rows } = await query('select :1 from dual', [value]);
    assert.strictEqual(rows[0][0], value, `${value.length} characters`);
  }
  await conn._execute('create table texts (n number(4), s varchar2(2000))', [], {});
  await conn._executeMany('insert into texts values (:1, :2)', values.map((v, i) => [i, v]), {});
  const { rows } = await query('select s from texts order by n');
  assert.deepStrictEqual(rows.map((r) => r[0]), values);
  await conn._execute('drop table texts', [], {});
});

test('executeMany with batch errors reports each failed row', async () => {
  const result = await conn._executeMany('insert into items (id, name) values (:1, :2)',
    [[1, 'ok'], [2, 'much too long'], [3, 'ok']], { batchErrors: true, dmlRowCounts: true });
  assert.strictEqual(result.rowsAffected, 2);
  assert.deepStrictEqual(result.dmlRowCounts, [1, 0, 1]);
  assert.strictEqual(result.batchErrors.length, 1);
  assert.ok(result.batchErrors[0] instanceof Error);
  assert.strictEqual(result.batchErrors[0].errorNum, 12899);
  assert.strictEqual(result.batchErrors[0].offset, 1);
  await conn._rollback();
});

test('100,000 rows in one executeMany come back whole in both row shapes', async () => {
  const count = 100000;
  const rows = [];
  for (let i = 0; i < count; i++)
    rows.push([i, `n${i}`]);
  const result = await conn._executeMany('insert into items (id, name) values (:1, :2)', rows, {});
  assert.strictEqual(result.rowsAffected, count);
  for (const outFormat of [4001, 4002]) {
    const { resultSet } = await conn._execute('select id, name from items order by id', [], { outFormat });
    let seen = 0;
    for (;;) {
      const batch = await resultSet._getRows(1000, false, true);
      if (batch.length === 0)
        break;
      for (const row of batch) {
        const [id, name] = outFormat === 4001 ? row : [row.ID, row.NAME];
        if (id !== seen || name !== `n${seen}`)
          assert.fail(`row ${seen}: ${JSON.stringify(row)}`);
        seen++;
      }
    }
    assert.strictEqual(seen, count);
  }
  await conn._rollback();
});

test('statement information describes without running', async () => {
  const ddl = await conn._getStatementInfo('create table never (a number)');
  assert.deepStrictEqual(ddl, { bindNames: [], statementType: 5 });
  await assert.rejects(conn._execute('select * from never', [], {}), /ZKV-/);
  const info = await conn._getStatementInfo('select id, name from items where id = :a and name = :b or id = :a');
  assert.deepStrictEqual(info.bindNames.map((n) => n.toUpperCase()), ['A', 'B']);
  assert.strictEqual(info.statementType, 1);
  assert.deepStrictEqual(info.metaData.map((c) => [c.name, c.dbType]), [['ID', 2010], ['NAME', 2001]]);
  const insert = await conn._getStatementInfo('insert into items (id) values (:x)');
  assert.strictEqual(insert.metaData, undefined);
  const { rows } = await query('select count(*) from items');
  assert.deepStrictEqual(rows, [[0]]);
});

test('autoCommit commits, keepInStmtCache false still runs', async () => {
  const other = await varentadb._getConnection({ user, password, connectString });
  await conn._execute('insert into items (id) values (:1)', [77], { autoCommit: true, keepInStmtCache: false });
  const result = await other._execute('select id from items', [], {});
  assert.deepStrictEqual(await result.resultSet._getRows(10, false, true), [[77]]);
  await other._close({});
  await conn._execute('delete from items', [], { autoCommit: true });
});

test('10,000 executes at once on 4 pooled connections all resolve correctly', async () => {
  const pool = await varentadb._createPool({ user, password, connectString, poolMin: 4, poolMax: 4, poolIncrement: 0 });
  const conns = await Promise.all([0, 1, 2, 3].map(() => pool._getConnection({})));
  const calls = [];
  for (let i = 0; i < 10000; i++) {
    calls.push(conns[i % 4]._execute('begin :1 := :2 + 1; end;',
      [{ dir: BIND_OUT, type: DB_TYPE_NUMBER }, i], {}));
  }
  const results = await Promise.all(calls);
  results.forEach((result, i) => {
    if (result.outBinds[0] !== i + 1)
      assert.fail(`call ${i}: ${JSON.stringify(result)}`);
  });
  await Promise.all(conns.map((c) => c._close({})));
  await pool._close({ forceClose: false });
});
