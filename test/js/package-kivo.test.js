'use strict';

// The document store through the package: collections and their names,
// documents and their attributes, the write forms that return the stored
// document, optimistic locking by version, bulk inserts that fail part way,
// cursors, transactions, and the errors of the store's members.

const { test, before, after } = require('node:test');
const assert = require('node:assert');
const { createDatabase } = require('./support/database');

const { connectString, user, password } = createDatabase();
const varentadb = require('../..');

let conn, db, collCounter = 0;

before(async () => {
  conn = await varentadb.getConnection({ user, password, connectString });
  db = conn.getKivoDatabase();
});

after(async () => {
  await conn.close();
});

async function newCollection(options) {
  return db.createCollection(`coll${++collCounter}`, options);
}

test('collections are created, opened, listed and dropped', async () => {
  assert.ok(db instanceof varentadb.KivoDatabase);
  assert.strictEqual(db._connection, conn);
  const names = ['names_a', 'names_b', 'names_c', 'names_d', 'names_e'];
  for (const name of names)
    await db.createCollection(name);

  const coll = await db.openCollection('names_c');
  assert.ok(coll instanceof varentadb.KivoCollection);
  assert.strictEqual(coll.name, 'names_c');
  assert.strictEqual(typeof coll.metaData, 'object');
  assert.strictEqual(await db.openCollection('no_such_collection'), undefined);

  // creating again with the same metadata opens the collection
  const again = await db.createCollection('names_c', { metaData: coll.metaData });
  assert.strictEqual(again.name, 'names_c');

  const listed = await db.getCollectionNames();
  assert.deepStrictEqual(listed.filter((n) => n.startsWith('names_')), names);
  assert.deepStrictEqual(await db.getCollectionNames({ startsWith: 'names_b', limit: 2 }),
    ['names_b', 'names_c']);

  assert.deepStrictEqual(await coll.drop(), { dropped: true });
  assert.strictEqual(await db.openCollection('names_c'), undefined);
  assert.ok(!(await db.getCollectionNames()).includes('names_c'));
});

test('map mode puts a collection over an existing table, and other modes are ignored', async () => {
  await conn.execute('create table mapped_docs (id varchar2(64) primary key, doc json)');
  const metaData = { tableName: 'MAPPED_DOCS', keyColumn: { name: 'ID', assignmentMethod: 'CLIENT' },
    contentColumn: { name: 'DOC', sqlType: 'JSON' } };
  const mapped = await db.createCollection('mapped', { metaData, mode: varentadb.KIVO_COLL_MAP_MODE });
  await mapped.insertOne(db.createDocument({ a: 1 }, { key: 'k1' }));
  const { rows } = await conn.execute("select id, json_value(doc, '$.a') from mapped_docs");
  assert.deepStrictEqual(rows, [['k1', 1]]);
  // dropping the collection leaves the table it was mapped over
  assert.deepStrictEqual(await mapped.drop(), { dropped: true });
  assert.deepStrictEqual((await conn.execute('select count(*) from mapped_docs')).rows, [[1]]);

  const plain = await db.createCollection('mode_one', { mode: 1 });
  await plain.insertOne({ b: 2 });
  assert.deepStrictEqual(await plain.find().count(), { count: 1 });
});

