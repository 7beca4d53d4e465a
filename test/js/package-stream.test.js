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

test('rounds fetched ahead: a failing round fails the read that reaches it, and a break closes cleanly', async () => {
  const conn = await varentadb.getConnection({ user, password, connectString });
  await conn.execute('create table pkg_ahead (n number, s varchar2(10))');
  // the row at 23 holds no number: the third round of 10 fails
  const rows = Array.from({ length: 25 }, (_, i) => [i, i === 23 ? 'x' : String(i)]);
  await conn.executeMany('insert into pkg_ahead values (:1, :2)', rows);
  const sql = 'select n, to_number(s) from pkg_ahead';
  const options = { fetchArraySize: 10 };

  const readers = {
    iterator: async (seen) => {
      const { resultSet } = await conn.execute(sql, [], { ...options, resultSet: true });
      for await (const row of resultSet) // eslint-disable-line no-unused-vars
        seen.count++;
    },
    stream: async (seen) => {
      for await (const row of conn.queryStream(sql, [], options)) // eslint-disable-line no-unused-vars
        seen.count++;
    },
    execute: async () => conn.execute(sql, [], options)
  };
  for (const [name, read] of Object.entries(readers)) {
    const seen = { count: 0 };
    await assert.rejects(read(seen), { code: 'ZKV-01722' }, name);
    assert.strictEqual(seen.count, name === 'execute' ? 0 : 20, name);
  }

  // a break while the next round is on its way
  const { resultSet } = await conn.execute('select n from pkg_big order by n', [],
    { resultSet: true, fetchArraySize: 10 });
  for await (const row of resultSet) {
    assert.deepStrictEqual(row, [0]);
    break;
  }
  const { rows: count } = await conn.execute('select count(*) from pkg_ahead');
  assert.deepStrictEqual(count, [[25]]);
  await conn.close();
});
