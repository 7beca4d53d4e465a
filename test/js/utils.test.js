'use strict';

// Value helpers of the binding layer that the classes built so far do not
// reach from JavaScript: type properties, property names, string lists and
// Dates.

const { test } = require('node:test');
const assert = require('node:assert');
const path = require('path');
const { buildDir } = require('./support');

const testAddon = require(path.join(buildDir, 'tests', 'njsTestAddon.node'));

test('type properties name the type, UNKNOWN for numbers outside the table', () => {
  const cases = [
    [2001, 'VARCHAR2'], [2014, 'TIMESTAMP WITH LOCAL TIME ZONE'], [2025, 'LONG RAW'],
    [2027, 'JSON'], [2026, 'UNKNOWN'], [9999, 'UNKNOWN'],
  ];
  for (const [num, name] of cases) {
    const target = {};
    testAddon.typeProperties(target, 'dbType', num);
    assert.deepStrictEqual(target, { dbType: num, dbTypeName: name });
  }
  class Point {}
  const target = {};
  testAddon.typeProperties(target, 'elementType', 2023, 'SCOTT.POINT', Point);
  assert.deepStrictEqual(target,
    { elementType: 2023, elementTypeName: 'SCOTT.POINT', elementTypeClass: Point });
});

test('property names and string lists are read as given', () => {
  assert.deepStrictEqual(testAddon.ownPropertyNames({ b: 1, a: 2 }), ['b', 'a']);
  assert.deepStrictEqual(testAddon.stringList({ keys: ['k1', '', 'k€'] }), ['k1', '', 'k€']);
  assert.deepStrictEqual(testAddon.stringList({}), []);
  for (const keys of ['k1', ['k1', 2], null]) {
    assert.strictEqual(testAddon.stringList({ keys }),
      'NJS-007: invalid value for "keys" in parameter 1');
  }
});

test('Dates are made from milliseconds since 1970', () => {
  for (const ms of [0, -1, 1.5e12, -62135596800000]) {
    const date = testAddon.dateFromMs(ms);
    assert.ok(date instanceof Date);
    assert.strictEqual(date.getTime(), ms);
  }
});

test('sharding-key columns keep their own copy of every text and Buffer', () => {
  const caller = { _isDate: (value) => value instanceof Date };
  const buffer = Buffer.from([0xde, 0xad, 0xbe, 0xef]);
  const key = ['k\u20ac', 42.5, buffer];
  // the caller changes the Buffer before a worker would use the columns
  const columns = testAddon.shardingKey(caller, { shardingKey: key }, () => {
    buffer.fill(0);
    key[0] = 'other';
  });
  assert.deepStrictEqual(columns, [
    [2001, 3004, '6be282ac'], [2010, 3003, 42.5], [2006, 3004, 'deadbeef'],
  ]);
  assert.deepStrictEqual(testAddon.shardingKey(caller, { shardingKey: [] }, () => {}), []);
  // what the package calls a Date becomes a DATE of its time value
  const when = new Date(Date.UTC(2024, 1, 29, 23, 59, 58, 500));
  assert.deepStrictEqual(testAddon.shardingKey(caller, { shardingKey: [when] }, () => {}),
    [[2011, 3003, when.getTime()]]);
  const lenient = { _isDate: (value) => typeof value === 'object' && 'ms' in value };
  assert.deepStrictEqual(testAddon.shardingKey(lenient,
    { shardingKey: [{ ms: 1, valueOf: () => 86400000 }] }, () => {}), [[2011, 3003, 86400000]]);
  const refused = [
    ['abc', 'NJS-007: invalid value for "shardingKey" in parameter 1'],
    [{}, 'NJS-053: an array value was expected'],
    [[true], 'NJS-007: invalid value for "shardingKey" in parameter 1'],
    [[{}], 'NJS-007: invalid value for "shardingKey" in parameter 1'],
    [[1, Symbol('s')], 'NJS-007: invalid value for "shardingKey" in parameter 1'],
  ];
  for (const [shardingKey, message] of refused)
    assert.strictEqual(testAddon.shardingKey(caller, { shardingKey }, () => {}), message);
});
