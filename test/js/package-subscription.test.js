'use strict';

// Subscriptions of the package against the embedded database: what a commit
// of another connection delivers, what a rollback does not, deregistration
// after the first notification, callbacks that throw, unsubscribing while
// notifications arrive, a process that ends with a subscription open, and
// the errors of subscribe and unsubscribe.

const { test } = require('node:test');
const assert = require('node:assert');
const { spawnSync } = require('node:child_process');
const path = require('node:path');
const { createDatabase } = require('./support/database');

const { connectString, user, password } = createDatabase();
const varentadb = require('../..');

let tableCounter = 0;

// A connection in events mode with a table of its own, and a second
// connection that changes the table.
async function setUp() {
  const conn = await varentadb.getConnection({ user, password, connectString, events: true });
  const other = await varentadb.getConnection({ user, password, connectString });
  const table = `T${++tableCounter}`;
  await conn.execute(`create table ${table} (x number)`);
  return { conn, other, table };
}

async function tearDown({ conn, other }) {
  await other.close();
  await conn.close();
}

// A subscription collecting its messages; the callback runs whatever
// during() says first.
async function subscribe(conn, name, table, options = {}) {
  const messages = [];
  const result = await conn.subscribe(name, {
    sql: `select x from ${table}`,
    callback: (message) => {
      messages.push(message);
      if (options.during)
        options.during(message);
    },
    ...options
  });
  return { messages, result };
}

// Polls until the condition holds; the timer keeps the process running,
// since an open subscription does not.
function waitFor(condition, what, ms = 5000) {
  const start = Date.now();
  return new Promise((resolve, reject) => {
    const tick = () => {
      if (condition())
        return resolve();
      if (Date.now() - start > ms)
        return reject(new Error(`timed out waiting for ${what}`));
      setTimeout(tick, 5);
    };
    tick();
  });
}

async function committed(conn, sql) {
  await conn.execute(sql);
  await conn.commit();
}

test('a commit of another connection delivers its table, operation and rows; a rollback nothing', async () => {
  const ctx = await setUp();
  const { conn, other, table } = ctx;
  const { messages, result } = await subscribe(conn, 'changes', table,
    { qos: varentadb.SUBSCR_QOS_ROWIDS });
  assert.strictEqual(typeof result.regId, 'number');
  assert.ok(result.regId > 0);

  await other.execute(`insert into ${table} values (1)`);
  await other.rollback();
  await committed(other, `insert into ${table} values (2)`);
  await committed(other, `update ${table} set x = 3 where x = 2`);
  await waitFor(() => messages.length >= 2, 'two notifications');
  const rowid = (await other.execute(`select rowid from ${table}`)).rows[0][0];

  assert.strictEqual(messages.length, 2);
  const expected = [varentadb.CQN_OPCODE_INSERT, varentadb.CQN_OPCODE_UPDATE];
  messages.forEach((message, i) => {
    assert.strictEqual(message.type, varentadb.SUBSCR_EVENT_TYPE_OBJ_CHANGE);
    assert.strictEqual(message.dbName, connectString);
    assert.ok(Buffer.isBuffer(message.txId) && message.txId.length > 0);
    assert.strictEqual(message.registered, true);
    assert.deepStrictEqual(message.tables, [{
      operation: expected[i],
      name: `${user.toUpperCase()}.${table}`,
      rows: [{ operation: expected[i], rowid }]
    }]);
  });
  await conn.unsubscribe('changes');
  await tearDown(ctx);
});

test('subscribing again under a name registers one more query with the first callback', async () => {
  const ctx = await setUp();
  const { conn, other, table } = ctx;
  const second = `T${++tableCounter}`;
  await conn.execute(`create table ${second} (x number)`);
  const { messages, result } = await subscribe(conn, 'two', table);
  // no callback needed now: the subscription has one
  const again = await conn.subscribe('two', { sql: `select x from ${second}` });
  assert.deepStrictEqual(again, result);
  await committed(other, `insert into ${second} values (1)`);
  await waitFor(() => messages.length === 1, 'the second table\'s change');
  assert.strictEqual(messages[0].tables[0].name, `${user.toUpperCase()}.${second}`);
  await conn.unsubscribe('two');
  await tearDown(ctx);
});

