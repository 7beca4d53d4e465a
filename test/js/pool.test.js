'use strict';

// Session pools: creation options, acquiring and releasing (tags, drop),
// reconfiguration and closing, against the embedded database.

const { test } = require('node:test');
const assert = require('node:assert');
const path = require('path');
const { spawnSync } = require('child_process');
const { createDatabase, testControl } = require('./support/database');

process.env.VXL_TEST_CONTROLS = '1';

const { varentadb, connectString, user, password } = createDatabase();

function createPool(options = {}) {
  return varentadb._createPool({ user, password, connectString, poolMin: 1,
    poolMax: 4, poolIncrement: 1, ...options });
}

test('pool options of the wrong type are refused synchronously', () => {
  const cases = [
    [{ poolMax: -1 }, 'poolMax'],
    [{ poolMin: '1' }, 'poolMin'],
    [{ poolPingInterval: 2 ** 31 }, 'poolPingInterval'],
    [{ homogeneous: 1 }, 'homogeneous'],
    [{ queueTimeout: null }, 'queueTimeout'],
    [{ sessionCallback: 1 }, 'sessionCallback'],
    [{ kivoMetaDataCache: 'no' }, 'kivoMetaDataCache'],
  ];
  for (const [options, name] of cases) {
    assert.throws(() => varentadb._createPool(options),
      new RegExp(`^Error: NJS-007: invalid value for "${name}" in parameter 1$`), name);
  }
});

test('every option of _createPool and _reconfigure is read with its type', async () => {
  const wrong = { unsigned: [-1, 1.5, '1', null], signed: [2 ** 31, 0.5, true],
    boolean: [1, 'true', null], string: [5, {}, null] };
  const createOptions = {
    sessionCallback: 'string', poolMax: 'unsigned', poolMaxPerShard: 'unsigned',
    poolMin: 'unsigned', poolIncrement: 'unsigned', poolTimeout: 'unsigned',
    poolPingInterval: 'signed', homogeneous: 'boolean', queueTimeout: 'unsigned',
    kivoMetaDataCache: 'boolean', edition: 'string', stmtCacheSize: 'unsigned',
    externalAuth: 'boolean', events: 'boolean',
  };
  const reconfigureOptions = {
    poolMin: 'unsigned', poolMax: 'unsigned', poolIncrement: 'unsigned',
    poolPingInterval: 'signed', poolTimeout: 'unsigned', stmtCacheSize: 'unsigned',
    poolMaxPerShard: 'unsigned', kivoMetaDataCache: 'boolean',
  };
  const pool = await createPool({ poolMin: 2, poolMax: 5, poolIncrement: 2, poolTimeout: 33,
    poolPingInterval: -7, stmtCacheSize: 11, poolMaxPerShard: 3, queueTimeout: 500 });
  const settings = () => [pool.poolMin, pool.poolMax, pool.poolIncrement, pool.poolTimeout,
    pool.poolPingInterval, pool.stmtCacheSize, pool.poolMaxPerShard];
  assert.deepStrictEqual(settings(), [2, 5, 2, 33, -7, 11, 3]);
  for (const [method, target, table] of [['_createPool', varentadb, createOptions],
    ['_reconfigure', pool, reconfigureOptions]]) {
    for (const [name, type] of Object.entries(table)) {
      for (const value of wrong[type]) {
        assert.throws(() => target[method]({ [name]: value }),
          new RegExp(`^Error: NJS-007: invalid value for "${name}" in parameter 1$`),
          `${method} ${name} = ${String(value)}`);
      }
    }
  }
  await pool._reconfigure({ poolMin: 1, poolMax: 6, poolIncrement: 1, poolTimeout: 44,
    poolPingInterval: 9, stmtCacheSize: 12, poolMaxPerShard: 0 });
  assert.deepStrictEqual(settings(), [1, 6, 1, 44, 9, 12, 0]);
  await pool._close({ forceClose: true });
});

