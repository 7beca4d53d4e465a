'use strict';

// Classes whose native members exist but whose public methods arrive with
// their own capabilities (the document store). The add-on needs each of
// them to extend.

const { Base } = require('./base');

class KivoDatabase extends Base {}
class KivoCollection extends Base {}
class KivoDocCursor extends Base {}
class KivoDocument extends Base {}
class KivoOperation extends Base {}

module.exports = {
  KivoDatabase, KivoCollection, KivoDocCursor, KivoDocument, KivoOperation
};
