'use strict';

// Message queues of the package against the embedded database: raw
// payloads, one and many messages, message properties, transactional
// visibility, waiting dequeues and the errors of the queue members.

const { test } = require('node:test');
const assert = require('node:assert');
const { createDatabase } = require('./support/database');

const { connectString, user, password } = createDatabase();
const varentadb = require('../..');

let queueCounter = 0;

// a new queue of raw payloads on a new connection; dequeues do not wait
async function openQueue(options = {}) {
  const conn = await varentadb.getConnection({ user, password, connectString });
  const name = `Q${++queueCounter}`;
  await conn.execute(`create queue ${name} payload raw`);
  const queue = await conn.getQueue(name, options);
  queue.deqOptions.wait = varentadb.AQ_DEQ_NO_WAIT;
  return { conn, queue, name };
}

test('one message and many go round a raw queue as Buffers and strings', async () => {
  const { conn, queue, name } = await openQueue();
  assert.ok(queue instanceof varentadb.AqQueue);
  assert.strictEqual(queue.name, name);
  assert.strictEqual(queue.payloadType, varentadb.DB_TYPE_RAW);
  assert.strictEqual(queue.payloadTypeName, 'RAW');
  assert.deepStrictEqual(Object.keys(queue).sort(),
    ['deqOptions', 'enqOptions', 'name', 'payloadType', 'payloadTypeName']);

  // an empty queue gives no message and an empty array
  assert.strictEqual(await queue.deqOne(), undefined);
  assert.deepStrictEqual(await queue.deqMany(10), []);

  await queue.enqOne('hello');
  await queue.enqOne(Buffer.from([0, 1, 254, 255]));
  await queue.enqMany(['héllo', { payload: Buffer.from('b') }, { payload: 'c' }]);
  await conn.commit();

  const first = await queue.deqOne();
  assert.ok(first instanceof varentadb.AqMessage);
  assert.deepStrictEqual(first.payload, Buffer.from('hello'));
  // every read makes a new Buffer
  assert.notStrictEqual(first.payload, first.payload);
  const rest = await queue.deqMany(10);
  assert.deepStrictEqual(rest.map((msg) => msg.payload),
    [Buffer.from([0, 1, 254, 255]), Buffer.from('héllo'), Buffer.from('b'), Buffer.from('c')]);
  assert.strictEqual(await queue.deqOne(), undefined);
  await conn.commit();
  await conn.close();
});

test('message properties set on enqueue are read back after the dequeue', async () => {
  const { conn, queue } = await openQueue();
  await queue.enqOne({ payload: 'p', priority: 2, correlation: 'order-7', expiration: 60 });
  await queue.enqOne({ payload: 'later', delay: 30 });
  await conn.commit();

  const msg = await queue.deqOne();
  assert.strictEqual(msg.payload.toString(), 'p');
  assert.strictEqual(msg.priority, 2);
  assert.strictEqual(msg.correlation, 'order-7');
  assert.strictEqual(msg.expiration, 60);
  assert.strictEqual(msg.delay, 0);
  assert.strictEqual(msg.numAttempts, 0);
  assert.strictEqual(msg.state, varentadb.AQ_MSG_STATE_READY);
  assert.ok(Buffer.isBuffer(msg.msgId) && msg.msgId.length === 16);
  assert.notStrictEqual(msg.msgId, msg.msgId);
  assert.ok(Object.keys(msg).includes('priority'));

  // the delayed message is not ready yet
  assert.strictEqual(await queue.deqOne(), undefined);
  await conn.commit();
  await conn.close();
});

test('an on-commit enqueue is seen by another session only after the commit', async () => {
  const { conn, queue, name } = await openQueue();
  const other = await varentadb.getConnection({ user, password, connectString });
  const otherQueue = await other.getQueue(name);
  otherQueue.deqOptions.wait = varentadb.AQ_DEQ_NO_WAIT;

  assert.strictEqual(queue.enqOptions.visibility, varentadb.AQ_VISIBILITY_ON_COMMIT);
  await queue.enqOne('m1');
  assert.strictEqual(await otherQueue.deqOne(), undefined);
  await conn.commit();
  const msg = await otherQueue.deqOne();
  assert.strictEqual(msg.payload.toString(), 'm1');
  await other.commit();
  await other.close();
  await conn.close();
});

test('a waiting dequeue wakes for another session\'s commit; a short wait ends empty', async () => {
  const { conn, queue, name } = await openQueue();
  queue.deqOptions.wait = 1;
  const start = Date.now();
  assert.strictEqual(await queue.deqOne(), undefined);
  assert.ok(Date.now() - start >= 900);

  const producer = await varentadb.getConnection({ user, password, connectString });
  const producerQueue = await producer.getQueue(name);
  queue.deqOptions.wait = 30;
  const waiting = queue.deqOne();
  await new Promise((resolve) => setTimeout(resolve, 100));
  await producerQueue.enqOne('wake');
  await producer.commit();
  const msg = await waiting;
  assert.strictEqual(msg.payload.toString(), 'wake');
  await conn.commit();
  await producer.close();
  await conn.close();
});

