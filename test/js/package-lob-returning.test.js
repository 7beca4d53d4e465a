'use strict';

// LOBs returned by DML through the package: the rows an UPDATE returns and
// a LOB bound into an INSERT that returns it, against the embedded
// database.

const { test } = require('node:test');
const assert = require('node:assert');
const { createDatabase } = require('./support/database');

const { connectString, user, password } = createDatabase();
const varentadb = require('../..');

test('LOBs returned by UPDATE and INSERT, several rows and a null', async () => {
  const conn = await varentadb.getConnection({ user, password, connectString });
  try {
    await conn.execute('create table njs_lob_returned (id number, c clob)');
    await conn.executeMany('insert into njs_lob_returned values (:1, :2)', [[1, 'first'], [2, 'second'], [3, null]]);
    const updated = await conn.execute('update njs_lob_returned set id = id + 10 returning c into :c',
      { c: { type: varentadb.CLOB, dir: varentadb.BIND_OUT } });
    const lobs = updated.outBinds.c;
    assert.strictEqual(lobs.length, 3);
    assert.deepStrictEqual([await lobs[0].getData(), await lobs[1].getData(), lobs[2]], ['first', 'second', null]);

    const lob = await conn.createLob(varentadb.CLOB);
    await new Promise((resolve, reject) => lob.write('bound', error => (error ? reject(error) : resolve())));
    const inserted = await conn.execute('insert into njs_lob_returned values (30, :1) returning c into :2',
      [lob, { type: varentadb.CLOB, dir: varentadb.BIND_OUT }]);
    assert.strictEqual(await inserted.outBinds[0][0].getData(), 'bound');
    lob.destroy();
  } finally {
    await conn.close();
  }
});