test('documents keep their content, key and media type', async () => {
  const coll = await newCollection();
  const made = db.createDocument({ a: 1, s: 'héllo' }, { key: 'k1', mediaType: 'application/json' });
  assert.ok(made instanceof varentadb.KivoDocument);
  assert.strictEqual(made.key, 'k1');
  assert.strictEqual(made.mediaType, 'application/json');
  assert.deepStrictEqual(made.getContent(), { a: 1, s: 'héllo' });
  assert.deepStrictEqual(made.getContentAsBuffer(), Buffer.from('{"a":1,"s":"héllo"}'));
  assert.strictEqual(db.createDocument(Buffer.from('{}')).key, null);

  // the content's encoding is detected: UTF-16 in either byte order reads
  // back as the same text; no content reads as null or an empty Buffer
  const text = '{"s":"héllo €"}';
  const littleEndian = Buffer.from(text, 'utf16le');
  const bigEndian = Buffer.from(littleEndian).swap16();
  for (const bytes of [littleEndian, bigEndian]) {
    const doc = db.createDocument(bytes);
    assert.strictEqual(doc.getContentAsString(), text);
    assert.deepStrictEqual(doc.getContentAsBuffer(), bytes);
  }
  const empty = db.createDocument(Buffer.alloc(0), { mediaType: 'text/plain' });
  assert.strictEqual(empty.getContentAsString(), null);
  assert.strictEqual(empty.getContent(), null);
  assert.deepStrictEqual(empty.getContentAsBuffer(), Buffer.alloc(0));

  // the AndGet forms give the stored document's key and version; the
  // document given stays usable
  const plain = db.createDocument({ n: 1 });
  const stored = await coll.insertOneAndGet(plain);
  assert.strictEqual(typeof stored.key, 'string');
  assert.strictEqual(typeof stored.version, 'string');
  assert.strictEqual(typeof stored.lastModified, 'string');
  assert.strictEqual(typeof stored.createdOn, 'string');
  assert.deepStrictEqual(plain.getContent(), { n: 1 });

  // objects, strings, Buffers and documents are all documents
  await coll.insertOne({ n: 2 });
  await coll.insertOne('{"n": 3}');
  await coll.insertOne(Buffer.from('{"n": 4}'));
  await coll.insertOne(plain);
  const all = await coll.find().getDocuments();
  assert.deepStrictEqual(all.map((doc) => doc.getContent().n).sort(), [1, 1, 2, 3, 4]);

  const found = await coll.find().key(stored.key).getOne();
  assert.deepStrictEqual(found.getContent(), { n: 1 });
  assert.strictEqual(found.version, stored.version);
  assert.strictEqual(await coll.find().key('no-such-key').getOne(), undefined);
  assert.strictEqual(await coll.find().filter({ n: 99 }).getOne(), undefined);
});

test('insertManyAndGet gives the stored documents in input order', async () => {
  const coll = await newCollection();
  // hints are passed along and change nothing
  const stored = await coll.insertManyAndGet([{ i: 0 }, { i: 1 }, db.createDocument({ i: 2 })],
    { hint: 'MONITOR' });
  assert.strictEqual(stored.length, 3);
  for (const [i, doc] of stored.entries()) {
    const found = await coll.find().key(doc.key).getOne();
    assert.deepStrictEqual(found.getContent(), { i });
  }
  const keys = stored.map((doc) => doc.key);
  assert.strictEqual(new Set(keys).size, 3);
  assert.deepStrictEqual(await coll.find().keys(keys.slice(1)).count(), { count: 2 });
  assert.strictEqual((await coll.insertOneAndGet({ i: 3 }, { hint: 'MONITOR' })).key.length > 0, true);
  assert.strictEqual((await coll.find().hint('MONITOR').fetchArraySize(2).getDocuments()).length, 4);
});

test('a replace with a stale version fails and changes nothing', async () => {
  const coll = await newCollection();
  const first = await coll.insertOneAndGet({ owner: 'ann', balance: 10 });

  const second = await coll.find().key(first.key).version(first.version)
    .replaceOneAndGet({ owner: 'ann', balance: 20 });
  assert.strictEqual(second.key, first.key);
  assert.notStrictEqual(second.version, first.version);

  // the version read first no longer matches
  assert.deepStrictEqual(await coll.find().key(first.key).version(first.version)
    .replaceOne({ owner: 'eve', balance: 0 }), { replaced: false });
  assert.strictEqual(await coll.find().key(first.key).version(first.version)
    .replaceOneAndGet({ owner: 'eve', balance: 0 }), undefined);
  const now = await coll.find().key(first.key).getOne();
  assert.deepStrictEqual(now.getContent(), { owner: 'ann', balance: 20 });
  assert.strictEqual(now.version, second.version);

  assert.deepStrictEqual(await coll.find().key(first.key).version(second.version)
    .replaceOne({ owner: 'ann', balance: 30 }), { replaced: true });
  assert.deepStrictEqual((await coll.find().key(first.key).getOne()).getContent(),
    { owner: 'ann', balance: 30 });
});

