'use strict';

// Loading the add-on and init(): the single export, argument checks, class
// registration order and failures, and the constants of the main object.

const { test } = require('node:test');
const assert = require('node:assert');
const { execFileSync } = require('child_process');
const { addonPath, loadAddon, makePackage, classNames } = require('./support');

const NJS_009 = /^Error: NJS-009: invalid number of parameters$/;

test('the module exports exactly one function, init', () => {
  const addon = loadAddon();
  assert.deepStrictEqual(Object.keys(addon), ['init']);
  assert.strictEqual(typeof addon.init, 'function');
  assert.strictEqual(addon.init.name, 'init');
});

test('the add-on exports no symbol beyond the module entry', () => {
  // the binding and driver functions and the standard library's template
  // code linked into the add-on stay inside it
  const entries = new Set(['napi_register_module_v1', 'node_api_module_get_api_version_v1']);
  const symbols = execFileSync('nm', ['-D', '--defined-only', addonPath], { encoding: 'utf8' })
    .split('\n').filter(Boolean).map((line) => line.split(' ').pop());
  assert.deepStrictEqual(symbols.filter((name) => !entries.has(name)), []);
});

test('init needs exactly one argument', () => {
  const { init } = loadAddon();
  const main = new (makePackage().VarentaDb)();
  assert.throws(() => init(), NJS_009);
  assert.throws(() => init(main, main), NJS_009);
});

test('init extends every class in order and returns undefined', () => {
  const pkg = makePackage();
  const main = new pkg.VarentaDb();
  assert.strictEqual(loadAddon().init(main), undefined);
  assert.deepStrictEqual(pkg.extended, ['VarentaDb', ...classNames]);
  for (const name of classNames)
    assert.strictEqual(pkg.classes[name].prototype._main, main);
});

test('a failing class stops init there, earlier classes stay extended', () => {
  const cases = [
    { what: 'a missing class', spoil: (pkg, main) => { delete main.Pool; } },
    { what: 'a prototype without _extend',
      spoil: (pkg) => { pkg.classes.Pool.prototype._extend = undefined; } },
    { what: 'an _extend that throws',
      spoil: (pkg) => {
        pkg.classes.Pool.prototype._extend = () => { throw new Error('boom'); };
      } },
  ];
  for (const { what, spoil } of cases) {
    const pkg = makePackage();
    const main = new pkg.VarentaDb();
    spoil(pkg, main);
    assert.throws(() => loadAddon().init(main), Error, what);
    const upToPool = classNames.slice(0, classNames.indexOf('Pool'));
    assert.deepStrictEqual(pkg.extended, ['VarentaDb', ...upToPool], what);
  }
});

test('init survives values that are not a package', () => {
  const { init } = loadAddon();
  for (const value of [undefined, null, 42, 'text', {}, [], () => {}]) {
    assert.throws(() => init(value), Error);
  }
});

test('constants are enumerable, read-only numbers on the prototype', () => {
  const pkg = makePackage();
  const main = new pkg.VarentaDb();
  loadAddon().init(main);
  const proto = Object.getPrototypeOf(main);
  const expected = {
    CQN_OPCODE_ALTER: 16, DB_TYPE_VARCHAR: 2001, DB_TYPE_TIMESTAMP_LTZ: 2014,
    STMT_TYPE_COMMIT: 21, DATE: 2014, DEFAULT: 0, SYSRAC: 1048576,
    BIND_OUT: 3003, ARRAY: 4001, OBJECT: 4002, KIVO_COLL_MAP_MODE: 5001,
    POOL_STATUS_RECONFIGURING: 6003, AQ_DEQ_WAIT_FOREVER: 4294967295,
    TPC_END_SUSPEND: 1048576
  };
  for (const [name, value] of Object.entries(expected)) {
    assert.strictEqual(main[name], value, name);
    const desc = Object.getOwnPropertyDescriptor(proto, name);
    assert.ok(desc.enumerable && !desc.writable && !desc.configurable, name);
    assert.throws(() => { 'use strict'; main[name] = 1; }, TypeError);
    assert.strictEqual(main[name], value);
  }
  const constants = Object.keys(proto).filter((k) => /^[A-Z_]+$/.test(k));
  assert.strictEqual(constants.length, 127);
  assert.ok(constants.every((k) => Number.isInteger(proto[k]) && proto[k] >= 0));
});

test('every init builds an independent main object', () => {
  const a = makePackage(), b = makePackage();
  const mainA = new a.VarentaDb(), mainB = new b.VarentaDb();
  loadAddon().init(mainA);
  loadAddon().init(mainB);
  assert.strictEqual(mainA.DB_TYPE_NUMBER, mainB.DB_TYPE_NUMBER);
  assert.strictEqual(b.classes.Connection.prototype._main, mainB);
});
