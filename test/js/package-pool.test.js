'use strict';

// Pools of the package: the request queue with queueMax and queueTimeout,
// statistics, the pool cache and its aliases, and closing with a drain
// time, against the embedded database.

const { test } = require('node:test');
const assert = require('node:assert');
const path = require('path');
const { spawnSync } = require('child_process');
const v8 = require('v8');
const vm = require('vm');
const { createDatabase } = require('./support/database');

const { connectString, user, password } = createDatabase();
const varentadb = require('../..');

function createPool(options = {}) {
  return varentadb.createPool({ user, password, connectString, poolMin: 0, poolMax: 2,
    poolIncrement: 1, poolAlias: options.poolAlias || `pool${Math.random()}`, ...options });
}

test('requests beyond poolMax wait in order and are served as sessions return', async () => {
  // a slot freed goes to the oldest request: with one slot freed at a time,
  // a later request served first would leave the awaited one to time out
  const pool = await createPool({ queueTimeout: 2000, enableStatistics: true });
  const first = await Promise.all([pool.getConnection(), pool.getConnection()]);
  const order = [];
  const waiting = [1, 2, 3].map((n) => pool.getConnection().then((conn) => {
    order.push(n);
    return conn;
  }));
  await new Promise((resolve) => setImmediate(resolve));
  assert.strictEqual(pool.queueLength, 3);
  await first[0].close();
  const served1 = await waiting[0];
  await first[1].close();
  const served2 = await waiting[1];
  assert.deepStrictEqual(order, [1, 2]);
  await served1.close();
  const served3 = await waiting[2];
  assert.deepStrictEqual(order, [1, 2, 3]);
  await Promise.all([served2.close(), served3.close()]);

  const stats = pool.getStatistics();
  assert.strictEqual(stats.connectionRequests, 5);
  assert.strictEqual(stats.requestsEnqueued, 3);
  assert.strictEqual(stats.requestsDequeued, 3);
  assert.strictEqual(stats.requestTimeouts, 0);
  assert.strictEqual(stats.maximumQueueLength, 3);
  assert.strictEqual(stats.connectionsInUse, 0);
  assert.ok(stats.averageTimeInQueue >= 0);
  await pool.close();
});

test('queueMax rejects at once and queueTimeout rejects after its time', async () => {
  const pool = await createPool({ poolMax: 1, queueMax: 1, queueTimeout: 150, enableStatistics: true });
  const held = await pool.getConnection();
  const waiter = pool.getConnection();
  await assert.rejects(pool.getConnection(), {
    code: 'NJS-076', message: 'NJS-076: connection request rejected. Pool queue length queueMax 1 reached'
  });
  const started = Date.now();
  await assert.rejects(waiter, {
    code: 'NJS-040', message: 'NJS-040: connection request timeout. Request exceeded queueTimeout of 150'
  });
  assert.ok(Date.now() - started >= 140);
  const stats = pool.getStatistics();
  assert.strictEqual(stats.rejectedRequests, 1);
  assert.strictEqual(stats.requestTimeouts, 1);

  // statistics are kept only when asked for
  const plain = await createPool({ poolMax: 1 });
  assert.strictEqual(plain.getStatistics(), null);
  assert.throws(() => plain.logStatistics(), { code: 'NJS-083' });
  await plain.close();

  // queueMax 0: no waiting at all
  await pool.reconfigure({ queueMax: 0 });
  await assert.rejects(pool.getConnection(), { code: 'NJS-076' });
  await held.close();
  await (await pool.getConnection()).close();
  await pool.close();
});

test('100 callers on poolMax 4 with 4 worker threads all complete', () => {
  const program = `
    const { createDatabase } = require(${JSON.stringify(path.join(__dirname, 'support', 'database'))});
    const { connectString, user, password } = createDatabase();
    const varentadb = require(${JSON.stringify(path.join(__dirname, '..', '..'))});
    (async () => {
      const pool = await varentadb.createPool({ user, password, connectString, poolMax: 4 });
      let done = 0;
      await Promise.all(Array.from({ length: 100 }, async () => {
        const conn = await pool.getConnection();
        await conn.ping();
        await conn.close();
        done++;
      }));
      await pool.close();
      console.log(done);
    })();
  `;
  const run = spawnSync(process.execPath, ['-e', program], { encoding: 'utf8', timeout: 30000,
    env: { ...process.env, UV_THREADPOOL_SIZE: '4' } });
  assert.strictEqual(run.stderr, '');
  assert.strictEqual(run.stdout.trim(), '100');
});

