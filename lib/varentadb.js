'use strict';

// The package's entry point: its main object, handed once to the add-on's
// init, carries the module settings and constants (native members on its
// prototype), the package's classes, the pool cache and the functions a
// program starts with: getConnection, createPool, getPool and
// initVarentaClient.

const { loadAddon } = require('./addon');
const { Base } = require('./base');
const { Connection } = require('./connection');
const { BaseDbObject } = require('./dbObject');
const { Lob } = require('./lob');
const { Pool, readQueueSettings } = require('./pool');
const { ResultSet } = require('./resultset');
const kivoClasses = require('./kivo');
const queueClasses = require('./queue');
const { newError, wrapMethods } = require('./errors');

const defaultAlias = 'default';

class VarentaDb extends Base {
  async getConnection(options = {}) {
    if (typeof options === 'string')
      return this.getPool(options).getConnection();
    if (options !== null && typeof options === 'object' && options.poolAlias !== undefined)
      return this.getPool(options.poolAlias).getConnection(withoutAlias(options));
    return this._getConnection(options);
  }

  async createPool(options = {}) {
    if (options === null || typeof options !== 'object')
      throw newError('NJS-005', 1);
    const settings = readQueueSettings(options);
    const alias = this._reservePoolAlias(options.poolAlias);
    try {
      const pool = await this._createPool(withoutAlias(options));
      pool._open(this, alias, settings);
      if (alias !== undefined)
        this._poolCache.set(alias, pool);
      return pool;
    } finally {
      this._pendingAliases.delete(alias);
    }
  }

  getPool(alias = defaultAlias) {
    if (typeof alias !== 'string')
      throw newError('NJS-005', 1);
    const pool = this._poolCache.get(alias);
    if (!pool)
      throw newError('NJS-047', alias);
    return pool;
  }

  initVarentaClient(options = {}) {
    this._initVarentaClient(options);
  }

  // A pool without an alias becomes the default pool while there is none.
  // The alias is held from the start of the creation, so that two creations
  // with one alias cannot both succeed.
  _reservePoolAlias(alias) {
    if (alias === undefined) {
      if (this._poolCache.has(defaultAlias) || this._pendingAliases.has(defaultAlias))
        return undefined;
      alias = defaultAlias;
    } else if (typeof alias !== 'string') {
      throw newError('NJS-007', 'poolAlias', 1);
    } else if (this._poolCache.has(alias) || this._pendingAliases.has(alias)) {
      throw newError('NJS-046', alias);
    }
    this._pendingAliases.add(alias);
    return alias;
  }

  _poolClosed(pool) {
    if (pool.poolAlias !== undefined && this._poolCache.get(pool.poolAlias) === pool)
      this._poolCache.delete(pool.poolAlias);
  }
}

wrapMethods(VarentaDb.prototype, ['getConnection', 'createPool']);

function withoutAlias(options) {
  const { poolAlias, ...rest } = options; // eslint-disable-line no-unused-vars
  return rest;
}

const classes = {
  BaseDbObject, Connection, Lob, Pool, ResultSet, ...queueClasses, ...kivoClasses
};

function createMain() {
  const main = new VarentaDb();
  for (const [name, cls] of Object.entries({ ...classes, VarentaDb }))
    Object.defineProperty(main, name, { value: cls });
  Object.defineProperty(main, '_poolCache', { value: new Map() });
  Object.defineProperty(main, '_pendingAliases', { value: new Set() });
  loadAddon().init(main);
  return main;
}

module.exports = createMain();
