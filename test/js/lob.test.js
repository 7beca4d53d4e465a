'use strict';

// LOBs from JavaScript: temporary LOBs, reading whole and in pieces,
// writing, binding, fetched LOBs that close themselves, and a large LOB
// streamed through in pieces.

const { test, before, after } = require('node:test');
const assert = require('node:assert');
const crypto = require('crypto');
const { createDatabase } = require('./support/database');

const DB_TYPE_NUMBER = 2010, DB_TYPE_CLOB = 2017, DB_TYPE_NCLOB = 2018;
const DB_TYPE_BLOB = 2019, BIND_OUT = 3003, BIND_INOUT = 3002;

const { varentadb, connectString, user, password } = createDatabase();
let conn;

before(async () => {
  conn = await varentadb._getConnection({ user, password, connectString });
  await conn._execute('create table docs (id number, c clob, b blob)', [], {});
  await conn._commit();
});

after(() => conn._close({}));

async function fetchLobs(sql, options = {}) {
  const { resultSet } = await conn._execute(sql, [], options);
  return resultSet._getRows(100, false, true);
}

test('temporary LOBs: type checks, writes, stale lengths and reads', async () => {
  for (const type of [2006, 2020, -1, 'x'])
    assert.throws(() => conn._createLob(type), /^Error: NJS-005: invalid value for parameter 1$/);
  const clob = await conn._createLob(DB_TYPE_CLOB);
  assert.deepStrictEqual([clob.valid, clob.type, clob.length, clob._autoCloseLob], [true, DB_TYPE_CLOB, 0, false]);
  assert.strictEqual(await clob._getData(), null);
  await clob.__write(1, 'héllo ');
  await clob.__write(7, Buffer.from('wörld'));
  // the write made the length stale: the read takes the new one
  assert.strictEqual(await clob._getData(), 'héllo wörld');
  assert.strictEqual(clob.length, 11);
  assert.throws(() => clob.__write(1, 5), /^Error: NJS-005: invalid value for parameter 2$/);
  assert.throws(() => clob.__read(-1), /NJS-005: invalid value for parameter 1$/);
  assert.throws(() => clob.__read(), /NJS-009/);
  const pending = clob._getData();
  assert.throws(() => clob.__read(1), /^Error: NJS-023:/);
  await pending;
  // while a write runs, neither a read nor a bind may use the LOB
  const writing = clob.__write(12, '!');
  assert.throws(() => clob.__read(1), /^Error: NJS-023:/);
  assert.throws(() => conn._execute('select :1 from dual', [clob], {}), /^Error: NJS-023:/);
  await writing;
  assert.strictEqual(await clob._getData(), 'héllo wörld!');
  assert.strictEqual(clob.length, 12);
  // a temporary LOB stays valid past its end
  assert.strictEqual(await clob.__read(100), null);
  assert.strictEqual(clob.valid, true);
  await clob._close();
  assert.strictEqual(clob.valid, false);
  assert.throws(() => clob._getData(), /^Error: NJS-022: invalid Lob$/);
  assert.throws(() => clob._close(), /NJS-022/);
});

test('LOBs bound in, fetched as Lobs that close after their last read, and as strings and Buffers', async () => {
  const clob = await conn._createLob(DB_TYPE_CLOB);
  await clob.__write(1, 'from a temporary LOB');
  // a Buffer goes into a BLOB column as a RAW bind
  await conn._execute('insert into docs values (1, :1, :2)', [clob, Buffer.from([1, 2, 3])], {});
  await conn._execute('insert into docs values (2, :c, empty_blob())',
    { c: { type: DB_TYPE_CLOB, val: 'bound as text' } }, {});
  const rows = await fetchLobs('select id, c, b from docs order by id');
  const [first, second] = rows;
  assert.strictEqual(first[1]._autoCloseLob, true);
  assert.strictEqual(await first[1]._getData(), 'from a temporary LOB');
  assert.deepStrictEqual(await first[2]._getData(), Buffer.from([1, 2, 3]));
  // an empty fetched LOB reads as null and closes
  assert.strictEqual(await second[2]._getData(), null);
  assert.strictEqual(second[2].valid, false);
  // in pieces: the new piece size makes a new read buffer; past the end
  // gives null and closes
  const piecewise = second[1];
  piecewise.pieceSize = 5;
  assert.strictEqual(await piecewise.__read(1), 'bound');
  piecewise.pieceSize = 100;
  assert.strictEqual(await piecewise.__read(7), 'as text');
  assert.strictEqual(await piecewise.__read(100), null);
  assert.strictEqual(piecewise.valid, false);

  await clob._close();
  assert.throws(() => conn._execute('insert into docs (c) values (:1)', [clob], {}), /^Error: NJS-022/);

  varentadb.fetchAsString = [DB_TYPE_CLOB];
  varentadb.fetchAsBuffer = [DB_TYPE_BLOB];
  try {
    assert.deepStrictEqual(await fetchLobs('select c, b from docs order by id'),
      [['from a temporary LOB', Buffer.from([1, 2, 3])], ['bound as text', null]]);
    // NCLOB in the list turns CLOB columns into national text as well
    varentadb.fetchAsString = [DB_TYPE_NCLOB];
    assert.deepStrictEqual(await fetchLobs('select c from docs where id = 2'), [['bound as text']]);
  } finally {
    varentadb.fetchAsString = [];
    varentadb.fetchAsBuffer = [];
  }
  await conn._execute('delete from docs', [], {});
});

test('LOB out and in-out binds of a block', async () => {
  const result = await conn._execute('begin :1 := :2 || \'!\'; :3 := length(:2); end;',
    [{ dir: BIND_OUT, type: DB_TYPE_CLOB }, 'text', { dir: BIND_OUT, type: DB_TYPE_NUMBER }], {});
  assert.strictEqual(await result.outBinds[0]._getData(), 'text!');
  assert.strictEqual(result.outBinds[1], 4);
  const lob = await conn._createLob(DB_TYPE_CLOB);
  await lob.__write(1, 'abc');
  const inOut = await conn._execute('begin :1 := :1 || \'def\'; end;',
    [{ dir: BIND_INOUT, val: lob }], {});
  assert.strictEqual(await inOut.outBinds[0]._getData(), 'abcdef');
  // the in-out bind worked on a copy
  assert.strictEqual(await lob._getData(), 'abc');
  await lob._close();
});

test('a 50 MB BLOB streamed in pieces comes back byte for byte', async () => {
  const size = 50 * 1024 * 1024, piece = 4 * 1024 * 1024;
  const data = crypto.randomBytes(size);
  const lob = await conn._createLob(DB_TYPE_BLOB);
  for (let offset = 0; offset < size; offset += piece)
    await lob.__write(offset + 1, data.subarray(offset, offset + piece));
  await conn._execute('insert into docs (id, b) values (50, :1)', [lob], {});
  await lob._close();
  const [[fetched]] = await fetchLobs('select b from docs where id = 50');
  assert.strictEqual(fetched.length, size);
  fetched.pieceSize = piece;
  const parts = [];
  for (let offset = 1; ; offset += piece) {
    const part = await fetched.__read(offset);
    if (part === null)
      break;
    parts.push(part);
  }
  assert.ok(Buffer.concat(parts).equals(data));
  assert.strictEqual(fetched.valid, false);
  await conn._execute('delete from docs', [], {});
});
