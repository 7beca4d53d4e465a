'use strict';

// The document store as users see it: connection.getKivoDatabase() gives
// the store, whose collections hold JSON documents. Documents are given as
// plain objects (stored as their JSON text), strings, Buffers or
// KivoDocuments; collection.find() starts an operation whose builder
// methods (key, keys, filter, version, skip, limit, fetchArraySize, hint)
// narrow it before one of its terminal methods runs it.

const { Base } = require('./base');
const { wrapMethods, assertArgs, assertParam } = require('./errors');
const { runInOrder } = require('./serialize');

function isObject(value) {
  return value !== null && typeof value === 'object';
}

// JSON texts may be given as objects or as the text itself
function toJsonText(value, position) {
  if (typeof value === 'string')
    return value;
  assertParam(isObject(value) && !Buffer.isBuffer(value), position);
  return JSON.stringify(value);
}

// the bytes of a document's content
function toContent(value, position) {
  if (Buffer.isBuffer(value))
    return value;
  if (typeof value === 'string')
    return Buffer.from(value);
  assertParam(isObject(value), position);
  return Buffer.from(JSON.stringify(value));
}

// a document argument: a KivoDocument as it is, anything else as content
function toDocument(value, position) {
  return (value instanceof KivoDocument) ? value : toContent(value, position);
}

function assertOptions(options, position) {
  assertParam(isObject(options), position);
}

function isCount(value) {
  return Number.isInteger(value) && value >= 0 && value <= 0xffffffff;
}

class KivoDatabase extends Base {
  // options.metaData: the collection's metadata (an object or its JSON
  // text); options.mode: KIVO_COLL_MAP_MODE maps the collection over an
  // existing table of that name
  async createCollection(name, options = {}) {
    assertArgs(arguments.length >= 1 && arguments.length <= 2);
    assertParam(typeof name === 'string', 1);
    assertOptions(options, 2);
    const nativeOptions = { mode: options.mode };
    if (options.metaData !== undefined)
      nativeOptions.metaData = toJsonText(options.metaData, 2);
    return this._createCollection(name, nativeOptions);
  }

  // resolves to undefined when there is no collection of that name
  async openCollection(name) {
    assertArgs(arguments.length === 1);
    assertParam(typeof name === 'string', 1);
    return this._openCollection(name);
  }

  // the names in order, from options.startsWith on, at most options.limit
  async getCollectionNames(options = {}) {
    assertArgs(arguments.length <= 1);
    assertOptions(options, 1);
    return this._getCollectionNames(options);
  }

  // A document that is not stored yet, with options.key (for collections
  // whose keys the client assigns) and options.mediaType.
  createDocument(content, options = {}) {
    assertArgs(arguments.length >= 1 && arguments.length <= 2);
    assertOptions(options, 2);
    return this._createDocument(toContent(content, 1), options);
  }
}

class KivoCollection extends Base {
  // the collection's metadata as an object
  get metaData() {
    return JSON.parse(this._metaData);
  }

  // indexSpec: an index specification (an object or its JSON text)
  async createIndex(indexSpec) {
    assertArgs(arguments.length === 1);
    await this._createIndex(toJsonText(indexSpec, 1));
  }

  // resolves to { dropped }
  async drop() {
    assertArgs(arguments.length === 0);
    return this._drop();
  }

  // resolves to { dropped }; options.force drops the index by force
  async dropIndex(name, options = {}) {
    assertArgs(arguments.length >= 1 && arguments.length <= 2);
    assertParam(typeof name === 'string', 1);
    assertOptions(options, 2);
    return this._dropIndex(name, options);
  }

  find() {
    assertArgs(arguments.length === 0);
    return this._find();
  }

  // resolves to the data guide (a KivoDocument), or undefined when the
  // collection has none
  async getDataGuide() {
    assertArgs(arguments.length === 0);
    return this._getDataGuide();
  }

  async insertOne(document) {
    assertArgs(arguments.length === 1);
    await this._insertOne(toDocument(document, 1));
  }

  // resolves to the stored document (key, version, timestamps; no
  // content); options.hint is passed to the database
  async insertOneAndGet(document, options = {}) {
    assertArgs(arguments.length >= 1 && arguments.length <= 2);
    assertOptions(options, 2);
    return this._insertOneAndGet(toDocument(document, 1), options);
  }

  // A failure part way rejects with an error whose offset is the number of
  // documents inserted before it; those stay in the transaction.
  async insertMany(documents) {
    assertArgs(arguments.length === 1);
    assertParam(Array.isArray(documents), 1);
    await this._insertMany(documents.map((doc) => toDocument(doc, 1)));
  }

