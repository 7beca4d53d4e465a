'use strict';

// A first query: connect, create a table, insert rows with executeMany and
// read them back as objects, then close the connection.

const { runExample } = require('./exampleDatabase');

runExample(async ({ varentadb, connect }) => {
  const conn = await connect();
  await conn.execute('create table fruit (id number, name varchar2(20))');
  await conn.executeMany('insert into fruit values (:id, :name)',
    [{ id: 1, name: 'apple' }, { id: 2, name: 'banana' }, { id: 3, name: 'cherry' }],
    { autoCommit: true });
  const result = await conn.execute('select id, name from fruit where id >= :min order by id',
    [2], { outFormat: varentadb.OUT_FORMAT_OBJECT });
  for (const row of result.rows)
    console.log(`${row.ID}: ${row.NAME}`);
  await conn.close();
});
