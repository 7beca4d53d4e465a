'use strict';

// The main object's settings, version properties and explicit client
// initialisation.

const { test } = require('node:test');
const assert = require('node:assert');
const path = require('path');
const { execFileSync } = require('child_process');
const { createVarentaDb, releaseDir } = require('./support');

const NJS_004 = (name) => new RegExp(`^Error: NJS-004: invalid value for property ${name}$`);

// runs first: the client library is loaded once per process
test('a library directory without the client library gives the load error', () => {
  const db = createVarentaDb();
  assert.throws(() => db._initVarentaClient({ libDir: '/nonexistent' }), (err) => {
    assert.match(err.message, /^ZEL-1047: Cannot locate a 64-bit Varenta Client library: /);
    assert.ok(!Object.hasOwn(err, 'errorNum'));
    return true;
  });
  // the failure left no context behind, so the next attempt runs again
  db._initVarentaClient({ libDir: releaseDir });
});

test('settings start with their defaults', () => {
  const db = createVarentaDb();
  assert.deepStrictEqual({
    autoCommit: db.autoCommit, connectionClass: db.connectionClass,
    edition: db.edition, events: db.events,
    extendedMetaData: db.extendedMetaData, externalAuth: db.externalAuth,
    fetchArraySize: db.fetchArraySize, fetchAsBuffer: db.fetchAsBuffer,
    dbObjectAsPojo: db.dbObjectAsPojo, fetchAsString: db.fetchAsString,
    lobPrefetchSize: db.lobPrefetchSize, maxRows: db.maxRows,
    outFormat: db.outFormat, poolIncrement: db.poolIncrement,
    poolMax: db.poolMax, poolMaxPerShard: db.poolMaxPerShard,
    poolMin: db.poolMin, poolPingInterval: db.poolPingInterval,
    poolTimeout: db.poolTimeout, prefetchRows: db.prefetchRows,
    stmtCacheSize: db.stmtCacheSize
  }, {
    autoCommit: false, connectionClass: '', edition: '', events: false,
    extendedMetaData: false, externalAuth: false, fetchArraySize: 100,
    fetchAsBuffer: [], dbObjectAsPojo: false, fetchAsString: [],
    lobPrefetchSize: 16384, maxRows: 0, outFormat: 4001, poolIncrement: 1,
    poolMax: 4, poolMaxPerShard: 0, poolMin: 0, poolPingInterval: 60,
    poolTimeout: 60, prefetchRows: 2, stmtCacheSize: 30
  });
  assert.strictEqual(db.version, 50300);
  assert.strictEqual(db.versionString, '5.3.0');
  assert.strictEqual(db.versionSuffix, '');
});

test('accepted values are stored; refused ones keep the old value', () => {
  const db = createVarentaDb();
  const cases = [
    // [property, accepted value, refused values...]
    ['autoCommit', true, 1, null, 'true'],
    ['connectionClass', 'CLS', 5, null],
    ['edition', 'E1', {}, undefined],
    ['events', true, 0],
    ['fetchArraySize', 7, 0, -1, 1.5, NaN, 2 ** 32, '7'],
    ['maxRows', 0, -1, 2 ** 32, Infinity],
    ['outFormat', 7, -7, null],
    ['poolMax', 2 ** 32 - 1, 2 ** 32],
    ['poolPingInterval', -5, 2 ** 31, -(2 ** 31) - 1, 0.5, '1'],
    ['fetchAsString', [2010, 2027], 2010, null, [-1]],
    ['fetchAsBuffer', [2019], {}, ['2019']],
  ];
  for (const [name, accepted, ...refused] of cases) {
    db[name] = accepted;
    assert.deepStrictEqual(db[name], accepted, name);
    for (const value of refused) {
      assert.throws(() => { db[name] = value; }, NJS_004(name), `${name} = ${String(value)}`);
      assert.deepStrictEqual(db[name], accepted, name);
    }
  }
});

test('type lists refuse types outside their allowed set', () => {
  const db = createVarentaDb();
  db.fetchAsString = [2014];
  for (const value of [[2019], [2001, 9999]]) {
    assert.throws(() => { db.fetchAsString = value; },
      /^Error: NJS-021: invalid type for conversion specified$/);
  }
  assert.throws(() => { db.fetchAsBuffer = [2010]; }, /NJS-021/);
  assert.deepStrictEqual(db.fetchAsString, [2014]);
  assert.deepStrictEqual(db.fetchAsBuffer, []);
});

test('accessors check their argument count', () => {
  const db = createVarentaDb();
  const proto = Object.getPrototypeOf(db);
  const desc = Object.getOwnPropertyDescriptor(proto, 'maxRows');
  assert.ok(!desc.enumerable);
  assert.throws(() => desc.get.call(db, 1), /NJS-009/);
  assert.throws(() => desc.set.call(db), /NJS-009/);
  assert.throws(() => db._initVarentaClient(), /NJS-009/);
});

test('the client version creates the context; a later explicit init is refused', () => {
  const db = createVarentaDb();
  assert.match(db.varentaClientVersionString, /^\d+\.\d+\.\d+\.\d+\.\d+$/);
  const [major, minor, update, portRelease, portUpdate] =
    db.varentaClientVersionString.split('.').map(Number);
  assert.strictEqual(db.varentaClientVersion, major * 100000000 +
    minor * 1000000 + update * 10000 + portRelease * 100 + portUpdate);
  assert.throws(() => db._initVarentaClient({}),
    /^Error: NJS-077: Varenta Client library has already been initialized$/);
});

test('explicit initialisation checks its options before creating a context', () => {
  const db = createVarentaDb();
  for (const libDir of [42, null, {}]) {
    assert.throws(() => db._initVarentaClient({ libDir }),
      /^Error: NJS-007: invalid value for "libDir" in parameter 1$/);
  }
  assert.throws(() => db._initVarentaClient({ driverName: 1 }), /"driverName"/);
  // a text with a zero inside is refused, not cut at the zero
  for (const name of ['libDir', 'configDir', 'errorUrl', 'driverName']) {
    assert.throws(() => db._initVarentaClient({ [name]: `${releaseDir}\0/elsewhere` }),
      new RegExp(`^Error: NJS-007: invalid value for "${name}" in parameter 1$`));
  }
  // no context was created: initialising now still works
  assert.strictEqual(db._initVarentaClient({ libDir: releaseDir, driverName: 'demo' }),
    undefined);
  assert.throws(() => db._initVarentaClient({}), /NJS-077/);
});

test('a client library too old to use fails the entry points with offset 0', () => {
  // the library is loaded once per process, so a child gets the old version
  const script = `
    const { createVarentaDb } = require(${JSON.stringify(path.join(__dirname, 'support'))});
    const results = [];
    for (const method of ['_getConnection', '_createPool']) {
      try {
        createVarentaDb()[method]({});
        results.push('no error');
      } catch (err) {
        results.push({ message: err.message, errorNum: err.errorNum, offset: err.offset });
      }
    }
    console.log(JSON.stringify(results));`;
  const output = execFileSync(process.execPath, ['-e', script], { encoding: 'utf8',
    env: { ...process.env, VXL_CLIENT_VERSION: '11.1.0.0.0' } });
  const expected = { message: 'ZEL-1050: Varenta Client library is at version 11.1 but ' +
    'version 11.2 or higher is needed', errorNum: 0, offset: 0 };
  assert.deepStrictEqual(JSON.parse(output), [expected, expected]);
});