test('with DEREG_NFY exactly one notification comes and the name is free again', async () => {
  const ctx = await setUp();
  const { conn, other, table } = ctx;
  const { messages } = await subscribe(conn, 'once', table,
    { qos: varentadb.SUBSCR_QOS_DEREG_NFY });
  await committed(other, `insert into ${table} values (1)`);
  await waitFor(() => messages.length === 1, 'the notification');
  assert.strictEqual(messages[0].registered, false);
  assert.strictEqual(messages[0].type, varentadb.SUBSCR_EVENT_TYPE_OBJ_CHANGE);

  // the registry let go of the name: unsubscribing fails, subscribing
  // makes a new subscription
  await assert.rejects(conn.unsubscribe('once'), /^Error: NJS-061: invalid subscription$/);
  const again = await subscribe(conn, 'once', table);
  await committed(other, `insert into ${table} values (2)`);
  await waitFor(() => again.messages.length === 1, 'the new subscription');
  assert.strictEqual(messages.length, 1);
  await conn.unsubscribe('once');
  await tearDown(ctx);
});

test('a callback that throws does not stop later notifications', async () => {
  const ctx = await setUp();
  const { conn, other, table } = ctx;
  // (the query takes binds as execute does)
  const { messages } = await subscribe(conn, 'throws', table, {
    sql: `select x from ${table} where x > :low`,
    binds: { low: 0 },
    during: () => { throw new Error('callback failed'); }
  });
  await committed(other, `insert into ${table} values (1)`);
  await committed(other, `insert into ${table} values (2)`);
  await waitFor(() => messages.length === 2, 'both notifications');
  await conn.unsubscribe('throws');
  await tearDown(ctx);
});

test('unsubscribing while notifications arrive neither hangs nor crashes', async () => {
  const ctx = await setUp();
  const { conn, other, table } = ctx;
  const { messages } = await subscribe(conn, 'busy', table);
  const commits = [];
  for (let i = 0; i < 20; i++)
    commits.push(committed(other, `insert into ${table} values (${i})`));
  await waitFor(() => messages.length >= 1, 'a first notification');
  await conn.unsubscribe('busy');
  await Promise.all(commits);
  const seen = messages.length;
  await committed(other, `insert into ${table} values (99)`);
  await new Promise((resolve) => setTimeout(resolve, 50));
  assert.strictEqual(messages.length, seen);
  await tearDown(ctx);
});

test('a query-change subscription reports only commits that change its result', async () => {
  const ctx = await setUp();
  const { conn, other, table } = ctx;
  const { messages } = await subscribe(conn, 'result', table, {
    sql: `select x from ${table} where x = 1`,
    qos: varentadb.SUBSCR_QOS_QUERY
  });
  // every commit reaches this one; notifications come in commit order, so
  // once it has the third, the query's subscription has heard of the second
  const all = await subscribe(conn, 'all', table);
  await committed(other, `insert into ${table} values (2)`);
  await committed(other, `insert into ${table} values (1)`);
  await committed(other, `insert into ${table} values (3)`);
  await waitFor(() => all.messages.length === 3, 'the three commits');
  assert.strictEqual(messages.length, 1);
  assert.strictEqual(messages[0].type, varentadb.SUBSCR_EVENT_TYPE_QUERY_CHANGE);
  assert.strictEqual(messages[0].queries.length, 1);
  assert.strictEqual(messages[0].queries[0].tables[0].name, `${user.toUpperCase()}.${table}`);
  await conn.unsubscribe('result');
  await conn.unsubscribe('all');
  await tearDown(ctx);
});

