'use strict';

// Transactions: changes stay private until commit, rollback undoes them,
// and autoCommit commits a single statement.

const { runExample } = require('./exampleDatabase');

async function balance(conn) {
  const { rows } = await conn.execute('select sum(amount) from ledger');
  return rows[0][0];
}

runExample(async ({ connect }) => {
  const conn = await connect();
  await conn.execute('create table ledger (amount number)');
  await conn.execute('insert into ledger values (100)', [], { autoCommit: true });
  await conn.execute('insert into ledger values (-30)');
  console.log(`before rollback: ${await balance(conn)}`);
  await conn.rollback();
  console.log(`after rollback: ${await balance(conn)}`);
  await conn.execute('insert into ledger values (-30)');
  await conn.commit();
  console.log(`after commit: ${await balance(conn)}`);
  await conn.close();
});
