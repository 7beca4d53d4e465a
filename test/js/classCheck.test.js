'use strict';

// Every native member refuses a this of another class before it reads a
// native record: instances of the other classes, the main object, plain
// objects, the class's own prototype and values that are no objects.

const { test } = require('node:test');
const assert = require('node:assert');
const { createDatabase } = require('./support/database');

const { varentadb, connectString, user, password } = createDatabase();

// the native members of a prototype: each method, getter and setter
function nativeMembers(proto) {
  const members = [];
  for (const name of Object.getOwnPropertyNames(proto)) {
    const desc = Object.getOwnPropertyDescriptor(proto, name);
    if (typeof desc.value === 'function' && name !== 'constructor')
      members.push({ name, kind: 'method', fn: desc.value });
    if (desc.get)
      members.push({ name, kind: 'getter', fn: desc.get });
    if (desc.set)
      members.push({ name, kind: 'setter', fn: desc.set });
  }
  return members;
}

test('a member called with a this of another class throws a clear error', async () => {
  const conn = await varentadb._getConnection({ user, password, connectString });
  const pool = await varentadb._createPool({ user, password, connectString, poolMax: 1 });
  const { resultSet } = await conn._execute('select 1 from dual', [], {});
  const lob = await conn._createLob(varentadb.DB_TYPE_CLOB);
  const classes = [
    { name: 'VarentaDb', proto: Object.getPrototypeOf(varentadb), own: varentadb,
      error: (err) => err instanceof TypeError &&
        err.message === 'VarentaDb member called on an object that is not a VarentaDb' },
    { name: 'Connection', proto: Object.getPrototypeOf(conn), own: conn,
      error: (err) => err.constructor === Error && err.message === 'NJS-003: invalid connection' },
    { name: 'Pool', proto: Object.getPrototypeOf(pool), own: pool,
      error: (err) => err.constructor === Error && err.message === 'NJS-002: invalid pool' },
    { name: 'ResultSet', proto: Object.getPrototypeOf(resultSet), own: resultSet,
      error: (err) => err.constructor === Error && err.message === 'NJS-018: invalid ResultSet' },
    { name: 'Lob', proto: Object.getPrototypeOf(lob), own: lob,
      error: (err) => err.constructor === Error && err.message === 'NJS-022: invalid Lob' },
  ];
  const strangers = [undefined, null, 42, 'text', {}, [], () => {},
    Buffer.alloc(64), new varentadb.Lob()];
  for (const cls of classes) {
    const members = nativeMembers(cls.proto);
    assert.ok(members.length > 4, cls.name);
    const wrongThis = [...strangers, cls.proto,
      ...classes.filter((other) => other !== cls).map((other) => other.own)];
    for (const { name, kind, fn } of members) {
      for (const self of wrongThis) {
        // an argument list that would be right for the member, and one that
        // is not: the class check comes first either way
        for (const args of [[], [{}], [1, 2, 3]]) {
          const what = `${cls.name} ${kind} ${name} on ${String(self?.constructor?.name ?? self)}`;
          assert.throws(() => fn.apply(self, args), cls.error, what);
        }
      }
    }
  }

  // the objects the members were called on are unharmed
  assert.strictEqual(varentadb.maxRows, 0);
  assert.strictEqual(varentadb.edition, '');
  await conn._ping();
  assert.deepStrictEqual(await resultSet._getRows(1, false, true), [[1]]);
  assert.strictEqual(lob.valid, true);
  await lob._close();
  const pooled = await pool._getConnection({});
  await pooled._close({});
  await conn._close({});
  await pool._close({});
});