test('reconfigure serves waiting requests when poolMax grows, one at a time', async () => {
  const pool = await createPool({ poolMax: 1, queueTimeout: 0 });
  const held = await pool.getConnection();
  const waiting = pool.getConnection();
  const reconfiguring = pool.reconfigure({ poolMax: 2, queueTimeout: 5000 });
  assert.strictEqual(pool.status, varentadb.POOL_STATUS_RECONFIGURING);
  await assert.rejects(pool.reconfigure({ poolMax: 3 }), { code: 'NJS-082' });
  await reconfiguring;
  assert.strictEqual(pool.status, varentadb.POOL_STATUS_OPEN);
  assert.strictEqual(pool.poolMax, 2);
  assert.strictEqual(pool.queueTimeout, 5000);
  const served = await waiting;
  await Promise.all([held.close(), served.close()]);
  await assert.rejects(pool.reconfigure({ queueMax: 'many' }), { code: 'NJS-007' });
  await pool.close();
});

test('a pooled connection collected without being closed gives its slot back', async () => {
  v8.setFlagsFromString('--expose-gc');
  const gc = vm.runInNewContext('gc');
  const pool = await createPool({ poolMax: 1, queueTimeout: 5000 });
  await (async () => {
    await (await pool.getConnection()).ping();   // never closed
  })();
  let served = false;
  const next = pool.getConnection().then((conn) => {
    served = true;
    return conn;
  });
  for (let i = 0; i < 100 && !served; i++) {
    gc();
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
  const conn = await next;
  await conn.ping();
  await conn.close();
  await pool.close();
});

test('the pool cache finds pools by alias and forgets closed ones', async () => {
  const pool = await createPool({ poolAlias: 'sales' });
  assert.strictEqual(varentadb.getPool('sales'), pool);
  assert.strictEqual(pool.poolAlias, 'sales');
  await assert.rejects(createPool({ poolAlias: 'sales' }), {
    code: 'NJS-046', message: 'NJS-046: pool alias "sales" already exists in the connection pool cache'
  });
  await assert.rejects(createPool({ poolAlias: 7 }), { code: 'NJS-007' });
  await assert.rejects(createPool({ queueMax: -2 }), { code: 'NJS-007' });

  for (const conn of [await varentadb.getConnection('sales'),
    await varentadb.getConnection({ poolAlias: 'sales' })]) {
    assert.strictEqual(conn._pool, pool);
    await conn.close();
  }
  await pool.close();
  assert.throws(() => varentadb.getPool('sales'), {
    code: 'NJS-047', message: 'NJS-047: pool alias "sales" not found in connection pool cache'
  });
  await assert.rejects(pool.getConnection(), { code: 'NJS-065' });
  await assert.rejects(pool.close(), { code: 'NJS-065' });

  // the first pool created without an alias is the default pool
  const unnamed = await varentadb.createPool({ user, password, connectString, poolMax: 1 });
  assert.strictEqual(varentadb.getPool(), unnamed);
  await unnamed.close();
});

test('closing with a drain time refuses new requests and waits for sessions in use', async () => {
  const pool = await createPool({ poolMax: 1, queueTimeout: 0 });
  const held = await pool.getConnection();
  const queued = pool.getConnection();
  await assert.rejects(pool.close(), (err) => typeof err.errorNum === 'number' || /ZEL|ZKV/.test(err.code));
  assert.strictEqual(pool.status, varentadb.POOL_STATUS_OPEN);

  const closing = pool.close(5);
  assert.strictEqual(pool.status, varentadb.POOL_STATUS_DRAINING);
  await assert.rejects(queued, { code: 'NJS-064' });
  await assert.rejects(pool.getConnection(), { code: 'NJS-064' });
  await held.close();
  await closing;
  assert.strictEqual(pool.status, varentadb.POOL_STATUS_CLOSED);

  // a drain time that runs out ends the sessions still in use
  const short = await createPool({ poolMax: 1 });
  const kept = await short.getConnection();
  const started = Date.now();
  await short.close(0.1);
  assert.ok(Date.now() - started >= 90);
  await assert.rejects(kept.ping());
});
