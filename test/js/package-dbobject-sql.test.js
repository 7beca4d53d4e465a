'use strict';

// Database objects in SQL through the package: objects bound in and out of
// blocks, inserted into and fetched from tables and returned by DML,
// against the embedded database.

const { test, before, after } = require('node:test');
const assert = require('node:assert');
const { createDatabase } = require('./support/database');

const { connectString, user, password } = createDatabase();
const varentadb = require('../..');

const schema = user.toUpperCase();
let conn;

before(async () => {
  conn = await varentadb.getConnection({ user, password, connectString });
  for (const ddl of [
    `create type njs_leaf_t as object (code number, label varchar2(20))`,
    `create type njs_mid_t as object (leaf njs_leaf_t, weight binary_double)`,
    `create type njs_top_t as object (mid njs_mid_t, made date, tag raw(8))`,
    `create type njs_nums_t as table of number`,
    `create table njs_shapes (id number, top njs_top_t, nums njs_nums_t)`
  ])
    await conn.execute(ddl);
});

after(async () => {
  await conn.close();
});

test('objects bound in and out of a block, as instances and as plain values', async () => {
  const Leaf = await conn.getDbObjectClass('NJS_LEAF_T');
  const sql = 'begin :o := :i; end;';
  const asInstance = await conn.execute(sql, {
    i: new Leaf({ CODE: 5, LABEL: 'in' }),
    o: { dir: varentadb.BIND_OUT, type: Leaf }
  });
  assert.ok(asInstance.outBinds.o instanceof Leaf);
  assert.strictEqual(asInstance.outBinds.o.LABEL, 'in');

  const asName = await conn.execute(sql, {
    i: { type: 'NJS_LEAF_T', val: { CODE: 6, LABEL: 'plain' } },
    o: { dir: varentadb.BIND_OUT, type: 'NJS_LEAF_T' }
  }, { dbObjectAsPojo: true });
  assert.deepStrictEqual(asName.outBinds.o, { CODE: 6, LABEL: 'plain' });

  const inOut = await conn.execute('begin :x := :x; end;',
    [{ dir: varentadb.BIND_INOUT, type: Leaf, val: { CODE: 8 } }]);
  assert.strictEqual(inOut.outBinds[0].CODE, 8);

  const out = { dir: varentadb.BIND_OUT, type: Leaf };
  await assert.rejects(conn.execute(sql, { i: { type: Leaf, val: 5 }, o: out }), { code: 'NJS-011' });
  const Nums = await conn.getDbObjectClass('NJS_NUMS_T');
  await assert.rejects(conn.execute(sql, { i: { type: Leaf, val: new Nums() }, o: out }), { code: 'ZEL-1056' });
  await assert.rejects(conn.execute(sql, { i: { type: function () {}, val: 1 } }), { code: 'NJS-012' });
  await assert.rejects(conn.execute(sql, { i: 1, o: { dir: varentadb.BIND_OUT, type: varentadb.DB_TYPE_OBJECT } }),
    { code: 'NJS-012' });
});

test('objects inserted into and fetched from a table, as instances and as plain values', async () => {
  const Top = await conn.getDbObjectClass('NJS_TOP_T');
  const Nums = await conn.getDbObjectClass('NJS_NUMS_T');
  const made = new Date(2023, 6, 14, 8, 0, 0);
  const big = Array.from({ length: 10000 }, (_, i) => i * 3);
  const top = { MID: { LEAF: { CODE: 9, LABEL: 'stored' }, WEIGHT: 2.25 }, MADE: made, TAG: Buffer.from('ab') };
  await conn.execute('insert into njs_shapes values (:1, :2, :3)', [1, new Top(top), new Nums(big)]);
  await conn.executeMany('insert into njs_shapes values (:id, :top, :nums)', [
    { id: 2, top: null, nums: new Nums([1]) },
    { id: 3, top: new Top({ TAG: Buffer.from('c') }), nums: null }
  ]);

  const result = await conn.execute('select id, top, nums from njs_shapes order by id', [],
    { extendedMetaData: true });
  assert.strictEqual(result.metaData[1].dbType, varentadb.DB_TYPE_OBJECT);
  assert.strictEqual(result.metaData[1].dbTypeName, `${schema}.NJS_TOP_T`);
  assert.strictEqual(result.metaData[1].dbTypeClass, Top);
  const [first, second, third] = result.rows;
  assert.ok(first[1] instanceof Top);
  assert.strictEqual(first[1].MID.LEAF.LABEL, 'stored');
  assert.strictEqual(first[1].MADE.getTime(), made.getTime());
  assert.strictEqual(first[2].length, 10000);
  assert.deepStrictEqual(first[2].getValues(), big);
  assert.strictEqual(second[1], null);
  assert.deepStrictEqual(third[1].TAG, Buffer.from('c'));

  const pojo = await conn.execute('select top, nums from njs_shapes where id = 1', [],
    { dbObjectAsPojo: true, outFormat: varentadb.OUT_FORMAT_OBJECT });
  assert.deepStrictEqual(pojo.rows[0].TOP, top);
  assert.deepStrictEqual(pojo.rows[0].NUMS, big);
});

