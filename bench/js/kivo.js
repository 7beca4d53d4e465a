'use strict';

// The document store through the package: 100,000 small documents stored
// with one insertMany, then a filtered find over them, without and with an
// index on the filtered field. Prints documents per second; --quick uses
// 10,000 documents.

const path = require('path');

process.env.VARENTA_BUILD_DIR = process.env.VARENTA_BUILD_DIR ||
  path.join(__dirname, '..', '..', 'build');
const { createDatabase } = require('../../test/js/support/database');

const numDocs = process.argv.includes('--quick') ? 10000 : 100000;
const numGroups = 100;

function rate(label, count, started) {
  const seconds = Number(process.hrtime.bigint() - started) / 1e9;
  console.log(`${label.padEnd(28)} ${Math.round(count / seconds).toLocaleString('en')} docs/s`);
}

// ten finds, each for the documents of one group (a hundredth of them);
// the figure counts the documents found
async function findRate(label, coll) {
  const started = process.hrtime.bigint();
  let found = 0;
  for (let group = 0; group < 10; group++)
    found += (await coll.find().filter({ group }).getDocuments()).length;
  if (found !== 10 * (numDocs / numGroups))
    throw new Error(`the find gave ${found} documents`);
  rate(label, found, started);
}

async function main() {
  const { connectString, user, password } = createDatabase();
  const varentadb = require('../..');
  const conn = await varentadb.getConnection({ user, password, connectString });
  const coll = await conn.getKivoDatabase().createCollection('bench_docs');
  const docs = [];
  for (let i = 0; i < numDocs; i++)
    docs.push({ id: i, group: i % numGroups, name: `document ${i}`, tags: ['a', 'b'] });

  const started = process.hrtime.bigint();
  await coll.insertMany(docs);
  await conn.commit();
  rate('insert (insertMany)', numDocs, started);

  await findRate('filtered find, no index', coll);
  await coll.createIndex({ name: 'bench_group_idx', fields: [{ path: 'group', datatype: 'number' }] });
  await findRate('filtered find, index', coll);
  await conn.close();
}

main().catch((err) => {
  console.error(`The benchmark failed: ${err.message}`);
  process.exitCode = 1;
});