test('a bulk insert failing part way reports how many it stored and keeps them', async () => {
  const coll = await newCollection();
  const documents = [{ i: 0 }, { i: 1 }, Buffer.from('{"i": broken'), { i: 3 }];
  await assert.rejects(coll.insertMany(documents), (err) => {
    assert.strictEqual(err.offset, 2);
    assert.match(err.message, /^ZKV-\d{5}: /);
    return true;
  });
  const kept = await coll.find().getDocuments();
  assert.deepStrictEqual(kept.map((doc) => doc.getContent().i).sort(), [0, 1]);

  // an empty array is refused by the driver
  await assert.rejects(coll.insertMany([]), { message: /^ZEL-1031:/ });
});

test('a cursor reads each document once, then nothing, and refuses use after close', async () => {
  const coll = await newCollection();
  await coll.insertMany([{ i: 0 }, { i: 1 }, { i: 2 }]);
  const cursor = await coll.find().getCursor();
  assert.ok(cursor instanceof varentadb.KivoDocCursor);
  const seen = [];
  let doc;
  while ((doc = await cursor.getNext()) !== undefined)
    seen.push(doc.getContent().i);
  assert.deepStrictEqual(seen.sort(), [0, 1, 2]);
  assert.strictEqual(await cursor.getNext(), undefined);
  await cursor.close();
  await assert.rejects(cursor.getNext(), { message: 'NJS-066: invalid KIVO document cursor' });
  await assert.rejects(cursor.close(), { message: /^NJS-066:/ });

  // as an async iterable it closes itself
  const iterated = [];
  const another = await coll.find().filter({ i: { $gt: 0 } }).getCursor();
  for await (const d of another)
    iterated.push(d.getContent().i);
  assert.deepStrictEqual(iterated.sort(), [1, 2]);
  await assert.rejects(another.getNext(), { message: /^NJS-066:/ });
});

test('save, remove, truncate, skip and limit', async () => {
  const coll = await newCollection();
  const stored = await coll.insertManyAndGet([{ i: 0 }, { i: 1 }, { i: 2 }, { i: 3 }]);
  assert.strictEqual((await coll.find().skip(1).limit(2).getDocuments()).length, 2);
  assert.deepStrictEqual(await coll.find().filter({ i: { $gte: 2 } }).remove(), { count: 2 });
  assert.deepStrictEqual(await coll.find().key(stored[3].key).remove(), { count: 0 });
  await coll.save({ i: 9 });
  const saved = await coll.saveAndGet({ i: 10 });
  assert.strictEqual(typeof saved.key, 'string');
  assert.deepStrictEqual(await coll.find().count(), { count: 4 });
  await coll.truncate();
  assert.deepStrictEqual(await coll.find().count(), { count: 0 });
});

test('indexes are created and dropped; the data guide describes the documents', async () => {
  const coll = await newCollection();
  // an empty collection has no data guide
  assert.strictEqual(await coll.getDataGuide(), undefined);
  await coll.insertMany([{ name: 'a', age: 1 }, { name: 'b', age: 2 }]);
  await coll.createIndex({ name: 'age_idx', fields: [{ path: 'age', datatype: 'number' }] });
  assert.deepStrictEqual(await coll.find().filter({ age: 2 }).count(), { count: 1 });
  assert.deepStrictEqual(await coll.dropIndex('age_idx'), { dropped: true });
  assert.deepStrictEqual(await coll.dropIndex('age_idx', { force: true }), { dropped: false });

  const guide = await coll.getDataGuide();
  assert.ok(guide instanceof varentadb.KivoDocument);
  const paths = guide.getContent().fields.map((field) => [field.path, field.type]);
  assert.deepStrictEqual(paths.filter(([path]) => path !== '$'),
    [['$.age', 'number'], ['$.name', 'string']]);
});