test('a queue subscription reports the messages committed to its queue', async () => {
  const ctx = await setUp();
  const { conn, other } = ctx;
  await conn.execute('create queue NQ payload raw');
  const messages = [];
  const name = `${user.toUpperCase()}.NQ`;
  const result = await conn.subscribe(name, {
    namespace: varentadb.SUBSCR_NAMESPACE_AQ,
    callback: (message) => messages.push(message)
  });
  assert.strictEqual(result, undefined);
  const queue = await other.getQueue('NQ');
  await queue.enqOne('m');
  await other.commit();
  await waitFor(() => messages.length >= 1, 'the queue notification');
  assert.deepStrictEqual(messages, [{
    type: varentadb.SUBSCR_EVENT_TYPE_AQ, registered: true, queueName: name
  }]);
  await conn.unsubscribe(name);
  await tearDown(ctx);
});

// The child keeps itself running with a timer only until its notification
// came; then it leaves the subscription and its connections open and ends.
const childProgram = `
const { createDatabase } = require(${JSON.stringify(path.join(__dirname, 'support', 'database'))});
const { connectString, user, password } = createDatabase();
const varentadb = require(${JSON.stringify(path.join(__dirname, '..', '..'))});
(async () => {
  const conn = await varentadb.getConnection({ user, password, connectString, events: true });
  const other = await varentadb.getConnection({ user, password, connectString });
  await conn.execute('create table t (x number)');
  const keepAlive = setTimeout(() => { process.exitCode = 3; }, 10000);
  await conn.subscribe('open', {
    sql: 'select x from t',
    callback: () => { console.log('notified'); clearTimeout(keepAlive); }
  });
  await other.execute('insert into t values (1)');
  await other.commit();
})();
`;

test('a process ends normally with a subscription still open', () => {
  const run = spawnSync(process.execPath, ['-e', childProgram],
    { encoding: 'utf8', timeout: 20000 });
  assert.strictEqual(run.signal, null, run.stderr);
  assert.strictEqual(run.status, 0, run.stderr);
  assert.strictEqual(run.stderr, '');
  assert.strictEqual(run.stdout.trim(), 'notified');
});

test('subscribe and unsubscribe refuse what they cannot use', async () => {
  const ctx = await setUp();
  const { conn, other, table } = ctx;
  const cases = [
    [() => conn.subscribe('x', { sql: `select x from ${table}` }),
      /^Error: NJS-062: subscription notification callback missing$/],
    [() => conn.subscribe('x', { sql: `select x from ${table}`, callback: 7 }),
      /^Error: NJS-007: invalid value for "callback" in parameter 2$/],
    [() => conn.subscribe('x', { callback() {} }),
      /^Error: NJS-063: subscription notification SQL missing$/],
    [() => conn.subscribe('x', { sql: '', callback() {} }),
      /^Error: NJS-063: subscription notification SQL missing$/],
    [() => conn.subscribe('x', { sql: `select x from ${table}`, callback() {}, binds: 5 }),
      /^Error: NJS-007: invalid value for "binds" in parameter 2$/],
    [() => conn.subscribe(1, { callback() {} }), /^Error: NJS-005: invalid value for parameter 1$/],
    [() => conn.unsubscribe('never'), /^Error: NJS-061: invalid subscription$/],
    // a connection without events mode
    [() => other.subscribe('x', { sql: `select x from ${table}`, callback() {} }), /^Error: ZEL-1065:/],
    [() => conn.subscribe('x', { sql: `insert into ${table} values (1)`, callback() {} }),
      /^Error: ZEL-1013: not supported$/]
  ];
  for (const [call, expected] of cases)
    await assert.rejects(call(), expected);
  // none of the failures left a name behind
  await assert.rejects(conn.unsubscribe('x'), /NJS-061/);
  await tearDown(ctx);
});
