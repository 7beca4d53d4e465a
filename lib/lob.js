'use strict';

// A LOB as a Duplex stream: reading yields its pieces in order (pieceSize
// at a time, only as fast as the consumer takes them) and writing appends
// pieces one at a time. CLOB offsets count characters, BLOB offsets bytes.

const { Duplex } = require('stream');
const { StringDecoder } = require('string_decoder');
const { wrapMethods } = require('./errors');

const DB_TYPE_BLOB = 2019;
const highSurrogates = /[\uD800-\uDBFF]/g;

// The length of a piece in the LOB's own units: bytes for a Buffer, and
// for text characters, where a surrogate pair counts once.
function pieceLength(piece) {
  if (typeof piece !== 'string')
    return piece.length;
  const pairs = piece.match(highSurrogates);
  return piece.length - (pairs ? pairs.length : 0);
}

class Lob extends Duplex {
  // the add-on constructs instances with no arguments and fills them later
  constructor() {
    super({ decodeStrings: false });
    this._readOffset = 1;
    this._writeOffset = 1;
    this._decoder = null;        // joins UTF-8 Buffers written to a CLOB
  }

  _extend(main) {
    this._main = main;
  }

  _isText() {
    return this.type !== DB_TYPE_BLOB;
  }

  async getData() {
    return this._getData();
  }

  async close() {
    if (this.valid)
      await this._close();
  }

  _read() {
    if (this._readOffset === 1 && this._isText() && !this.readableEncoding)
      this.setEncoding('utf8');
    this.__read(this._readOffset).then((piece) => {
      if (piece === null) {
        this.push(null);
        return;
      }
      this._readOffset += pieceLength(piece);
      this.push(piece);
    }, (err) => this.destroy(err));
  }

  _write(chunk, encoding, callback) {
    let data = chunk;
    if (this._isText() && typeof chunk !== 'string') {
      this._decoder = this._decoder || new StringDecoder('utf8');
      data = this._decoder.write(chunk);
    } else if (!this._isText() && typeof chunk === 'string') {
      data = Buffer.from(chunk, encoding);
    }
    this._writePiece(data, callback);
  }

  _final(callback) {
    const rest = this._decoder ? this._decoder.end() : '';
    if (rest.length > 0)
      this._writePiece(rest, callback);
    else
      callback();
  }

  _writePiece(data, callback) {
    if (data.length === 0) {
      callback();
      return;
    }
    this.__write(this._writeOffset, data).then(() => {
      this._writeOffset += pieceLength(data);
      callback();
    }, callback);
  }
}

wrapMethods(Lob.prototype, ['getData', 'close']);

module.exports = { Lob };