test('with autoCommit every write is committed by its own call', async () => {
  const other = await varentadb.getConnection({ user, password, connectString });
  try {
    const name = `coll${++collCounter}`;
    await db.createCollection(name);
    await conn.commit();
    const mine = await db.openCollection(name);
    const theirs = await other.getKivoDatabase().openCollection(name);

    await mine.insertOne({ committed: false });
    assert.deepStrictEqual(await theirs.find().count(), { count: 0 });
    await conn.rollback();

    varentadb.autoCommit = true;
    try {
      await mine.insertOne({ committed: true });
    } finally {
      varentadb.autoCommit = false;
    }
    const seen = await theirs.find().getDocuments();
    assert.deepStrictEqual(seen.map((doc) => doc.getContent()), [{ committed: true }]);
  } finally {
    await other.close();
  }
});

test('bad arguments and bad filters are refused with clear errors', async () => {
  const coll = await newCollection();
  await coll.insertOne({ a: 1 });
  const op = coll.find();
  const refused = [
    [() => db.createCollection(1), /^NJS-005: invalid value for parameter 1$/],
    [() => db.createCollection('x', { mode: 'map' }), /^NJS-007: invalid value for "mode" in parameter 2$/],
    [() => db.getCollectionNames({ limit: 'two' }), /^NJS-007: invalid value for "limit" in parameter 1$/],
    [() => coll.dropIndex('i', { force: 1 }), /^NJS-007: invalid value for "force" in parameter 2$/],
    [() => coll.insertOne(42), /^NJS-005: invalid value for parameter 1$/],
    [() => coll.insertMany({ a: 1 }), /^NJS-005: invalid value for parameter 1$/],
    [() => coll.insertOneAndGet({ a: 1 }, { hint: 5 }), /^NJS-007: invalid value for "hint" in parameter 2$/],
    [() => coll.find().filter({ a: { $between: [1, 2] } }).getDocuments(), /\$between/],
    [() => coll.find().filter({ a: { $in: 5 } }).count(), /\$in/],
    [() => coll.find().filter('{not json').count(), /./],
    [() => coll._find()._count({ limit: -1 }), /^NJS-007: invalid value for "limit" in parameter 1$/],
    [() => coll._find()._count({ keys: 'k' }), /^NJS-007: invalid value for "keys" in parameter 1$/]
  ];
  for (const [call, message] of refused)
    await assert.rejects(async () => call(), { message }, String(call));
  for (const build of [() => op.limit(-1), () => op.skip(1.5), () => op.key(1), () => op.keys([1])])
    assert.throws(build, { message: /^NJS-005:/ });
  assert.throws(() => conn.getKivoDatabase(1), { message: /^NJS-009:/ });
  assert.throws(() => db.createDocument(1), { message: /^NJS-005:/ });
  // a failed filter leaves the collection as it was
  assert.deepStrictEqual(await coll.find().count(), { count: 1 });
});

test('a closed connection gives no store, and the store refuses work after it', async () => {
  // the other connection's DDL waits for this one's open transaction
  await conn.commit();
  const other = await varentadb.getConnection({ user, password, connectString });
  const otherDb = other.getKivoDatabase();
  const coll = await otherDb.createCollection(`coll${++collCounter}`);
  const doc = await coll.insertOneAndGet({ a: 1 });
  await other.close();
  assert.throws(() => other.getKivoDatabase(), { message: /^NJS-003: invalid connection$/ });
  await assert.rejects(coll.find().count(), { message: /^(ZEL-1010|NJS-003):/ });
  assert.throws(() => doc.key, { message: /^ZEL-1010: not connected$/ });
});
