'use strict';

// Streams of the package: a query stream read by a slow consumer keeps
// only a bounded number of rows in memory, and a stream that is destroyed
// early releases its result set.

const { test } = require('node:test');
const assert = require('node:assert');
const v8 = require('v8');
const vm = require('vm');
const { Writable } = require('stream');
const { pipeline } = require('stream/promises');
const { createDatabase } = require('./support/database');

const { connectString, user, password } = createDatabase();
const varentadb = require('../..');

v8.setFlagsFromString('--expose-gc');
const gc = vm.runInNewContext('gc');

function heapUsed() {
  gc();
  return process.memoryUsage().heapUsed;
}

const rowCount = 100000;
const filler = 'x'.repeat(100);

async function fillTable(conn) {
  await conn.execute('create table pkg_big (n number, filler varchar2(100))');
  const rows = Array.from({ length: rowCount }, (_, i) => [i, filler]);
  await conn.executeMany('insert into pkg_big values (:1, :2)', rows);
  await conn.commit();
}

test('a slow consumer of 100,000 streamed rows keeps memory flat', async () => {
  const conn = await varentadb.getConnection({ user, password, connectString });
  await fillTable(conn);
  const fetchArraySize = 100;
  const stream = conn.queryStream('select n, filler from pkg_big order by n', [], { fetchArraySize });
  let received = 0;
  let maxBuffered = 0;
  let before = 0;
  let during = 0;
  const slowConsumer = new Writable({
    objectMode: true,
    highWaterMark: 8,
    write(row, encoding, callback) {
      assert.strictEqual(row[0], received);
      received++;
      maxBuffered = Math.max(maxBuffered, stream.readableLength);
      if (received === 1000)
        before = heapUsed();
      else if (received === rowCount - 1000)
        during = heapUsed();
      setImmediate(callback);
    }
  });
  await pipeline(stream, slowConsumer);
  assert.strictEqual(received, rowCount);
  // the stream holds at most its high-water mark plus one round of rows
  assert.ok(maxBuffered <= stream.readableHighWaterMark + fetchArraySize, String(maxBuffered));
  // all rows held at once would take well over 10 MB
  assert.ok(during - before < 4 * 1024 * 1024, `heap grew by ${during - before} bytes`);
  await conn.close();
});

test('a stream destroyed early closes its result set; a failing query errors the stream', async () => {
  const conn = await varentadb.getConnection({ user, password, connectString });
  const stream = conn.queryStream('select n from pkg_big order by n', [], { fetchArraySize: 10 });
  let first;
  for await (const row of stream) {
    first = row;
    break;
  }
  assert.deepStrictEqual(first, [0]);
  assert.ok(stream.destroyed);

  const failing = conn.queryStream('select nope from pkg_big');
  await assert.rejects(async () => {
    for await (const row of failing) // eslint-disable-line no-unused-vars
      assert.fail('no rows expected');
  }, { code: 'ZKV-00904' });
  await conn.close();
});
