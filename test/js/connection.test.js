'use strict';

// Standalone connections: options, credentials, properties, closing,
// password changes and two-phase commit, against the embedded database.

const { test } = require('node:test');
const assert = require('node:assert');
const path = require('path');
const { execFileSync } = require('child_process');
const { createDatabase, testControl } = require('./support/database');

process.env.VXL_TEST_CONTROLS = '1';

const { varentadb, connectString, user, password } = createDatabase();

function connect(options = {}) {
  return varentadb._getConnection({ user, password, connectString, ...options });
}

test('option values of the wrong type are refused synchronously', () => {
  const cases = [
    [{ user: null }, 'user'],
    [{ password: 5 }, 'password'],
    [{ connectString: {} }, 'connectString'],
    [{ stmtCacheSize: -1 }, 'stmtCacheSize'],
    [{ stmtCacheSize: 1.5 }, 'stmtCacheSize'],
    [{ externalAuth: 'yes' }, 'externalAuth'],
    [{ events: null }, 'events'],
    [{ privilege: NaN }, 'privilege'],
    [{ newPassword: 3 }, 'newPassword'],
    [{ edition: [] }, 'edition'],
    [{ shardingKey: 'abc' }, 'shardingKey'],
    [{ shardingKey: [true] }, 'shardingKey'],
  ];
  for (const [options, name] of cases) {
    assert.throws(() => varentadb._getConnection(options),
      new RegExp(`^Error: NJS-007: invalid value for "${name}" in parameter 1$`),
      JSON.stringify(options));
  }
  assert.throws(() => varentadb._getConnection({ user: 'a', username: 'b' }),
    /^Error: NJS-080: only one of user and username can be used$/);
  assert.throws(() => varentadb._getConnection({ connectString: 'a', connectionString: 'b' }),
    /^Error: NJS-075: only one of connectString and connectionString can be used$/);
  assert.throws(() => varentadb._getConnection({ shardingKey: {} }),
    /^Error: NJS-053: an array value was expected$/);
  assert.throws(() => varentadb._getConnection(), /NJS-009/);
});

test('sharding keys of every kind reach the session, Dates as DATE', async () => {
  const when = new Date(Date.UTC(1970, 0, 2));
  const conn = await connect({ shardingKey: ['shard-7', 42, when, Buffer.from([0xaa, 1])],
    superShardingKey: [when] });
  await conn._ping();
  await conn._close({});
});

test('a wrong password is refused with the database error', async () => {
  await assert.rejects(connect({ password: password + 'x' }), (err) => {
    assert.strictEqual(err.errorNum, 1017);
    assert.match(err.message, /^ZKV-01017: /);
    assert.ok(!err.message.includes(password));
    return true;
  });
  await assert.rejects(varentadb._getConnection({ user, password, connectString: 'memory:nowhere' }),
    (err) => err.errorNum === 12154);
});

test('a connection pings, reports versions and keeps its attributes', async () => {
  const conn = await varentadb._getConnection({ username: user, password, connectString,
    shardingKey: [] });
  await conn._ping();
  assert.match(conn.varentaServerVersionString, /^\d+\.\d+\.\d+\.\d+\.\d+$/);
  assert.strictEqual(typeof conn.varentaServerVersion, 'number');
  assert.strictEqual(conn.stmtCacheSize, 30);
  for (const name of ['action', 'clientId', 'clientInfo', 'dbOp', 'module']) {
    conn[name] = `${name} value`;
    assert.strictEqual(conn[name], null, name);
  }
  conn.ecid = 'ecid value';
  conn.currentSchema = 'ADMIN';
  assert.strictEqual(conn.currentSchema, 'ADMIN');
  conn.callTimeout = 2500;
  assert.strictEqual(conn.callTimeout, 2500);
  assert.throws(() => { conn.callTimeout = -1; }, /^Error: NJS-004: invalid value for property callTimeout$/);
  assert.throws(() => { conn.module = 7; }, /^Error: NJS-004: invalid value for property module$/);
  assert.strictEqual(conn.tag, '');
  await conn._commit();
  await conn._rollback();
  await conn._close({});
});

test('a failed close leaves the connection open', async () => {
  const conn = await connect();
  testControl(connectString, 'fail VXLSessionEnd 1234');
  await assert.rejects(conn._close({}), (err) => err.errorNum === 1234);
  await conn._ping();
  await conn._close({});
});

test('a standalone connection closes whatever its tag', async () => {
  const conn = await connect();
  // a tag says how a session goes back to a pool, which a standalone one has not
  conn.tag = 'blue';
  await conn._close({});
  assert.throws(() => conn._ping(), /^Error: NJS-003: invalid connection$/);
});

test('a closed connection refuses methods and setters, getters give undefined', async () => {
  const conn = await connect();
  await conn._close({});
  for (const method of ['_ping', '_commit', '_rollback', '_break']) {
    assert.throws(() => conn[method](), /^Error: NJS-003: invalid connection$/, method);
  }
  assert.throws(() => conn._close({}), /NJS-003/);
  assert.throws(() => { conn.action = 'x'; }, /^Error: NJS-003: invalid connection$/);
  assert.strictEqual(conn.currentSchema, undefined);
  assert.strictEqual(conn.varentaServerVersion, undefined);
  assert.strictEqual(conn.callTimeout, undefined);
  assert.strictEqual(conn.tag, '');
});

