'use strict';

// The asynchronous call framework and the errors it reports, driven through
// the test-only add-on, whose methods run real work routines.

const { test } = require('node:test');
const assert = require('node:assert');
const path = require('path');
const { buildDir, releaseDir } = require('./support');

const testAddon = require(path.join(buildDir, 'tests', 'njsTestAddon.node'));

function wrapped() {
  const obj = {};
  testAddon.wrap(obj, releaseDir);
  return obj;
}

test('work runs on a worker thread and the promise resolves', async () => {
  const obj = wrapped();
  const values = await Promise.all(
    Array.from({ length: 50 }, (_, i) => obj.doubleIt(i)));
  assert.deepStrictEqual(values, Array.from({ length: 50 }, (_, i) => i * 2));
  assert.strictEqual(await obj.resolveUndefined(), undefined);
});

test('argument and validity failures throw and create no promise', () => {
  const obj = wrapped();
  assert.throws(() => obj.doubleIt(), /^Error: NJS-009: invalid number of parameters$/);
  assert.throws(() => obj.doubleIt(1, 2), /^Error: NJS-009/);
  assert.throws(() => obj.doubleIt('x'), /^Error: NJS-005: invalid value for parameter 1$/);
  assert.throws(() => obj.closedObject(), (err) => {
    assert.strictEqual(err.message, 'NJS-003: invalid connection');
    assert.ok(!('errorNum' in err) && !('offset' in err));
    return true;
  });
  // a this that is not a wrapped main object is refused before any record
  assert.throws(() => obj.resolveUndefined.call({}),
    { name: 'TypeError', message: 'VarentaDb member called on an object that is not a VarentaDb' });
});

test('failures of the work reject with the right Error', async () => {
  const obj = wrapped();
  const cases = [
    { method: 'failNjs', message: 'NJS-024: memory allocation failed' },
    { method: 'failTruncated', message: 'NJS-016: buffer is too small for OUT binds' },
    { method: 'failDatabase', message: 'ZKV-00942: table or view does not exist',
      errorNum: 942, offset: 14 },
    { method: 'failDriver', message: /^ZEL-1046: /, errorNum: 0, offset: 0 },
  ];
  for (const c of cases) {
    await assert.rejects(obj[c.method](), (err) => {
      assert.ok(err instanceof Error);
      if (c.message instanceof RegExp)
        assert.match(err.message, c.message);
      else
        assert.strictEqual(err.message, c.message);
      if (c.errorNum === undefined) {
        assert.ok(!Object.hasOwn(err, 'errorNum') && !Object.hasOwn(err, 'offset'));
      } else {
        assert.strictEqual(err.errorNum, c.errorNum);
        assert.strictEqual(err.offset, c.offset);
      }
      return true;
    }, c.method);
  }
});

test('an exception thrown by JavaScript after the work becomes the rejection', async () => {
  const obj = wrapped();
  obj.thrower = () => { throw new TypeError('bad thing'); };
  await assert.rejects(obj.afterThrows(), (err) => {
    assert.strictEqual(err.constructor, Error);
    assert.strictEqual(err.message, 'TypeError: bad thing');
    return true;
  });
  obj.thrower = () => { throw 'x'.repeat(400); };
  await assert.rejects(obj.afterThrows(), (err) => err.message === 'x'.repeat(256));
});

test('messages are formatted, bounded and checked for their number', () => {
  const cases = [
    [0, 0, 'NJS-068: invalid error number 0 supplied'],
    [64, 0, 'NJS-068: invalid error number 64 supplied'],
    [-5, 0, 'NJS-068: invalid error number -5 supplied'],
    [5, 3, 'NJS-005: invalid value for parameter 3'],
    [4, 'poolMax', 'NJS-004: invalid value for property poolMax'],
    // a length-counted text prints exactly its bytes
    [24, 'abcdef', 'NJS-037: invalid data type at array index 5 for bind ":abc"'],
  ];
  for (const [num, arg, expected] of cases)
    assert.strictEqual(testAddon.format(num, arg), expected);
  const long = testAddon.format(4, 'p'.repeat(400));
  assert.strictEqual(long.length, 256);
  assert.ok(long.startsWith('NJS-004: invalid value for property ppp'));
});

test('a failed Node-API call throws the host text unless one is pending', () => {
  assert.throws(() => testAddon.failNodeApi(false), /^Error: A number was expected$/);
  assert.throws(() => testAddon.failNodeApi(true), /^Error: first exception$/);
});
