'use strict';

// What every class handed to the add-on shares: the add-on gives each
// prototype back through _extend, and asks the calling object whether a
// bind value is a Date.

class Base {
  _extend(main) {
    this._main = main;
  }

  _isDate(value) {
    return value instanceof Date;
  }
}

module.exports = { Base };
