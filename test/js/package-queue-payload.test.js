'use strict';

// Queue payloads of the package against the embedded database: JSON values
// and object instances between two sessions, many messages at once,
// rolled-back enqueues, priorities and delays.

const { test } = require('node:test');
const assert = require('node:assert');
const { createDatabase } = require('./support/database');

const { connectString, user, password } = createDatabase();
const varentadb = require('../..');

let queueCounter = 0;

function connect() {
  return varentadb.getConnection({ user, password, connectString });
}

// a new queue of the given payload kind, opened by a producer and by a
// consumer session; dequeues do not wait
async function openQueues(payloadSql, options = {}) {
  const producer = await connect();
  const consumer = await connect();
  const name = `PQ${++queueCounter}`;
  await producer.execute(`create queue ${name} payload ${payloadSql}`);
  const queue = await producer.getQueue(name, options);
  const otherQueue = await consumer.getQueue(name, options);
  queue.deqOptions.wait = varentadb.AQ_DEQ_NO_WAIT;
  otherQueue.deqOptions.wait = varentadb.AQ_DEQ_NO_WAIT;
  const close = async () => {
    await producer.close();
    await consumer.close();
  };
  return { producer, consumer, queue, otherQueue, close };
}

test('a JSON queue delivers every JSON value to another session exactly', async () => {
  const { producer, consumer, queue, otherQueue, close } =
    await openQueues('json', { payloadType: varentadb.DB_TYPE_JSON });
  assert.strictEqual(queue.payloadType, varentadb.DB_TYPE_JSON);
  assert.strictEqual(queue.payloadTypeName, 'JSON');
  assert.strictEqual(queue.payloadTypeClass, undefined);

  const values = [
    { order: 7, items: [{ sku: 'a-1', qty: 2 }, { sku: 'b', qty: 0.5 }], note: null },
    [1, 'two', true, false, null, [], {}],
    'just a string', 0, -12.75, true, null,
    { when: new Date(Date.UTC(2024, 1, 29, 23, 59, 58, 250)), bytes: Buffer.from([0, 255]) },
    { 'héllo wörld': 'ünïcode ✓', nested: { deeper: { deepest: [[[]]] } } }
  ];
  // a document with a payload field of its own goes as a message's payload
  const wrapped = { payload: 'mine', other: 1 };
  await queue.enqOne(values[0]);
  await queue.enqMany(values.slice(1));
  await queue.enqOne({ payload: wrapped, priority: 1, correlation: 'wrapped' });
  await producer.commit();

  const messages = await otherQueue.deqMany(20);
  await consumer.commit();
  assert.deepStrictEqual(messages.map((msg) => msg.payload), [...values, wrapped]);
  // fields keep their order; every read makes a new value
  assert.deepStrictEqual(Object.keys(messages[0].payload), ['order', 'items', 'note']);
  assert.notStrictEqual(messages[0].payload, messages[0].payload);
  assert.strictEqual(messages.at(-1).correlation, 'wrapped');
  assert.strictEqual(await otherQueue.deqOne(), undefined);

  // a value without a JSON form fails the enqueue and leaves nothing behind
  const cyclic = {};
  cyclic.self = cyclic;
  for (const bad of [() => 1, { f: Symbol('s') }, [1n], cyclic]) {
    await assert.rejects(queue.enqOne(bad), /NJS-079/);
  }
  await assert.rejects(queue.enqMany([1, () => 1]), /NJS-079/);
  // a database object is no JSON value
  await producer.execute('create type pq_json_t as object (id number)');
  const Obj = await producer.getDbObjectClass('PQ_JSON_T');
  for (const message of [new Obj({ ID: 1 }), { payload: new Obj({ ID: 2 }), priority: 3 }])
    await assert.rejects(queue.enqOne(message), { code: 'ZEL-1071' });
  await producer.commit();
  assert.strictEqual(await otherQueue.deqOne(), undefined);
  await close();
});

test('payloadType numbers name the raw and JSON kinds only', async () => {
  const { producer, close } = await openQueues('json', { payloadType: varentadb.DB_TYPE_JSON });
  // DB_TYPE_RAW names the raw kind, as an absent payloadType does
  const raw = await producer.getQueue(`PQ${queueCounter}`, { payloadType: varentadb.DB_TYPE_RAW });
  assert.strictEqual(raw.payloadTypeName, 'RAW');
  await assert.rejects(raw.enqOne('text'), /ZKV-25215/);
  for (const payloadType of [varentadb.DB_TYPE_VARCHAR, varentadb.DB_TYPE_OBJECT, 2027.5, NaN]) {
    await assert.rejects(producer.getQueue('Q', { payloadType }),
      { message: 'NJS-007: invalid value for "payloadType" in parameter 2' });
  }
  await close();
});

