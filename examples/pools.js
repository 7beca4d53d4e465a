'use strict';

// A pool of two sessions shared by ten tasks: the tasks beyond two wait in
// the pool's queue (never on a worker thread) and run as sessions return.
// The pool is found again through its alias, and closed with a drain time.

const { runExample } = require('./exampleDatabase');

runExample(async ({ varentadb, credentials }) => {
  async function task(n) {
    const conn = await varentadb.getPool('example').getConnection();
    try {
      const { rows } = await conn.execute('select :n * 10 from dual', [n]);
      return rows[0][0];
    } finally {
      await conn.close();
    }
  }

  const pool = await varentadb.createPool({ ...credentials, poolAlias: 'example',
    poolMax: 2, queueMax: 20, queueTimeout: 10000, enableStatistics: true });
  const results = await Promise.all(Array.from({ length: 10 }, (_, i) => task(i + 1)));
  console.log(`results: ${results.join(' ')}`);
  const stats = pool.getStatistics();
  console.log(`requests: ${stats.connectionRequests}, waited: ${stats.requestsEnqueued}`);
  await pool.close(10);
});
