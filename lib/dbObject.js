'use strict';

// Instances of the database's object and collection types. Every type gets
// a class of its own, made once per connection by makeDbObjectClass; the
// add-on puts the type's description (attributes or element type,
// isCollection) and one accessor per attribute on its prototype, and the
// collection methods on BaseDbObject's. An instance made with `new` holds
// no database object until a member first needs one.

const util = require('util');
const { Base } = require('./base');

const indexPattern = /^-?\d+$/;

// Collections are reached through a proxy that maps numeric keys to their
// elements; the add-on finds the instance behind it through _target.
const collectionHandler = {
  get(target, key) {
    if (key === '_target')
      return target;
    if (typeof key === 'string' && indexPattern.test(key))
      return target.getElement(Number(key));
    return Reflect.get(target, key);
  },
  set(target, key, value) {
    if (typeof key === 'string' && indexPattern.test(key)) {
      target.setElement(Number(key), value);
      return true;
    }
    return Reflect.set(target, key, value);
  }
};

class BaseDbObject extends Base {
  // initialValue: an object holding attribute values, or an array (or any
  // iterable) of the elements of a collection
  constructor(initialValue) {
    super();
    if (this.isCollection) {
      if (initialValue !== undefined) {
        for (const element of initialValue)
          this.append(element);
      }
      return new Proxy(this, collectionHandler);
    }
    if (initialValue !== undefined && initialValue !== null) {
      for (const name of Object.keys(initialValue)) {
        if (this.attributes && Object.hasOwn(this.attributes, name))
          this[name] = initialValue[name];
      }
    }
  }

  // the fully qualified name of the type
  get fqn() {
    return this.constructor._fqn;
  }

  get name() {
    return this.constructor._name;
  }

  get schema() {
    return this.constructor._schema;
  }

  // A plain JavaScript copy: attributes as properties, a collection as an
  // array, or as an object keyed by index when it has holes; nested objects
  // are copied the same way.
  _toPojo() {
    if (this.isCollection) {
      const keys = this.getKeys();
      const values = this.getValues().map(toPojoValue);
      if (keys.every((key, i) => key === i))
        return values;
      const result = {};
      keys.forEach((key, i) => { result[key] = values[i]; });
      return result;
    }
    const result = {};
    for (const name of Object.keys(this.attributes))
      result[name] = toPojoValue(this[name]);
    return result;
  }

  toJSON() {
    return this._toPojo();
  }

  toMap() {
    if (!this.isCollection)
      throw new TypeError('toMap() is only available on collections');
    const map = new Map();
    const keys = this.getKeys();
    const values = this.getValues();
    keys.forEach((key, i) => map.set(key, values[i]));
    return map;
  }

  [util.inspect.custom](depth, options, inspect) {
    return `[${this.fqn}] ${inspect(this._toPojo(), options)}`;
  }
}

function toPojoValue(value) {
  return value instanceof BaseDbObject ? value._toPojo() : value;
}

// A new class for the type schema.name, whose instances the add-on
// recognises as that type's objects.
function makeDbObjectClass(Parent, connection, schema, name) {
  const fqn = `${schema}.${name}`;
  const cls = { [name]: class extends Parent {} }[name];
  Object.defineProperties(cls, {
    _connection: { value: connection },
    _schema: { value: schema },
    _name: { value: name },
    _fqn: { value: fqn }
  });
  return cls;
}

module.exports = { BaseDbObject, makeDbObjectClass };