test('object payloads go from one session to another as instances of the payload class', async () => {
  const setup = await connect();
  await setup.execute(`create type pq_order_t as object (
    id number, customer varchar2(40), placed date)`);
  await setup.close();
  const { producer, consumer, close } = await openQueues('pq_order_t');
  const name = `PQ${queueCounter}`;
  const Order = await producer.getDbObjectClass('PQ_ORDER_T');
  const queue = await producer.getQueue(name, { payloadType: Order });
  const otherQueue = await consumer.getQueue(name, { payloadType: 'PQ_ORDER_T' });
  otherQueue.deqOptions.wait = varentadb.AQ_DEQ_NO_WAIT;

  const placed = new Date(2024, 4, 6, 12, 30, 0);
  await queue.enqOne(new Order({ ID: 1, CUSTOMER: 'Ada', PLACED: placed }));
  await queue.enqMany([{ payload: { ID: 2, CUSTOMER: 'Bo' }, priority: 5 },
    { payload: new Order({ ID: 3 }) }]);
  await producer.commit();

  const messages = await otherQueue.deqMany(10);
  await consumer.commit();
  const OtherOrder = otherQueue.payloadTypeClass;
  assert.ok(messages.every((msg) => msg.payload instanceof OtherOrder));
  // the higher priority comes first
  assert.deepStrictEqual(messages.map((msg) => msg.payload.toJSON()), [
    { ID: 2, CUSTOMER: 'Bo', PLACED: null },
    { ID: 1, CUSTOMER: 'Ada', PLACED: placed },
    { ID: 3, CUSTOMER: null, PLACED: null }
  ]);
  // each read is a new instance of the same object
  assert.notStrictEqual(messages[0].payload, messages[0].payload);
  assert.strictEqual(await otherQueue.deqOne(), undefined);
  await close();
});

test('10,000 messages through enqMany and deqMany arrive once each', async () => {
  const { producer, consumer, queue, otherQueue, close } =
    await openQueues('json', { payloadType: varentadb.DB_TYPE_JSON });
  const count = 10000;
  const batch = 2500;
  for (let start = 0; start < count; start += batch) {
    const messages = [];
    for (let i = start; i < start + batch; i++)
      messages.push({ n: i });
    await queue.enqMany(messages);
  }
  await producer.commit();

  const seen = new Uint8Array(count);
  let received = 0;
  for (;;) {
    const messages = await otherQueue.deqMany(3000);
    if (messages.length === 0)
      break;
    for (const msg of messages) {
      const { n } = msg.payload;
      assert.strictEqual(seen[n], 0, `message ${n} delivered twice`);
      seen[n] = 1;
    }
    received += messages.length;
  }
  await consumer.commit();
  assert.strictEqual(received, count);
  await close();
});

test('a rolled-back on-commit enqueue is never delivered; an immediate one and a rolled-back dequeue survive the rollback', async () => {
  const { producer, consumer, queue, otherQueue, close } = await openQueues('raw');
  await queue.enqMany(['lost 1', 'lost 2']);
  assert.strictEqual(await otherQueue.deqOne(), undefined);
  await producer.rollback();
  queue.enqOptions.visibility = varentadb.AQ_VISIBILITY_IMMEDIATE;
  await queue.enqOne('kept');
  await producer.rollback();
  queue.enqOptions.visibility = varentadb.AQ_VISIBILITY_ON_COMMIT;
  await queue.enqOne('committed');
  await producer.commit();

  // a dequeue rolled back gives its messages back, a committed one takes them
  const texts = (messages) => messages.map((msg) => msg.payload.toString());
  assert.deepStrictEqual(texts(await otherQueue.deqMany(10)), ['kept', 'committed']);
  await consumer.rollback();
  const again = await otherQueue.deqMany(10);
  assert.deepStrictEqual(texts(again), ['kept', 'committed']);
  assert.deepStrictEqual(again.map((msg) => msg.numAttempts), [1, 1]);
  await consumer.commit();
  assert.deepStrictEqual(await otherQueue.deqMany(10), []);
  await close();
});

test('messages dequeue by priority, then in enqueue order; a delayed one waits its delay, an expired one moves to the exception queue', async () => {
  const { producer, consumer, queue, otherQueue, close } = await openQueues('raw');
  // the expiring message shares the delayed one's wait: it expires a
  // second after its enqueue, which comes first
  const expiringName = 'PQ_EXPIRING';
  await producer.execute(`create queue ${expiringName} payload raw`);
  const expiring = await producer.getQueue(expiringName);
  await expiring.enqOne({ payload: 'expiring', expiration: 1 });
  await producer.commit();
  await queue.enqMany([
    { payload: 'low', priority: 1 }, { payload: 'high', priority: 9 },
    { payload: 'low 2', priority: 1 }, { payload: 'negative', priority: -3 },
    { payload: 'middle', priority: 4 }, { payload: 'delayed', priority: 99, delay: 1 }
  ]);
  await producer.commit();
  const ready = await otherQueue.deqMany(10);
  assert.deepStrictEqual(ready.map((msg) => [msg.payload.toString(), msg.priority]),
    [['high', 9], ['middle', 4], ['low', 1], ['low 2', 1], ['negative', -3]]);
  await consumer.commit();

  // a waiting dequeue gets the delayed message once its second has passed
  otherQueue.deqOptions.wait = 5;
  const start = Date.now();
  const delayed = await otherQueue.deqOne();
  assert.strictEqual(delayed.payload.toString(), 'delayed');
  assert.strictEqual(delayed.delay, 1);
  assert.ok(Date.now() - start <= 4000);
  await consumer.commit();

  const expired = await consumer.getQueue(expiringName);
  const exceptions = await consumer.getQueue(`AQ$_${expiringName}_E`);
  for (const q of [expired, exceptions])
    q.deqOptions.wait = varentadb.AQ_DEQ_NO_WAIT;
  assert.strictEqual(await expired.deqOne(), undefined);
  const moved = await exceptions.deqOne();
  assert.strictEqual(moved.payload.toString(), 'expiring');
  assert.strictEqual(moved.state, varentadb.AQ_MSG_STATE_EXPIRED);
  assert.strictEqual(moved.originalMsgId.length, 16);
  await consumer.commit();
  await close();
});
