'use strict';

// LOB streams: a text written into a temporary CLOB with pipeline(),
// stored in a table, then fetched and streamed out piece by piece.

const { Readable } = require('stream');
const { pipeline } = require('stream/promises');
const { runExample } = require('./exampleDatabase');

runExample(async ({ varentadb, connect }) => {
  const conn = await connect();
  await conn.execute('create table documents (id number, body clob)');
  const lines = Array.from({ length: 1000 }, (_, i) => `line ${i + 1}\n`);
  const temp = await conn.createLob(varentadb.DB_TYPE_CLOB);
  await pipeline(Readable.from(lines), temp);
  await conn.execute('insert into documents values (1, :body)', { body: temp });
  await temp.close();

  const { rows } = await conn.execute('select body from documents where id = 1');
  const lob = rows[0][0];
  lob.pieceSize = 1000;
  let characters = 0;
  let pieces = 0;
  for await (const piece of lob) {
    characters += piece.length;
    pieces++;
  }
  console.log(`read ${characters} characters in ${pieces} pieces`);
  await conn.close();
});