  // resolves to the stored documents in the order given
  async insertManyAndGet(documents, options = {}) {
    assertArgs(arguments.length >= 1 && arguments.length <= 2);
    assertParam(Array.isArray(documents), 1);
    assertOptions(options, 2);
    return this._insertManyAndGet(documents.map((doc) => toDocument(doc, 1)), options);
  }

  // inserts the document, or replaces the one with its key
  async save(document) {
    assertArgs(arguments.length === 1);
    await this._save(toDocument(document, 1));
  }

  async saveAndGet(document, options = {}) {
    assertArgs(arguments.length >= 1 && arguments.length <= 2);
    assertOptions(options, 2);
    return this._saveAndGet(toDocument(document, 1), options);
  }

  async truncate() {
    assertArgs(arguments.length === 0);
    await this._truncate();
  }
}

// The builder methods return the operation itself, so that they chain:
// collection.find().filter({ age: { $gt: 30 } }).limit(10).getDocuments().
class KivoOperation extends Base {
  constructor() {
    super();
    this._options = {};
  }

  _set(name, value) {
    this._options[name] = value;
    return this;
  }

  fetchArraySize(size) {
    assertParam(isCount(size), 1);
    return this._set('fetchArraySize', size);
  }

  // filter: a query-by-example specification (an object or its JSON text)
  filter(filter) {
    return this._set('filter', toJsonText(filter, 1));
  }

  hint(hint) {
    assertParam(typeof hint === 'string', 1);
    return this._set('hint', hint);
  }

  key(key) {
    assertParam(typeof key === 'string', 1);
    return this._set('key', key);
  }

  keys(keys) {
    assertParam(Array.isArray(keys) && keys.every((key) => typeof key === 'string'), 1);
    return this._set('keys', keys.slice());
  }

  limit(limit) {
    assertParam(isCount(limit), 1);
    return this._set('limit', limit);
  }

  skip(skip) {
    assertParam(isCount(skip), 1);
    return this._set('skip', skip);
  }

  // only a document of this version matches: a replace with the version
  // last read fails to match once another writer has changed the document
  version(version) {
    assertParam(typeof version === 'string', 1);
    return this._set('version', version);
  }

  // resolves to { count }
  async count() {
    return this._count(this._options);
  }

  async getCursor() {
    return this._getCursor(this._options);
  }

  async getDocuments() {
    return this._getDocuments(this._options);
  }

  // resolves to the first matching document, or undefined
  async getOne() {
    return this._getOne(this._options);
  }

  // resolves to { count }, the number of documents removed
  async remove() {
    return this._remove(this._options);
  }

  // resolves to { replaced }
  async replaceOne(document) {
    assertArgs(arguments.length === 1);
    return this._replaceOne(this._options, toDocument(document, 1));
  }

  // resolves to the stored document, or undefined when none was replaced
  async replaceOneAndGet(document) {
    assertArgs(arguments.length === 1);
    return this._replaceOneAndGet(this._options, toDocument(document, 1));
  }
}

// A cursor runs one read at a time, in the order they were asked for; it
// is also an async iterable that closes itself at the end.
class KivoDocCursor extends Base {
  // resolves to the next document, or undefined after the last
  async getNext() {
    return runInOrder(this, () => this._getNext());
  }

  async close() {
    return runInOrder(this, () => this._close());
  }

  async *[Symbol.asyncIterator]() {
    try {
      let doc;
      while ((doc = await this.getNext()) !== undefined)
        yield doc;
    } finally {
      await this.close();
    }
  }
}

class KivoDocument extends Base {
  // the content parsed as JSON, or null when the document has none
  getContent() {
    const text = this._getContentAsString();
    return (text === null) ? null : JSON.parse(text);
  }

  getContentAsBuffer() {
    return this._getContentAsBuffer();
  }

  // the content as text, or null when the document has none
  getContentAsString() {
    return this._getContentAsString();
  }
}

wrapMethods(KivoDatabase.prototype, ['createCollection', 'openCollection', 'getCollectionNames']);
wrapMethods(KivoCollection.prototype, [
  'createIndex', 'drop', 'dropIndex', 'getDataGuide', 'insertOne', 'insertOneAndGet',
  'insertMany', 'insertManyAndGet', 'save', 'saveAndGet', 'truncate'
]);
wrapMethods(KivoOperation.prototype, [
  'count', 'getCursor', 'getDocuments', 'getOne', 'remove', 'replaceOne', 'replaceOneAndGet'
]);
wrapMethods(KivoDocCursor.prototype, ['getNext', 'close']);

module.exports = {
  KivoDatabase, KivoCollection, KivoDocCursor, KivoDocument, KivoOperation
};
