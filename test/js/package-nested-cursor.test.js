'use strict';

// Cursor columns of a query (CURSOR(subquery) in its select list): rows of
// a nested cursor come as nested arrays of rows in both row formats, or as
// result sets, with the nested columns named in the metadata.

const { test, before, after } = require('node:test');
const assert = require('node:assert');
const { createDatabase } = require('./support/database');

const { connectString, user, password } = createDatabase();
const varentadb = require('../..');
let conn;

const DEPTS = 'select d.name, cursor(select e.name, e.id from emp e where e.dept_id = d.id ' +
  'order by e.name) as emps from dept d order by d.id';

before(async () => {
  conn = await varentadb.getConnection({ user, password, connectString });
  await conn.execute('create table dept (id number(4) primary key, name varchar2(20))');
  await conn.execute('create table emp (id number(4) primary key, dept_id number(4), ' +
    'name varchar2(20))');
  await conn.executeMany('insert into dept values (:1, :2)', [[1, 'Sales'], [2, 'Dev'], [3, 'Ops']]);
  await conn.executeMany('insert into emp values (:1, :2, :3)',
    [[10, 1, 'Bob'], [11, 1, 'Ann'], [12, 2, 'Cid']]);
  await conn.commit();
});

after(() => conn.close());

test('nested cursor rows come as arrays of rows in both formats', async () => {
  const expected = [
    ['Sales', [['Ann', 11], ['Bob', 10]]],
    ['Dev', [['Cid', 12]]],
    ['Ops', []],
  ];
  // one outer row per fetch round too: each round opens its rows' cursors
  for (const fetchArraySize of [100, 1]) {
    const arrays = await conn.execute(DEPTS, [], { fetchArraySize });
    assert.deepStrictEqual(arrays.rows, expected);
    assert.deepStrictEqual(arrays.metaData, [{ name: 'NAME' }, { name: 'EMPS' }]);
  }
  const objects = await conn.execute(DEPTS, [], { outFormat: varentadb.OUT_FORMAT_OBJECT });
  assert.deepStrictEqual(objects.rows, expected.map(([name, emps]) =>
    ({ NAME: name, EMPS: emps.map(([n, id]) => ({ NAME: n, ID: id })) })));
  const { metaData } = await conn.execute(DEPTS, [], { extendedMetaData: true });
  assert.strictEqual(metaData[1].dbType, varentadb.DB_TYPE_CURSOR);
  assert.strictEqual(metaData[1].dbTypeName, 'CURSOR');
});

test('binds of the statement reach the nested cursors', async () => {
  const sql = 'select d.name, cursor(select e.name from emp e where e.dept_id = d.id and ' +
    'e.name <> :skip order by e.name) as emps from dept d where d.id < :upto order by d.id';
  const { rows } = await conn.execute(sql, { skip: 'Ann', upto: 3 });
  assert.deepStrictEqual(rows, [['Sales', [['Bob']]], ['Dev', [['Cid']]]]);
  const again = await conn.execute(sql, { skip: 'Bob', upto: 2 });
  assert.deepStrictEqual(again.rows, [['Sales', [['Ann']]]]);
});

test('the add-on hands nested cursors out as result sets, two levels deep', async () => {
  const sql = 'select d.name, cursor(select e.name, cursor(select x.id * 2 as twice from emp x ' +
    'where x.id = e.id) as ids from emp e where e.dept_id = d.id order by e.name) as emps ' +
    'from dept d where d.id = 1';
  const { resultSet } = await conn._execute(sql, [], { outFormat: varentadb.OUT_FORMAT_OBJECT });
  assert.deepStrictEqual(resultSet._nestedCursorIndices, [1]);
  const [row] = await resultSet._getRows(10, false, true);
  assert.strictEqual(row.NAME, 'Sales');
  assert.deepStrictEqual(row.EMPS.metaData, [{ name: 'NAME' }, { name: 'IDS' }]);
  const emps = await row.EMPS._getRows(10, false, true);
  assert.deepStrictEqual(emps.map((e) => e.NAME), ['Ann', 'Bob']);
  assert.deepStrictEqual(emps[0].IDS.metaData, [{ name: 'TWICE' }]);
  assert.deepStrictEqual(await emps[0].IDS._getRows(10, false, true), [{ TWICE: 22 }]);
  assert.deepStrictEqual(await emps[1].IDS._getRows(10, false, true), [{ TWICE: 20 }]);
  // and through the package, all levels as rows
  const { rows } = await conn.execute(sql);
  assert.deepStrictEqual(rows, [['Sales', [['Ann', [[22]]], ['Bob', [[20]]]]]]);
});

test('a subquery the database cannot run fails the execute, even with no rows', async () => {
  await assert.rejects(conn.execute('select cursor(select nothing from emp) from dept where id = 0'),
    /ZKV-00936/);
  await assert.rejects(conn.execute('select cursor(select name from emp where id = :id), :x ' +
    'from dual', { id: 1, x: 2 }), /ZKV-03001/);
  const { rows } = await conn.execute('select count(*) from emp');
  assert.deepStrictEqual(rows, [[3]]);
});
