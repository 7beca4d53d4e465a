'use strict';

// JSON through the installed package: a document bound with DB_TYPE_JSON
// and the rows of a query holding it.

const { test } = require('node:test');
const assert = require('node:assert');
const { createDatabase } = require('./support/database');

const { connectString, user, password } = createDatabase();
const varentadb = require('../..');

test('a JSON document goes in with execute and comes back in the rows', async () => {
  const conn = await varentadb.getConnection({ user, password, connectString });
  try {
    await conn.execute('create table pkg_docs (id number, doc json)');
    const doc = { name: 'ann', at: new Date(Date.UTC(2020, 0, 2)), tags: ['a', 'b'], n: 1.5 };
    await conn.execute('insert into pkg_docs values (:id, :doc)',
      { id: 1, doc: { type: varentadb.DB_TYPE_JSON, val: doc } });
    const result = await conn.execute("select doc, json_value(doc, '$.name') name from pkg_docs",
      [], { outFormat: varentadb.OUT_FORMAT_OBJECT });
    assert.deepStrictEqual(result.rows, [{ DOC: doc, NAME: 'ann' }]);
  } finally {
    await conn.close();
  }
});

test('a database object has no JSON form of its own and is refused', async () => {
  const conn = await varentadb.getConnection({ user, password, connectString });
  try {
    await conn.execute('create type pkg_json_t as object (a number)');
    await conn.execute('create table pkg_json_objs (doc json)');
    const Obj = await conn.getDbObjectClass('PKG_JSON_T');
    for (const val of [new Obj({ A: 1 }), { inner: new Obj({ A: 2 }) }])
      await assert.rejects(conn.execute('insert into pkg_json_objs values (:1)',
        [{ type: varentadb.DB_TYPE_JSON, val }]), { message: /^NJS-079:/ });
    const { rows } = await conn.execute('select count(*) from pkg_json_objs');
    assert.deepStrictEqual(rows, [[0]]);
  } finally {
    await conn.close();
  }
});
