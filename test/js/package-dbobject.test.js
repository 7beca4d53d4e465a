'use strict';

// Database objects through the package: the classes of object and
// collection types, attribute values, collection methods, nesting, and
// objects bound to blocks and stored in and fetched from tables, against
// the embedded database.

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
    `create type njs_names_t as varray(5) of varchar2(10)`,
    `create type njs_leaves_t as table of njs_leaf_t`,
    `create type njs_misc_t as object (flag boolean, n binary_integer, f binary_float,
       ts timestamp, nv nvarchar2(10))`
  ])
    await conn.execute(ddl);
});

after(async () => {
  await conn.close();
});

test('classes describe their type and are made once per connection', async () => {
  const Leaf = await conn.getDbObjectClass('NJS_LEAF_T');
  assert.strictEqual(await conn.getDbObjectClass('NJS_LEAF_T'), Leaf);
  assert.strictEqual(await conn.getDbObjectClass(`${schema}.NJS_LEAF_T`), Leaf);
  assert.strictEqual(Leaf.prototype.isCollection, false);
  assert.deepStrictEqual(Object.keys(Leaf.prototype.attributes), ['CODE', 'LABEL']);
  assert.deepStrictEqual(Leaf.prototype.attributes.CODE,
    { type: varentadb.DB_TYPE_NUMBER, typeName: 'NUMBER' });
  assert.strictEqual(Leaf.prototype.attributes.LABEL.typeName, 'VARCHAR2');

  const Mid = await conn.getDbObjectClass('NJS_MID_T');
  assert.deepStrictEqual(Mid.prototype.attributes.LEAF,
    { type: varentadb.DB_TYPE_OBJECT, typeName: `${schema}.NJS_LEAF_T`, typeClass: Leaf });

  const Leaves = await conn.getDbObjectClass('NJS_LEAVES_T');
  assert.strictEqual(Leaves.prototype.isCollection, true);
  assert.strictEqual(Leaves.prototype.elementType, varentadb.DB_TYPE_OBJECT);
  assert.strictEqual(Leaves.prototype.elementTypeName, `${schema}.NJS_LEAF_T`);
  assert.strictEqual(Leaves.prototype.elementTypeClass, Leaf);
  const Nums = await conn.getDbObjectClass('NJS_NUMS_T');
  assert.strictEqual(Nums.prototype.elementTypeName, 'NUMBER');
  assert.strictEqual(new Nums().fqn, `${schema}.NJS_NUMS_T`);

  await assert.rejects(conn.getDbObjectClass('NJS_NO_SUCH_T'), /^Error: ZKV-/);
  await assert.rejects(conn.getDbObjectClass(1), { code: 'NJS-005' });
});

test('attribute values round-trip; wrong values are refused and change nothing', async () => {
  const Top = await conn.getDbObjectClass('NJS_TOP_T');
  const Leaf = await conn.getDbObjectClass('NJS_LEAF_T');
  const leaf = new Leaf();
  const cases = [
    ['CODE', 42.5],
    ['CODE', null],
    ['LABEL', 'héllo'],
    ['LABEL', null]
  ];
  for (const [name, value] of cases) {
    leaf[name] = value;
    assert.strictEqual(leaf[name], value, name);
  }
  const Misc = await conn.getDbObjectClass('NJS_MISC_T');
  const misc = new Misc();
  const miscCases = [
    ['FLAG', true],
    ['FLAG', false],
    ['N', -7],
    ['N', 2147483647],
    ['F', 1.5],
    ['TS', new Date(2020, 0, 1, 1, 2, 3, 456)],
    ['NV', 'ñü']
  ];
  for (const [name, value] of miscCases) {
    misc[name] = value;
    assert.deepStrictEqual(misc[name], value, name);
  }
  assert.throws(() => { misc.N = 1.5; }, /ZEL-1014/);
  assert.strictEqual(misc.N, 2147483647);

  const top = new Top();
  const made = new Date(2024, 1, 29, 13, 45, 7);
  top.MADE = made;
  assert.ok(top.MADE instanceof Date);
  assert.strictEqual(top.MADE.getTime(), made.getTime());
  top.TAG = Buffer.from([1, 2, 3]);
  assert.deepStrictEqual(top.TAG, Buffer.from([1, 2, 3]));

  leaf.CODE = 7;
  assert.throws(() => { leaf.CODE = Symbol('x'); }, {
    message: `NJS-074: cannot convert from JavaScript value to attribute "CODE" of type "${schema}.NJS_LEAF_T"`
  });
  assert.throws(() => { leaf.CODE = true; }, /^Error: ZEL-1014/);
  assert.strictEqual(leaf.CODE, 7);
  assert.strictEqual(leaf.LABEL, null);
});

test('a plain object for an object attribute becomes an instance of its class; objects nest three levels', async () => {
  const Top = await conn.getDbObjectClass('NJS_TOP_T');
  const Mid = await conn.getDbObjectClass('NJS_MID_T');
  const Leaf = await conn.getDbObjectClass('NJS_LEAF_T');
  const top = new Top({ mid: 'not an attribute', MID: { WEIGHT: 1.5, LEAF: { CODE: 3, LABEL: 'deep' } } });
  assert.ok(top.MID instanceof Mid);
  assert.ok(top.MID.LEAF instanceof Leaf);
  assert.strictEqual(top.MID.LEAF.LABEL, 'deep');
  assert.deepStrictEqual(top._toPojo(), {
    MID: { LEAF: { CODE: 3, LABEL: 'deep' }, WEIGHT: 1.5 }, MADE: null, TAG: null
  });

  // an instance of another type is refused by the driver
  const Nums = await conn.getDbObjectClass('NJS_NUMS_T');
  assert.throws(() => { top.MID = new Nums(); }, /ZEL-1056/);
  assert.throws(() => { top.MID = 5; }, /ZEL-1014/);
  assert.throws(() => { top.MID = () => 5; }, /NJS-074/);
});