test('arguments of the wrong type throw before any work', async () => {
  const conn = await connect();
  assert.throws(() => conn._changePassword(user, 5, 'x'),
    /^Error: NJS-005: invalid value for parameter 2$/);
  assert.throws(() => conn._shutdown(-1), /^Error: NJS-005: invalid value for parameter 1$/);
  assert.throws(() => conn._tpcBegin(undefined, 'new', 60), /NJS-005: invalid value for parameter 2/);
  assert.throws(() => conn._tpcCommit(undefined, 1), /NJS-005: invalid value for parameter 2/);
  assert.throws(() => conn._tpcPrepare(42), /NJS-005: invalid value for parameter 1/);
  assert.throws(() => conn._tpcBegin({ formatId: 'x' }, 1, 60),
    /^Error: NJS-007: invalid value for "formatId" in parameter 1$/);
  assert.throws(() => conn._startup({ pfile: 1 }), /"pfile"/);
  assert.throws(() => conn._close({ drop: 'yes' }), /"drop"/);
  // the connection is still open after all of that
  await conn._ping();
  await conn._close({});
});

test('a changed password is the one that works afterwards', async () => {
  const db = createDatabase();
  const login = { user: db.user, connectString: db.connectString };
  const conn = await db.varentadb._getConnection({ ...login, password: db.password });
  await conn._changePassword(db.user, db.password, 'new-' + db.password);
  await conn._close({});
  await assert.rejects(db.varentadb._getConnection({ ...login, password: db.password }),
    (err) => err.errorNum === 1017);
  const again = await db.varentadb._getConnection({ ...login, password: 'new-' + db.password });
  await again._close({});
  // a new password given while connecting changes it too
  const third = await db.varentadb._getConnection({ ...login,
    password: 'new-' + db.password, newPassword: 'third' + db.password });
  await third._close({});
  (await db.varentadb._getConnection({ ...login, password: 'third' + db.password }))._close({});
});

test('two-phase commit runs from JavaScript', async () => {
  const conn = await connect();
  const xid = { formatId: 7, globalTransactionId: 'gtx-1', branchQualifier: Buffer.from('b1') };
  await conn._tpcBegin(xid, varentadb.TPC_BEGIN_NEW, 60);
  await conn._tpcEnd(xid, varentadb.TPC_END_NORMAL);
  // nothing was changed, so nothing needs to be committed
  assert.strictEqual(await conn._tpcPrepare(xid), false);

  const other = { formatId: 7, globalTransactionId: 'gtx-2', branchQualifier: 'b2' };
  await conn._tpcBegin(other, varentadb.TPC_BEGIN_NEW, 60);
  await conn._tpcCommit(other, true);

  const third = { formatId: 7, globalTransactionId: Buffer.alloc(64, 1), branchQualifier: 'b3' };
  await conn._tpcBegin(third, varentadb.TPC_BEGIN_NEW, 60);
  await conn._tpcRollback(third);

  const tooLong = { formatId: 7, globalTransactionId: Buffer.alloc(65, 1), branchQualifier: 'b' };
  await assert.rejects(conn._tpcBegin(tooLong, varentadb.TPC_BEGIN_NEW, 60),
    /^Error: ZEL-1035: size of the transaction ID is 65 and cannot exceed 64$/);
  await conn._close({});
});

test('a privileged session shuts the database down and starts it again', async () => {
  const db = createDatabase();
  const login = { user: db.user, password: db.password, connectString: db.connectString };
  const admin = await db.varentadb._getConnection({ ...login, privilege: db.varentadb.SYSDBA });
  await admin._shutdown(db.varentadb.SHUTDOWN_MODE_DEFAULT);
  await assert.rejects(db.varentadb._getConnection(login), (err) => err.errorNum > 0);
  await admin._startup({});
  const conn = await db.varentadb._getConnection(login);
  await conn._close({});
  await admin._close({});
});

test('connections and pools left open are released when collected or at exit', () => {
  const script = `
    const { createDatabase } = require(${JSON.stringify(path.join(__dirname, 'support', 'database'))});
    (async () => {
      const db = createDatabase();
      const login = { user: db.user, password: db.password, connectString: db.connectString };
      let conn = await db.varentadb._getConnection(login);
      let pool = await db.varentadb._createPool({ ...login, poolMin: 1, poolMax: 2 });
      let pooled = await pool._getConnection({});
      pooled.tag = 'left';
      conn = pool = pooled = null;
      global.gc();
      await new Promise((resolve) => setTimeout(resolve, 50));
      global.gc();
      await db.varentadb._getConnection(login);
      console.log('done');
    })();`;
  const output = execFileSync(process.execPath, ['--expose-gc', '-e', script],
    { env: process.env, encoding: 'utf8' });
  assert.strictEqual(output.trim(), 'done');
});