test('a pool reports its settings and counts, and many callers share it', async () => {
  const pool = await createPool({ poolPingInterval: -1, poolTimeout: 30, stmtCacheSize: 5 });
  assert.deepStrictEqual([pool.poolMin, pool.poolMax, pool.poolIncrement,
    pool.poolPingInterval, pool.poolTimeout, pool.stmtCacheSize, pool.poolMaxPerShard],
  [1, 4, 1, -1, 30, 5, 0]);
  assert.strictEqual(pool.kivoMetaDataCache, false);
  const conns = await Promise.all(Array.from({ length: 4 }, () => pool._getConnection({})));
  assert.strictEqual(pool.connectionsInUse, 4);
  assert.strictEqual(pool.connectionsOpen, 4);
  for (const conn of conns) {
    assert.strictEqual(conn._pool, pool);
    assert.strictEqual(typeof conn._newSession, 'boolean');
  }
  // more callers than sessions: each waits for a released one (a waiting
  // caller holds one of the host's four worker threads)
  const waiting = Array.from({ length: 3 }, () => pool._getConnection({})
    .then(async (conn) => { await conn._ping(); await conn._close({}); }));
  await Promise.all(conns.map((conn) => conn._close({})));
  await Promise.all(waiting);
  assert.strictEqual(pool.connectionsInUse, 0);
  await pool._close({});
  assert.strictEqual(pool.connectionsInUse, undefined);
  assert.strictEqual(pool.connectionsOpen, undefined);
  assert.strictEqual(pool.poolMax, 4);
  assert.throws(() => pool._getConnection({}), /^Error: NJS-002: invalid pool$/);
});

test('many concurrent requests on one pool all resolve', async () => {
  const pool = await createPool({ poolMin: 0, poolMax: 24, poolIncrement: 4 });
  const conns = await Promise.all(Array.from({ length: 24 }, () => pool._getConnection({})));
  assert.strictEqual(pool.connectionsInUse, 24);
  await Promise.all(conns.map((conn) => conn._close({})));
  assert.strictEqual(pool.connectionsInUse, 0);
  await pool._close({});
});

test('a dropped connection leaves the pool, a tagged one comes back by its tag', async () => {
  const pool = await createPool({ poolMin: 0 });
  const first = await pool._getConnection({});
  assert.strictEqual(pool.connectionsOpen, 1);
  await first._close({ drop: true });
  assert.strictEqual(pool.connectionsOpen, 0);

  const tagged = await pool._getConnection({});
  tagged.tag = 'color=blue';
  await tagged._close({});
  const again = await pool._getConnection({ tag: 'color=blue' });
  assert.strictEqual(again.tag, 'color=blue');
  assert.strictEqual(again._newSession, false);
  await again._close({});
  // the tag stays readable on the closed connection
  assert.strictEqual(again.tag, 'color=blue');
  assert.strictEqual(again.currentSchema, undefined);
  const any = await pool._getConnection({ tag: 'color=red', matchAnyTag: true });
  assert.strictEqual(any._newSession, false);
  await any._close({});
  assert.throws(() => pool._getConnection({ user: 'a', username: 'b' }), /NJS-080/);
  await pool._close({ forceClose: true });
});

test('a pooled connection takes sharding keys with Dates', async () => {
  const pool = await createPool({ poolMin: 0 });
  const when = new Date(Date.UTC(2024, 1, 29));
  const conn = await pool._getConnection({ shardingKey: [when, 'k'], superShardingKey: [when] });
  await conn._ping();
  await conn._close({});
  await pool._close({});
});

test('a pool with busy sessions closes only by force', async () => {
  const pool = await createPool();
  const conn = await pool._getConnection({});
  await assert.rejects(pool._close({}), (err) => typeof err.errorNum === 'number');
  // the failed close left the pool usable
  assert.strictEqual(pool.connectionsInUse, 1);
  await conn._close({});
  await pool._close({ forceClose: true });
});

test('reconfigure applies what changed', async () => {
  const pool = await createPool();
  await pool._reconfigure({ poolMax: 6 });
  assert.deepStrictEqual([pool.poolMin, pool.poolMax, pool.poolIncrement], [1, 6, 1]);
  await pool._reconfigure({ poolPingInterval: 5, poolTimeout: 10, stmtCacheSize: 9 });
  assert.deepStrictEqual([pool.poolPingInterval, pool.poolTimeout, pool.stmtCacheSize],
    [5, 10, 9]);
  assert.throws(() => pool._reconfigure({ poolMax: -2 }), /"poolMax"/);
  await pool._close({});
});