test('an instance made with new holds no database object until its first use', async () => {
  const other = await varentadb.getConnection({ user, password, connectString });
  const Leaf = await other.getDbObjectClass('NJS_LEAF_T');
  await other.close();
  // no database work happens until the first attribute is read or set
  const untouched = new Leaf();
  assert.throws(() => untouched.CODE, /ZEL-1010/);
  assert.throws(() => new Leaf({ CODE: 1 }), /ZEL-1010/);
});

test('the classes of a connection are collected with it and its objects', async () => {
  const v8 = require('v8');
  const vm = require('vm');
  v8.setFlagsFromString('--expose-gc');
  const gc = vm.runInNewContext('gc');
  let collected = false;
  const registry = new FinalizationRegistry(() => { collected = true; });
  await (async () => {
    const other = await varentadb.getConnection({ user, password, connectString });
    const Leaves = await other.getDbObjectClass('NJS_LEAVES_T');
    registry.register(Leaves, null);
    new Leaves([{ CODE: 1 }]).getValues();
    await other.close();
  })();
  for (let i = 0; i < 10 && !collected; i++) {
    gc();
    await new Promise((resolve) => setImmediate(resolve));
  }
  assert.ok(collected);
});

test('collections: indexes, elements, holes, trim and errors', async () => {
  const Nums = await conn.getDbObjectClass('NJS_NUMS_T');
  const nums = new Nums();
  assert.strictEqual(nums.getFirstIndex(), undefined);
  assert.strictEqual(nums.getLastIndex(), undefined);
  assert.deepStrictEqual(nums.getKeys(), []);
  assert.deepStrictEqual(nums.getValues(), []);
  assert.strictEqual(nums.length, 0);

  for (const n of [10, 11, 12, 13, 14])
    nums.append(n);
  nums.deleteElement(1);
  nums.deleteElement(3);
  assert.deepStrictEqual(nums.getKeys(), [0, 2, 4]);
  assert.deepStrictEqual(nums.getValues(), [10, 12, 14]);
  assert.strictEqual(nums.getNextIndex(0), 2);
  assert.strictEqual(nums.getPrevIndex(4), 2);
  assert.strictEqual(nums.getNextIndex(4), undefined);
  assert.strictEqual(nums.hasElement(1), false);
  assert.strictEqual(nums.hasElement(2), true);
  assert.throws(() => nums.getElement(1), /ZEL-1024/);
  assert.deepStrictEqual(nums._toPojo(), { 0: 10, 2: 12, 4: 14 });

  // numeric keys reach the elements through the proxy
  assert.strictEqual(nums[2], 12);
  nums[2] = 22;
  assert.strictEqual(nums.getElement(2), 22);
  nums.setElement(0, null);
  assert.strictEqual(nums[0], null);
  nums.trim(1);
  assert.strictEqual(nums.getLastIndex(), 2);

  for (const [call, code] of [
    [() => nums.getElement(), 'NJS-009'],
    [() => nums.getElement('1'), 'NJS-005'],
    [() => nums.getElement(1.5), 'NJS-005'],
    [() => nums.trim(-1), 'NJS-005'],
    [() => nums.append('x'), 'ZEL-1043'],
    [() => nums.append({}), 'NJS-073']
  ])
    assert.throws(call, (err) => err.message.startsWith(code), String(call));
  const Leaf = await conn.getDbObjectClass('NJS_LEAF_T');
  assert.throws(() => new Leaf().append(1), /ZEL-1023/);

  const Names = await conn.getDbObjectClass('NJS_NAMES_T');
  const names = new Names(['a', 'b']);
  assert.deepStrictEqual(names._toPojo(), ['a', 'b']);
  assert.throws(() => new Names(['1', '2', '3', '4', '5', '6']), /^Error: Z/);
});

test('a collection of 10,000 elements keeps them all in order', async () => {
  const Nums = await conn.getDbObjectClass('NJS_NUMS_T');
  const values = Array.from({ length: 10000 }, (_, i) => i * 1.5);
  const nums = new Nums(values);
  assert.strictEqual(nums.length, 10000);
  assert.deepStrictEqual(nums.getValues(), values);
  assert.strictEqual(nums.getLastIndex(), 9999);
  assert.strictEqual(nums[9999], 9999 * 1.5);
  assert.deepStrictEqual(nums.copy()._toPojo(), values);
});

test('copy() is independent of its original', async () => {
  const Leaves = await conn.getDbObjectClass('NJS_LEAVES_T');
  const Leaf = await conn.getDbObjectClass('NJS_LEAF_T');
  const leaves = new Leaves([{ CODE: 1, LABEL: 'one' }]);
  const copy = leaves.copy();
  assert.ok(copy instanceof Leaves);
  copy.append(new Leaf({ CODE: 2 }));
  copy.getElement(0).LABEL = 'changed';
  assert.strictEqual(leaves.length, 1);
  assert.strictEqual(leaves.getElement(0).LABEL, 'one');
  assert.deepStrictEqual(copy.toJSON(), [{ CODE: 1, LABEL: 'changed' }, { CODE: 2, LABEL: null }]);
});