test('option properties read back what was set and refuse wrong values', async () => {
  const { conn, queue } = await openQueue();
  const { deqOptions, enqOptions } = queue;
  assert.ok(deqOptions instanceof varentadb.AqDeqOptions);
  assert.ok(enqOptions instanceof varentadb.AqEnqOptions);

  assert.strictEqual(enqOptions.deliveryMode, varentadb.AQ_MSG_DELIV_MODE_PERSISTENT);
  enqOptions.deliveryMode = 65537;          // the low 16 bits are passed on
  assert.strictEqual(enqOptions.deliveryMode, 1);

  deqOptions.wait = varentadb.AQ_DEQ_WAIT_FOREVER;
  assert.strictEqual(deqOptions.wait, 4294967295);
  deqOptions.mode = varentadb.AQ_DEQ_MODE_BROWSE;
  deqOptions.navigation = varentadb.AQ_DEQ_NAV_FIRST_MSG;
  deqOptions.correlation = 'c%';
  deqOptions.condition = 'priority > 1';
  assert.deepStrictEqual([deqOptions.mode, deqOptions.navigation, deqOptions.correlation,
    deqOptions.condition], [1, 1, 'c%', 'priority > 1']);
  assert.ok(Object.keys(deqOptions).includes('wait'));

  const refused = [
    [deqOptions, 'wait', 4294967296], [deqOptions, 'mode', -1], [deqOptions, 'wait', 1.5],
    [deqOptions, 'correlation', 3], [deqOptions, 'msgId', 'abc'],
    [enqOptions, 'visibility', 'x'], [enqOptions, 'transformation', null]
  ];
  for (const [options, name, value] of refused) {
    assert.throws(() => { options[name] = value; },
      { message: `NJS-004: invalid value for property ${name}` }, name);
  }
  // values the database refuses come back as its errors
  assert.throws(() => { deqOptions.msgId = Buffer.from('short'); }, /ZKV-25237/);
  await conn.close();
});

test('a message id selects the message to dequeue', async () => {
  const { conn, queue } = await openQueue();
  await queue.enqMany(['a', 'b', 'c']);
  await conn.commit();
  queue.deqOptions.mode = varentadb.AQ_DEQ_MODE_BROWSE;
  const browsed = await queue.deqMany(3);
  queue.deqOptions.mode = varentadb.AQ_DEQ_MODE_REMOVE;
  queue.deqOptions.msgId = browsed[2].msgId;
  assert.deepStrictEqual(queue.deqOptions.msgId, browsed[2].msgId);
  const msg = await queue.deqOne();
  assert.strictEqual(msg.payload.toString(), 'c');
  await conn.close();
});

test('bad arguments to the queue members are refused before any work', async () => {
  const { conn, queue } = await openQueue();
  for (const count of [0, -1, 1.5, '3', 4294967296])
    await assert.rejects(queue.deqMany(count), { message: 'NJS-005: invalid value for parameter 1' });
  for (const messages of ['a', [], {}])
    await assert.rejects(queue.enqMany(messages), { message: 'NJS-005: invalid value for parameter 1' });
  for (const message of [5, null, {}, { payload: 5 }, { payload: { a: 1 } }, ['a']])
    await assert.rejects(queue.enqOne(message), { code: 'NJS-070' });
  await assert.rejects(queue.enqOne({ payload: 'x', priority: 2.5 }),
    { message: 'NJS-007: invalid value for "priority" in parameter 1' });
  await assert.rejects(queue.enqMany(['ok', { payload: 'x', correlation: 7 }]),
    { message: 'NJS-007: invalid value for "correlation" in parameter 1' });
  await assert.rejects(queue.deqOne(1), { code: 'NJS-009' });
  await assert.rejects(conn.getQueue(5), { code: 'NJS-005' });
  for (const payloadType of [42, null, () => {}, Buffer]) {
    await assert.rejects(conn.getQueue('Q', { payloadType }),
      { message: 'NJS-007: invalid value for "payloadType" in parameter 2' });
  }
  // nothing of the refused calls reached the queue
  assert.strictEqual(await queue.deqOne(), undefined);
  await conn.close();
  await assert.rejects(queue.deqOne(), /ZEL-1010|NJS-003/);
});

test('a queue opened with an object payload type checks the kind of each payload', async () => {
  const conn = await varentadb.getConnection({ user, password, connectString });
  await conn.execute('create type njs_aq_point_t as object (x number, y number)');
  const Point = await conn.getDbObjectClass('NJS_AQ_POINT_T');
  // the type is named or given as its class; the queue's rows are not
  // reached before the first operation
  for (const payloadType of ['NJS_AQ_POINT_T', Point]) {
    const queue = await conn.getQueue('NO_SUCH_QUEUE', { payloadType });
    assert.strictEqual(queue.payloadType, varentadb.DB_TYPE_OBJECT);
    assert.strictEqual(queue.payloadTypeName, Point.prototype.fqn);
    assert.strictEqual(queue.payloadTypeClass, Point);
    // bytes and texts do not fit an object queue
    await assert.rejects(queue.enqOne(Buffer.from('x')), { code: 'ZEL-1071' });
    await assert.rejects(queue.enqOne({ payload: 'x', priority: 1 }), { code: 'ZEL-1071' });
  }
  // a plain object payload becomes an instance of the class, which is
  // handed to the driver as an instance is (the driver does not enqueue
  // objects yet); on a raw queue it is refused
  const queue = await conn.getQueue('NO_SUCH_QUEUE', { payloadType: Point });
  for (const payload of [{ x: 1, y: 2 }, new Point({ x: 1 })]) {
    await assert.rejects(queue.enqOne({ payload }),
      (err) => /^ZEL-/.test(err.code) && err.code !== 'ZEL-1071');
  }
  const rawQueue = await conn.getQueue('NO_SUCH_QUEUE');
  await assert.rejects(rawQueue.enqOne({ payload: new Point({ x: 1 }) }), { code: 'ZEL-1071' });
  await conn.close();
});
