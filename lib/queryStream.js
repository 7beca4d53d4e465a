'use strict';

// A Readable of rows over a result set. It takes one round of rows at a
// time and only when its buffer has room again, the next round being
// fetched meanwhile, so a slow consumer holds at most two rounds of rows
// plus the stream's high-water mark in memory.

const { Readable } = require('stream');

class QueryStream extends Readable {
  constructor() {
    super({ objectMode: true });
    this._resultSet = null;
    this._waiting = false;       // _read was called before the result set came
    this._fetching = null;       // the round of rows in flight
  }

  _open(resultSet) {
    if (this.destroyed) {
      resultSet._release().catch(() => {});
      return;
    }
    this._resultSet = resultSet;
    this.emit('metadata', resultSet.metaData);
    if (this._waiting)
      this._fetching = this._fetch();
  }

  _read() {
    if (this._resultSet)
      this._fetching = this._fetch();
    else
      this._waiting = true;
  }

  async _fetch() {
    const resultSet = this._resultSet;
    try {
      if (resultSet._done) {
        this.push(null);
        return;
      }
      await resultSet._fill(resultSet._fetchArraySize, true);
      const rows = resultSet._buffer.splice(0);
      for (const row of rows)
        this.push(row);
      if (resultSet._done) {
        resultSet._closed = true;
        this.push(null);
      }
    } catch (err) {
      this.destroy(err);
    }
  }

  _destroy(err, callback) {
    const resultSet = this._resultSet;
    if (!resultSet || resultSet._closed) {
      callback(err);
      return;
    }
    // a round still being fetched ends before the result set is closed
    resultSet._stream = null;
    Promise.resolve(this._fetching)
      .then(() => resultSet._release())
      .then(() => callback(err), (closeErr) => callback(err || closeErr));
  }
}

module.exports = { QueryStream };
