'use strict';

// Rows of a query read on demand: one row, a number of rows or the rest,
// async iteration, or conversion into a Readable of rows. Rows are fetched
// in rounds of the fetch array size and handed out from a buffer.

const { Base } = require('./base');
const { QueryStream } = require('./queryStream');
const { fetchRows, fetchNested } = require('./rows');
const { newError, wrapMethods, assertParam } = require('./errors');

class ResultSet extends Base {
  // the add-on constructs instances with no arguments and fills them later
  constructor() {
    super();
    this._buffer = [];
    this._done = false;          // the last row has been fetched
    this._closed = false;
    this._used = false;          // a method was called (no stream after it)
    this._stream = null;
  }

  async getRow() {
    this._begin();
    if (this._buffer.length === 0)
      await this._fill(this._fetchArraySize);
    return this._buffer.shift();
  }

  // numRows 0 or absent: every remaining row.
  async getRows(numRows = 0) {
    assertParam(Number.isInteger(numRows) && numRows >= 0, 1);
    this._begin();
    if (numRows === 0) {
      while (!this._done)
        await this._fill(this._fetchArraySize);
      return this._buffer.splice(0);
    }
    if (this._buffer.length < numRows)
      await this._fill(numRows - this._buffer.length);
    return this._buffer.splice(0, numRows);
  }

  async close() {
    if (this._stream)
      throw newError('NJS-042');
    await this._release();
  }

  toQueryStream() {
    if (this._stream)
      throw newError('NJS-043');
    if (this._used)
      throw newError('NJS-041');
    this._stream = new QueryStream();
    this._stream._open(this);
    return this._stream;
  }

  // rows straight from the buffer: a round is awaited only when it is empty
  async *[Symbol.asyncIterator]() {
    try {
      for (;;) {
        this._begin();
        if (this._buffer.length === 0) {
          await this._fill(this._fetchArraySize);
          if (this._buffer.length === 0)
            return;
        }
        yield this._buffer.shift();
      }
    } finally {
      await this._release();
    }
  }

  _begin() {
    if (this._stream)
      throw newError('NJS-042');
    if (this._closed)
      throw newError('NJS-018');
    this._used = true;
  }

  async _fill(numRows) {
    if (this._done)
      return;
    const rows = await fetchRows(this, numRows);
    const nested = this._nestedCursorIndices;
    if (nested.length > 0)
      await fetchNested(rows, nested);
    if (rows.length < numRows)
      this._done = true;
    for (const row of rows)
      this._buffer.push(row);
  }

  // Closes the native result set unless its last fetch released it already.
  async _release() {
    if (this._closed)
      return;
    this._closed = true;
    this._buffer = [];
    if (!this._done) {
      this._done = true;
      await this._close();
    }
  }
}

wrapMethods(ResultSet.prototype, ['getRow', 'getRows', 'close']);

module.exports = { ResultSet };
