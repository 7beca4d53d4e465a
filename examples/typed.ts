// The package used from TypeScript: compiled with tsc --strict by the test
// suite, so that the declarations stay true to the package.

import varentadb = require('..');

interface Fruit {
  ID: number;
  NAME: string;
}

async function main(user: string, password: string, connectString: string): Promise<void> {
  varentadb.fetchArraySize = 200;
  const conn: varentadb.Connection = await varentadb.getConnection({ user, password, connectString });
  const result = await conn.execute<Fruit>('select id, name from fruit where id > :id', { id: 1 },
    { outFormat: varentadb.OUT_FORMAT_OBJECT, maxRows: 10 });
  for (const row of result.rows ?? [])
    console.log(row.ID.toFixed(0), row.NAME.toUpperCase());

  const { resultSet } = await conn.execute<Fruit>('select id, name from fruit', [], { resultSet: true });
  if (resultSet) {
    const first: Fruit | undefined = await resultSet.getRow();
    console.log(first?.NAME);
    for await (const row of resultSet)
      console.log(row.ID);
  }
  conn.queryStream<Fruit>('select id, name from fruit')
    .on('metadata', (metaData) => console.log(metaData.map((column) => column.name)))
    .on('data', (row: Fruit) => console.log(row.NAME));

  const many = await conn.executeMany('insert into fruit values (:1, :2)', [[4, 'date']],
    { autoCommit: true, batchErrors: true });
  console.log(many.rowsAffected, many.batchErrors?.map((err) => err.errorNum));

  const lob: varentadb.Lob = await conn.createLob(varentadb.DB_TYPE_CLOB);
  lob.write('some text');
  const data: string | Buffer | null = await lob.getData();
  console.log(data, lob.length);
  await lob.close();

  const Point = await conn.getDbObjectClass('POINT_T');
  const point = new Point({ X: 1, Y: 2 });
  point.X = 3;
  console.log(point.fqn, point.attributes?.X.typeName, JSON.stringify(point));
  const moved = await conn.execute('begin :p := :p; end;',
    { p: { type: Point, dir: varentadb.BIND_INOUT, val: { X: 4, Y: 5 } } });
  console.log(moved.outBinds.p);
  const Points = await conn.getDbObjectClass('POINT_LIST_T');
  const points = new Points([point]);
  console.log(points.length, points.getKeys(), points.getFirstIndex(), points.toMap().size);
  const kivo: varentadb.KivoDatabase = conn.getKivoDatabase();
  const people = await kivo.createCollection('people', { metaData: { tableName: 'PEOPLE' } });
  const stored: varentadb.KivoDocument[] = await people.insertManyAndGet([{ name: 'ann' }, '{"name": "bob"}']);
  const replaced = await people.find().key(stored[0].key ?? '').version(stored[0].version ?? '')
    .replaceOne({ name: 'ann', age: 41 });
  console.log(replaced.replaced, (await people.find().filter({ age: { $gt: 30 } }).count()).count);
  for await (const doc of await people.find().limit(10).getCursor())
    console.log(doc.key, doc.getContent());
  console.log(await kivo.getCollectionNames({ limit: 5 }), people.metaData);
  await conn.close({ drop: false });

  const pool: varentadb.Pool = await varentadb.createPool({ user, password, connectString,
    poolAlias: 'typed', poolMax: 4, queueMax: 10, queueTimeout: 1000, enableStatistics: true });
  const pooled = await varentadb.getPool('typed').getConnection({ tag: 'x' });
  await pooled.ping();
  await pooled.release();
  const stats = pool.getStatistics();
  console.log(stats?.averageTimeInQueue, pool.status === varentadb.POOL_STATUS_OPEN);
  await pool.reconfigure({ poolMax: 6 });
  await pool.close(5);
}

main('user', 'password', 'sales').catch((err: varentadb.DBError) => console.error(err.code, err.errorNum));
