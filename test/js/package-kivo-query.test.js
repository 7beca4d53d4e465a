'use strict';

// Query-by-example filters of the document store over 10,000 documents
// inserted in one bulk insert: every filter's result is compared with the
// same filter evaluated here, by a small evaluator, over the same
// documents.

const { test, before, after } = require('node:test');
const assert = require('node:assert');
const { createDatabase } = require('./support/database');

const { connectString, user, password } = createDatabase();
const varentadb = require('../..');

const NUM_DOCS = 10000;
const cities = ['Oslo', 'Lima', 'Pune', 'Kyiv', 'Doha', 'Bern'];
const colors = ['red', 'blue', 'green', 'gray'];

function makeDoc(i) {
  const doc = {
    id: i,
    name: `user${i % 100}`,
    age: i % 80,
    score: ((i * 7919) % 10000) / 100,
    city: cities[i % cities.length],
    tags: [colors[i % 4], colors[(i + 1) % 4]],
    address: { zip: String(10000 + (i % 300)), floor: i % 12 }
  };
  if (i % 3 === 0)
    doc.nick = `nk${i}`;
  return doc;
}

const docs = Array.from({ length: NUM_DOCS }, (_, i) => makeDoc(i));

//-----------------------------------------------------------------------------
// the evaluator: a path gives the values it reaches (a field of an array is
// the field of each element; an array at the end of a path gives its
// elements); a condition holds when some value satisfies it
//-----------------------------------------------------------------------------
function pathValues(doc, path) {
  let values = [doc];
  for (const step of path.match(/[^.[\]]+|\[\d+\]/g)) {
    const next = [];
    for (const value of values) {
      if (step.startsWith('[')) {
        if (Array.isArray(value) && value.length > Number(step.slice(1, -1)))
          next.push(value[Number(step.slice(1, -1))]);
      } else if (Array.isArray(value)) {
        for (const element of value) {
          if (element !== null && typeof element === 'object' && step in element)
            next.push(element[step]);
        }
      } else if (value !== null && typeof value === 'object' && step in value) {
        next.push(value[step]);
      }
    }
    values = next;
  }
  return values.flatMap((value) => (Array.isArray(value) ? value : [value]));
}

function comparable(a, b) {
  return typeof a === typeof b && (typeof a === 'number' || typeof a === 'string');
}

const operators = {
  $eq: (v, x) => v === x,
  $ne: (v, x) => v !== x,
  $gt: (v, x) => comparable(v, x) && v > x,
  $gte: (v, x) => comparable(v, x) && v >= x,
  $lt: (v, x) => comparable(v, x) && v < x,
  $lte: (v, x) => comparable(v, x) && v <= x,
  $in: (v, x) => x.includes(v),
  $nin: (v, x) => !x.includes(v),
  $startsWith: (v, x) => typeof v === 'string' && v.startsWith(x),
  $regex: (v, x) => typeof v === 'string' && new RegExp(x).test(v)
};

function holds(values, condition) {
  if (condition === null || typeof condition !== 'object')
    return values.some((v) => v === condition);
  return Object.entries(condition).every(([op, operand]) => {
    if (op === '$not')
      return !holds(values, operand);
    if (op === '$exists')
      return (values.length > 0) === operand;
    // the negative operators hold when no value is excluded
    if (op === '$ne' || op === '$nin')
      return values.every((v) => operators[op](v, operand));
    return values.some((v) => operators[op](v, operand));
  });
}

function matches(doc, filter) {
  return Object.entries(filter).every(([key, value]) => {
    if (key === '$and')
      return value.every((f) => matches(doc, f));
    if (key === '$or')
      return value.some((f) => matches(doc, f));
    if (key === '$nor')
      return !value.some((f) => matches(doc, f));
    return holds(pathValues(doc, key), value);
  });
}

// the ids of the matching documents, sorted by the $orderby entries
function evaluate(filter, orderby) {
  const found = docs.filter((doc) => matches(doc, filter));
  if (orderby) {
    found.sort((a, b) => {
      for (const { path, order } of orderby) {
        const [x] = pathValues(a, path);
        const [y] = pathValues(b, path);
        if (x !== y)
          return ((x < y) ? -1 : 1) * ((order === 'desc') ? -1 : 1);
      }
      return 0;
    });
  }
  return found.map((doc) => doc.id);
}

let conn, coll;

before(async () => {
  conn = await varentadb.getConnection({ user, password, connectString });
  const db = conn.getKivoDatabase();
  coll = await db.createCollection('people');
  await coll.insertMany(docs);
  await conn.commit();
});

after(async () => {
  await conn.close();
});

async function findIds(operation) {
  return (await operation.getDocuments()).map((doc) => doc.getContent().id);
}

test('bulk insert stores every document once', async () => {
  assert.deepStrictEqual(await coll.find().count(), { count: NUM_DOCS });
});

test('each operator family selects what the evaluator selects', async () => {
  const filters = [
    { age: 42 },
    { age: { $eq: 42 } },
    { city: { $ne: 'Oslo' } },
    { age: { $gt: 77 } },
    { age: { $gte: 78 } },
    { score: { $lt: 1.5 } },
    { age: { $lte: 1 } },
    { city: { $in: ['Lima', 'Bern'] }, age: 3 },
    { age: { $nin: Array.from({ length: 75 }, (_, i) => i) } },
    { nick: { $exists: true }, age: 7 },
    { nick: { $exists: false }, age: 8 },
    { name: { $startsWith: 'user9' } },
    { name: { $regex: 'user1[0-3]' } },
    { $and: [{ age: { $gte: 10 } }, { age: { $lt: 12 } }] },
    { $or: [{ age: 5 }, { name: 'user6' }] },
    { $nor: [{ age: { $lt: 79 } }, { city: 'Oslo' }] },
    { age: { $not: { $lt: 78 } } },
    { city: 'Doha', age: { $gt: 30, $lt: 33 } },
    { 'address.zip': '10007' },
    { 'address.floor': { $gte: 11 }, age: 11 },
    { 'tags[1]': 'green', 'address.floor': { $lt: 3 } },
    { tags: 'blue', name: { $startsWith: 'user1' } },
    { city: 'Nowhere' }
  ];
  for (const filter of filters) {
    const expected = evaluate(filter);
    const ids = await findIds(coll.find().filter(filter));
    assert.deepStrictEqual(ids.sort((a, b) => a - b), expected, JSON.stringify(filter));
    assert.deepStrictEqual(await coll.find().filter(filter).count(),
      { count: expected.length }, JSON.stringify(filter));
  }
});

test('$orderby sorts by typed paths, with skip and limit taken after the sort', async () => {
  const cases = [
    { $query: { age: { $lt: 2 } }, orderby: [{ path: 'score', datatype: 'number', order: 'desc' }] },
    {
      $query: { city: 'Pune', age: { $lt: 20 } },
      orderby: [{ path: 'name', datatype: 'string', order: 'asc' },
        { path: 'id', datatype: 'number', order: 'desc' }]
    }
  ];
  for (const { $query, orderby } of cases) {
    const filter = { $query, $orderby: orderby };
    const expected = evaluate($query, orderby);
    // the short form names each path with 1 (ascending) or -1
    const short = Object.fromEntries(orderby.map(({ path, order }) => [path, order === 'desc' ? -1 : 1]));
    assert.deepStrictEqual(await findIds(coll.find().filter({ $query, $orderby: short })), expected);
    assert.deepStrictEqual(await findIds(coll.find().filter(filter)), expected);
    assert.deepStrictEqual(await findIds(coll.find().filter(filter).skip(5).limit(7)),
      expected.slice(5, 12));
  }
});