test('a reconfigure that fails part way keeps the steps before the failure', async () => {
  const pool = await createPool({ poolTimeout: 60, poolPingInterval: 60 });
  testControl(connectString, 'fail VXLAttrSet 1234');
  await assert.rejects(pool._reconfigure({ poolMax: 7, poolPingInterval: 9, poolTimeout: 11 }),
    (err) => err.errorNum === 1234);
  assert.deepStrictEqual([pool.poolMax, pool.poolPingInterval, pool.poolTimeout], [7, 9, 60]);
  await pool._reconfigure({ poolTimeout: 11 });
  assert.strictEqual(pool.poolTimeout, 11);
  await pool._close({});
});

// Child processes around a pool of one busy session and a second request
// that waits for it: `afterWait` runs 200 ms into the wait, with `pool`,
// `first` (the busy connection) and `waiting` (the request) in scope.
const supportDir = path.join(__dirname, 'support');
const waitThen = (afterWait) => `
  const { createDatabase } = require(${JSON.stringify(path.join(supportDir, 'database'))});
  (async () => {
    const db = createDatabase();
    const pool = await db.varentadb._createPool({ user: db.user, password: db.password,
      connectString: db.connectString, poolMin: 0, poolMax: 1 });
    const first = await pool._getConnection({});
    const waiting = pool._getConnection({});
    setTimeout(async () => { ${afterWait} }, 200);
  })();`;
// runs a script in a worker, `onMessage` on the main thread when the worker
// posts one; the main thread loads the add-on too unless told otherwise
const inWorker = (script, onMessage, mainLoadsAddon = true) => `
  const { Worker } = require('worker_threads');
  ${mainLoadsAddon ? `require(${JSON.stringify(supportDir)}).createVarentaDb();` : ''}
  const worker = new Worker(${JSON.stringify(script)}, { eval: true })
    .on('exit', (code) => console.log('worker ended', code))
    .on('message', () => { ${onMessage} });`;
const postWaiting = "require('worker_threads').parentPort.postMessage('waiting');";

// runs each case's script in a child process with a time bound
function runChildren(cases) {
  for (const { what, script, status, output } of cases) {
    const child = spawnSync(process.execPath, ['-e', script],
      { env: process.env, encoding: 'utf8', timeout: 20000 });
    assert.strictEqual(child.signal, null, `${what}: killed after the time limit`);
    assert.strictEqual(child.status, status, `${what}: ${child.stderr}`);
    assert.strictEqual(child.stdout.trim(), output, what);
  }
}

test('process.exit() and worker.terminate() end a process whose pool requests wait', () => {
  const waitUnserved = (action) => waitThen(`
    waiting.then(() => console.log('unexpected session'), () => {});
    ${action}`);
  const exit = (status) => `console.log('exiting'); process.exit(${status});`;
  runChildren([
    { what: 'main thread', status: 3, output: 'exiting',
      script: waitUnserved(exit(3)) },
    { what: 'worker thread', status: 0, output: 'exiting\nworker ended 3',
      script: inWorker(waitUnserved(exit(3)), '') },
    { what: 'main thread, request waiting in a worker', status: 4, output: 'exiting',
      script: inWorker(waitUnserved(postWaiting), exit(4)) },
    { what: 'main thread without the add-on, request waiting in a worker', status: 4,
      output: 'exiting', script: inWorker(waitUnserved(postWaiting), exit(4), false) },
    { what: 'worker.terminate()', status: 0, output: 'terminating\nworker ended 1',
      script: inWorker(waitUnserved(postWaiting),
        "console.log('terminating'); worker.terminate();", false) },
  ]);
});

test('a request that waits while its teardown checks run still gets a released session', () => {
  // the checks run every 200 ms while a request waits; the process ends by
  // itself once the pool is closed
  const releaseLater = waitThen(`
    setTimeout(() => first._close({}), 600);
    const conn = await waiting;
    console.log('session', pool.connectionsInUse);
    await conn._close({});
    await pool._close({});`);
  runChildren([
    { what: 'main thread', status: 0, output: 'session 1', script: releaseLater },
    { what: 'worker thread', status: 0, output: 'session 1\nworker ended 0',
      script: inWorker(releaseLater, '', false) },
  ]);
});
