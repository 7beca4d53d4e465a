'use strict';

// LOBs of the package as Duplex streams: writing in pieces, reading in
// pieces, whole reads, and LOBs fetched from a table, against the embedded
// database.

const { test } = require('node:test');
const assert = require('node:assert');
const { Readable, Writable } = require('stream');
const { pipeline } = require('stream/promises');
const { createDatabase } = require('./support/database');

const { connectString, user, password } = createDatabase();
const varentadb = require('../..');

async function collect(lob) {
  const pieces = [];
  await pipeline(lob, new Writable({
    objectMode: true,
    write(piece, encoding, callback) {
      pieces.push(piece);
      setImmediate(callback);
    }
  }));
  return pieces;
}

test('a temporary CLOB is written and read back as a stream, in pieces', async () => {
  const conn = await varentadb.getConnection({ user, password, connectString });
  await assert.rejects(conn.createLob(varentadb.DB_TYPE_RAW), { code: 'NJS-005' });
  const lob = await conn.createLob(varentadb.DB_TYPE_CLOB);
  assert.ok(lob instanceof varentadb.Lob);
  // characters outside the BMP count once in LOB offsets
  const text = 'héllo wörld 😀, '.repeat(50);
  // Buffers split inside a character are joined before they are written
  const bytes = Buffer.from(text);
  const chunks = [];
  for (let i = 0; i < bytes.length; i += 7)
    chunks.push(bytes.subarray(i, i + 7));
  await pipeline(Readable.from(chunks), lob);
  assert.strictEqual(await lob.getData(), text);

  const reader = await conn.createLob(varentadb.DB_TYPE_CLOB);
  await pipeline(Readable.from([text]), reader);
  reader.pieceSize = 64;
  const pieces = await collect(reader);
  assert.strictEqual(pieces.join(''), text);
  assert.ok(pieces.length >= [...text].length / 64, String(pieces.length));
  assert.ok(pieces.every((piece) => typeof piece === 'string'));
  await lob.close();
  await reader.close();
  assert.strictEqual(lob.valid, false);
  await assert.rejects(lob.getData(), { code: 'NJS-022' });
  await conn.close();
});

test('BLOBs keep their bytes; a fetched CLOB streams and then closes itself', async () => {
  const conn = await varentadb.getConnection({ user, password, connectString });
  const blob = await conn.createLob(varentadb.DB_TYPE_BLOB);
  const data = Buffer.from(Array.from({ length: 3000 }, (_, i) => (i * 7) % 256));
  await pipeline(Readable.from([data.subarray(0, 1000), data.subarray(1000)]), blob);
  assert.deepStrictEqual(await blob.getData(), data);
  blob.pieceSize = 1024;
  assert.deepStrictEqual(Buffer.concat(await collect(blob)), data);

  await conn.execute('create table pkg_docs (id number, body clob)');
  await conn.execute('insert into pkg_docs values (1, :1)', ['a stored document']);
  const { rows } = await conn.execute('select body from pkg_docs');
  const [[fetched]] = rows;
  fetched.pieceSize = 5;
  assert.strictEqual((await collect(fetched)).join(''), 'a stored document');
  assert.strictEqual(fetched.valid, false);
  await blob.close();
  await conn.close();
});
