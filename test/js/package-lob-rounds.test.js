'use strict';

// LOBs fetched in one round of rows keep what they stood for when later
// rounds of the same query are fetched.

const { test } = require('node:test');
const assert = require('node:assert');
const { createDatabase } = require('./support/database');

const { connectString, user, password } = createDatabase();
const varentadb = require('../..');

test('LOBs of earlier rounds keep their values', async () => {
  const conn = await varentadb.getConnection({ user, password, connectString });
  await conn.execute('create table njs_rounds (id number, c clob)');
  await conn.executeMany('insert into njs_rounds values (:1, :2)', [[1, 'one'], [2, 'two'], [3, 'three']]);
  const { resultSet } = await conn.execute('select c from njs_rounds order by id', [],
    { resultSet: true, fetchArraySize: 1 });
  const first = await resultSet.getRows(1);
  const second = await resultSet.getRows(1);
  assert.deepStrictEqual([await first[0][0].getData(), await second[0][0].getData()], ['one', 'two']);
  await resultSet.close();
  await conn.close();
});
