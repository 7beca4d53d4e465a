'use strict';

// The document store: a collection of JSON documents, a filtered find, and
// a replace that succeeds only while the document is still the version
// that was read.

const { runExample } = require('./exampleDatabase');

runExample(async ({ connect }) => {
  const conn = await connect();
  const db = conn.getKivoDatabase();
  const fruit = await db.createCollection('fruit');
  await fruit.insertMany([
    { name: 'apple', price: 3, tags: ['red'] },
    { name: 'banana', price: 2, tags: ['yellow'] },
    { name: 'cherry', price: 7, tags: ['red', 'small'] }
  ]);
  await conn.commit();

  const cheap = await fruit.find().filter({ price: { $lt: 5 }, $orderby: [{ path: 'name', order: 'asc' }] })
    .getDocuments();
  console.log(`cheap: ${cheap.map((doc) => doc.getContent().name).join(' ')}`);

  const cherry = await fruit.find().filter({ name: 'cherry' }).getOne();
  const update = { ...cherry.getContent(), price: 6 };
  const first = await fruit.find().key(cherry.key).version(cherry.version).replaceOne(update);
  const second = await fruit.find().key(cherry.key).version(cherry.version).replaceOne(update);
  console.log(`replaced: ${first.replaced}, with the old version again: ${second.replaced}`);
  await conn.commit();
  await conn.close();
});
