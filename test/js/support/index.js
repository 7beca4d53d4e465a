'use strict';

// A small stand-in for the driver's JavaScript package, written for the
// tests: it defines the fifteen classes the add-on extends, places them on
// its main object and hands that object to the add-on's init(), as the real
// package does.

const path = require('path');

const buildDir = process.env.VARENTA_BUILD_DIR ||
  path.join(__dirname, '..', '..', '..', 'build');
const releaseDir = path.join(buildDir, 'Release');
const addonPath = path.join(releaseDir, 'varentadb.node');

const classNames = [
  'AqDeqOptions', 'AqEnqOptions', 'AqMessage', 'AqQueue', 'BaseDbObject',
  'Connection', 'Pool', 'Lob', 'ResultSet', 'KivoDatabase', 'KivoCollection',
  'KivoDocCursor', 'KivoDocument', 'KivoOperation'
];

let addon;
function loadAddon() {
  if (!addon)
    addon = require(addonPath);
  return addon;
}

// Builds a fresh set of classes (prototypes can be extended only once) and
// the main object holding them. `extended` lists the classes in the order
// the add-on handed their prototypes back.
function makePackage() {
  const extended = [];
  class Base {
    _extend(main) {
      extended.push(this.constructor.name);
      this._main = main;
    }
    _isDate(value) {
      return value instanceof Date;
    }
  }
  const classes = {};
  for (const name of classNames) {
    // a named class per entry, so that constructor.name is the class name
    classes[name] = { [name]: class extends Base {} }[name];
  }
  // the main class is found on the main object like the others
  class VarentaDb extends Base {
    constructor() {
      super();
      Object.assign(this, classes, { VarentaDb });
    }
  }
  return { VarentaDb, classes, extended };
}

// The main object of a freshly initialised package.
function createVarentaDb() {
  const pkg = makePackage();
  const main = new pkg.VarentaDb();
  loadAddon().init(main);
  return main;
}

module.exports = {
  addonPath, releaseDir, buildDir, classNames, loadAddon, makePackage,
  createVarentaDb
};