test('object columns of a returned cursor and of statement info come with their class', async () => {
  const Leaf = await conn.getDbObjectClass('NJS_LEAF_T');
  const info = await conn.getStatementInfo('select top from njs_shapes');
  assert.strictEqual(info.metaData[0].dbTypeClass, await conn.getDbObjectClass('NJS_TOP_T'));
  const result = await conn.execute('begin open :c for select njs_leaf_t(1, \'x\') from dual; end;',
    { c: { dir: varentadb.BIND_OUT, type: varentadb.DB_TYPE_CURSOR } });
  const rows = await result.outBinds.c.getRows();
  assert.ok(rows[0][0] instanceof Leaf);
  assert.strictEqual(rows[0][0].LABEL, 'x');
});

test('objects fetched in earlier rounds keep their values when later rounds are fetched', async () => {
  const Leaf = await conn.getDbObjectClass('NJS_LEAF_T');
  await conn.execute('create table njs_leaf_rows (id number, leaf njs_leaf_t)');
  await conn.executeMany('insert into njs_leaf_rows values (:1, :2)',
    Array.from({ length: 25 }, (_, i) => [i, new Leaf({ CODE: i, LABEL: `l${i}` })]));
  const sql = 'select leaf from njs_leaf_rows order by id';
  const { rows } = await conn.execute(sql, [], { fetchArraySize: 10 });
  assert.deepStrictEqual(rows.map(([leaf]) => leaf.CODE), Array.from({ length: 25 }, (_, i) => i));
  const { resultSet } = await conn.execute(sql, [], { resultSet: true, fetchArraySize: 7 });
  const first = await resultSet.getRows(7);
  await resultSet.getRows(7);
  assert.deepStrictEqual(first.map(([leaf]) => leaf.LABEL), ['l0', 'l1', 'l2', 'l3', 'l4', 'l5', 'l6']);
  await resultSet.close();
});

test('executeMany binds objects defined by type name or class, from plain values', async () => {
  const Leaf = await conn.getDbObjectClass('NJS_LEAF_T');
  await conn.execute('create table njs_leaf_many (id number, leaf njs_leaf_t)');
  const many = await conn.executeMany('insert into njs_leaf_many values (:1, :2)',
    [[1, { CODE: 1 }], [2, null], [3, new Leaf({ LABEL: 'three' })]],
    { bindDefs: [{ type: varentadb.DB_TYPE_NUMBER }, { type: 'NJS_LEAF_T' }] });
  assert.strictEqual(many.rowsAffected, 3);
  const { rows } = await conn.execute('select leaf from njs_leaf_many order by id', [], { dbObjectAsPojo: true });
  assert.deepStrictEqual(rows, [[{ CODE: 1, LABEL: null }], [null], [{ CODE: null, LABEL: 'three' }]]);
  // an object out bind needs no maxSize
  const block = await conn.executeMany('begin :2 := :1; end;', [[{ CODE: 5 }], [{ CODE: 6 }]],
    { bindDefs: [{ type: Leaf }, { type: Leaf, dir: varentadb.BIND_OUT }] });
  assert.strictEqual(block.outBinds.length, 2);
});

test('a LOB attribute is set from a string and read back as a Lob', async () => {
  await conn.execute('create type njs_note_t as object (id number, body clob)');
  await conn.execute('create table njs_notes (n njs_note_t)');
  const Note = await conn.getDbObjectClass('NJS_NOTE_T');
  await conn.execute('insert into njs_notes values (:1)', [new Note({ ID: 1, BODY: 'a long note' })]);
  const result = await conn.execute('select n from njs_notes');
  const body = result.rows[0][0].BODY;
  assert.ok(body instanceof varentadb.Lob);
  assert.strictEqual(body.type, varentadb.DB_TYPE_CLOB);
  assert.strictEqual(await body.getData(), 'a long note');
  body.destroy();
});

test('objects returned by UPDATE and INSERT, several rows and a null', async () => {
  const Leaf = await conn.getDbObjectClass('NJS_LEAF_T');
  await conn.execute('create table njs_returned (id number, leaf njs_leaf_t)');
  await conn.executeMany('insert into njs_returned values (:1, :2)',
    [[1, new Leaf({ CODE: 1, LABEL: 'a' })], [2, new Leaf({ CODE: 2, LABEL: 'b' })], [3, null]]);
  const update = 'update njs_returned set id = id + 10 returning leaf into :l';
  const out = { l: { type: Leaf, dir: varentadb.BIND_OUT } };
  const first = (await conn.execute(update, out)).outBinds.l;
  assert.strictEqual(first.length, 3);
  assert.ok(first[0] instanceof Leaf);
  assert.deepStrictEqual(first.map(leaf => leaf && leaf.LABEL), ['a', 'b', null]);
  assert.strictEqual(first[2], null);

  // objects of an earlier execute keep their values
  await conn.execute('update njs_returned set leaf = :1 where id = 11', [new Leaf({ CODE: 7, LABEL: 'new' })]);
  const again = (await conn.execute(update, out, { dbObjectAsPojo: true })).outBinds.l;
  assert.deepStrictEqual(again, [{ CODE: 7, LABEL: 'new' }, { CODE: 2, LABEL: 'b' }, null]);
  assert.strictEqual(first[0].LABEL, 'a');

  const inserted = await conn.execute('insert into njs_returned values (30, :1) returning leaf into :2',
    [new Leaf({ CODE: 3 }), { type: Leaf, dir: varentadb.BIND_OUT }]);
  assert.deepStrictEqual(inserted.outBinds[0].map(leaf => leaf.toJSON()), [{ CODE: 3, LABEL: null }]);
});
