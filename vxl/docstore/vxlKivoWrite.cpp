// vxlKivoWrite.cpp - storing documents: insert, save, bulk insert and
// replace one, each with the forms that give the stored document back.
#include "vxlKivoCall.h"
#include "vxlKivoErrors.h"
#include "vxlKivoStore.h"

#include "vxlCall.h"
#include "vxlDbErrors.h"
#include "vxlEngine.h"
#include "vxlNames.h"
#include "vxlSessionCore.h"
#include "vxlSessionHandles.h"
#include "vxlTranslate.h"
#include "vxlWork.h"

#include <memory>

namespace {

// Counted in bytes of the key as it is stored: a key of 255 bytes passes insertWithKey, one of 256
// is refused.
constexpr size_t KEY_MAX = 255;

// The writes of one call on a collection; the insert statement is made
// once and run for every document.
class Writer {
public:
    // The session's active work is picked up once here, so each statement of the writer and the
    // caller's VxlKivoChange, made from work(), run on the same one.
    Writer(VxlCall &call, VXLKivoColl &coll)
        : call_(call), work_(call.session().activeWork()), coll_(coll), m_(coll.metadata),
          table_(vxlTranslate_quoted(m_.engineTable()))
    {
    }

    VxlWork &work() { return work_; }

    // Inserts a document; `stored` receives what the store gave it.
    int insert(const VXLKivoDoc &doc, VxlKivoRow &stored)
    {
        // Who may supply the key depends on the collection. With client keys the document must
        // bring one; with any other method a key on the document is an error, and an empty one is
        // filled in here, from a new UUID or from the collection's sequence.
        std::string key(doc.key.data(), doc.key.length());
        if (m_.keyMethod == VxlKivoKeyMethod::client) {
            if (key.empty())
                return vxlError_set(call_.error(), VXL_ERR_KIVO_KEY_NEEDED, coll_.name.c_str());
        } else if (!key.empty())
            return vxlError_set(call_.error(), VXL_ERR_KIVO_KEY_GIVEN, coll_.name.c_str());
        else if (m_.keyMethod == VxlKivoKeyMethod::uuid) {
            if (vxlKivo_uuid(call_.error(), key) != VXL_SUCCESS)
                return VXL_ERROR;
        } else {
            int64_t next = 0;
            if (vxlKivoStore_nextKey(call_, work_, coll_, next) != VXL_SUCCESS)
                return VXL_ERROR;
            // Keys are text whatever their source, so a sequence value of 42 is stored as the key
            // "42".
            key = std::to_string(next);
        }
        return insertWithKey(doc, key, stored);
    }

    // Replaces the content of the document of a key (of a version, when
    // one is given); replaced false when there is none.
    int replace(const std::string &key, const std::string &version, const VXLKivoDoc &doc,
                bool &replaced, VxlKivoRow &stored)
    {
        // Cleared first because a missing key or a stale version also comes back as success;
        // callers tell "nothing matched" from "replaced" by this flag alone.
        replaced = false;
        std::string content;
        bool isBlob = false;
        // The content is converted before the row is looked up, so content the collection cannot
        // take is an error even when the key does not exist.
        if (vxlKivo_storedContent(call_.error(), coll_, doc, content, isBlob) != VXL_SUCCESS)
            return VXL_ERROR;
        std::string versionColumn = vxlTranslate_quoted(m_.versionColumn);
        // ?2 appears in the text only when a version was given and the collection has a version
        // column. The bind of the version below repeats that condition, and the two must change
        // together.
        std::string query = "SELECT " + vxlKivo_selectList(m_) + " FROM " + table_ + " WHERE " +
                            vxlTranslate_quoted(m_.keyColumn) + " = ?1" +
                            (version.empty() || m_.versionColumn.empty()
                                 ? std::string()
                                 : " AND " + versionColumn + " = ?2");
        VxlStatement current(call_, work_, query);
        current.bind(1, key);
        if (!version.empty() && !m_.versionColumn.empty())
            current.bind(2, version);
        if (!current.row())
            return current.status(); // none of the key, or a stale version
        // A version was asked for but the collection keeps none, so it cannot match: the row is
        // left alone and replaced stays false.
        if (!version.empty() && m_.versionColumn.empty())
            return VXL_SUCCESS;
        stored.key = key;
        // Positions 1 and 2 of vxlKivo_selectList are read as the version and the creation time; a
        // change to that list's order has to be followed here. The creation time comes from the
        // row because the UPDATE never sets it.
        stored.created = vxlKivo_isoOf(current.textView(2));
        std::string previous(current.textView(1));
        // The old version and creation time have been copied out by now, so the read can end
        // before the same row is updated.
        current.reset();
        std::string now = vxlKivo_nowStored();
        if (nextVersion(content, previous, stored.version) != VXL_SUCCESS)
            return VXL_ERROR;
        std::string sql = "UPDATE " + table_ + " SET " + vxlTranslate_quoted(m_.contentColumn) + " = ?1";
        // ?1 is the content, and each column the collection has takes the next number, its value
        // going to the same place in values. With version, last-modified and media type columns
        // these are ?2, ?3 and ?4, and the key is ?5; without a version column the key becomes ?4.
        int n = 1;
        std::vector<std::string> values;
        auto set = [&](const std::string &column, const std::string &value) {
            if (column.empty())
                return;
            sql += ", " + vxlTranslate_quoted(column) + " = ?" + std::to_string(++n);
            values.push_back(value);
        };
        set(m_.versionColumn, stored.version);
        set(m_.lastModifiedColumn, now);
        set(m_.mediaTypeColumn, mediaTypeOf(doc));
        sql += " WHERE " + vxlTranslate_quoted(m_.keyColumn) + " = ?" + std::to_string(++n);
        values.push_back(key);
        VxlStatement update(call_, work_, sql);
        bindContent(update, 1, content, isBlob);
        // values[0] belongs to ?2, since ?1 is the content, hence the offset of 2.
        for (size_t i = 0; i < values.size(); i++)
            update.bind(static_cast<int>(i + 2), values[i]);
        if (update.run() != VXL_SUCCESS)
            return VXL_ERROR;
        // Taken from the rows the UPDATE really changed, not from the earlier SELECT having found
        // one.
        replaced = update.changes() > 0;
        // A collection without a last-modified column reports an empty time instead of one that
        // was not stored.
        stored.lastModified = m_.lastModifiedColumn.empty() ? std::string() : vxlKivo_isoOf(now);
        stored.mediaType = mediaTypeOf(doc);
        return VXL_SUCCESS;
    }

private:
    std::string mediaTypeOf(const VXLKivoDoc &doc) const
    {
        // A document that names no media type counts as JSON, both in the stored row and in the
        // document handed back.
        return doc.mediaType.length() ? std::string(doc.mediaType.data(), doc.mediaType.length())
                                      : std::string("application/json");
    }

    // Text and blob content go through different binds; isBlob comes from vxlKivo_storedContent,
    // which prepared the bytes for this collection.
    void bindContent(VxlStatement &statement, int index, const std::string &content, bool isBlob)
    {
        if (isBlob)
            statement.bindBlob(index, content.data(), content.size());
        else
            statement.bind(index, content);
    }

    // Works out the version a write gives the document. previous matters only to the sequential
    // method: "7" becomes "8", and the empty text an insert passes reads as 0, so a new document
    // starts at "1". A hash depends on the content alone, so storing the same content again gives
    // the same version.
    int nextVersion(const std::string &content, const std::string &previous, std::string &version)
    {
        switch (m_.versionMethod) {
        case VxlKivoVersionMethod::none: version.clear(); return VXL_SUCCESS;
        case VxlKivoVersionMethod::uuid: return vxlKivo_uuid(call_.error(), version);
        case VxlKivoVersionMethod::hash: version = vxlKivo_sha256(content); return VXL_SUCCESS;
        case VxlKivoVersionMethod::sequential:
            version = std::to_string(std::strtoll(previous.c_str(), nullptr, 10) + 1);
            return VXL_SUCCESS;
        }
        return VXL_SUCCESS;
    }

    int insertWithKey(const VXLKivoDoc &doc, const std::string &key, VxlKivoRow &stored)
    {
        // Checked here, after the key is settled, so that keys from the caller and generated ones
        // meet the same limit.
        if (key.size() > KEY_MAX)
            return vxlError_set(call_.error(), VXL_ERR_KIVO_KEY_LENGTH, key.size(), KEY_MAX);
        std::string content;
        bool isBlob = false;
        if (vxlKivo_storedContent(call_.error(), coll_, doc, content, isBlob) != VXL_SUCCESS)
            return VXL_ERROR;
        // A bulk insert without results passes the same row for each document, so whatever the
        // previous one left is cleared.
        stored = VxlKivoRow();
        stored.key = key;
        std::string now = vxlKivo_nowStored();
        if (nextVersion(content, std::string(), stored.version) != VXL_SUCCESS)
            return VXL_ERROR;
        // Made on the first document and reused by later ones, which works because the text
        // depends only on the collection's columns and not on the document. insertText_ has to be
        // filled before the statement is made from it.
        if (!insert_) {
            insertText_ = insertSql();
            insert_ = std::make_unique<VxlStatement>(call_, work_, insertText_);
        }
        VxlStatement &s = *insert_;
        s.bind(1, key);
        bindContent(s, 2, content, isBlob);
        // The optional columns are bound in the order insertSql lists them: version, created, last
        // modified, media type. A column the collection lacks takes no number, so both places must
        // test the same columns in the same order.
        int n = 2;
        if (!m_.versionColumn.empty())
            s.bind(++n, stored.version);
        if (!m_.createdColumn.empty())
            s.bind(++n, now);
        if (!m_.lastModifiedColumn.empty())
            s.bind(++n, now);
        if (!m_.mediaTypeColumn.empty())
            s.bind(++n, mediaTypeOf(doc));
        if (s.run() != VXL_SUCCESS)
            return VXL_ERROR;
        // Readies the shared statement for the next document of a bulk insert.
        s.reset();
        stored.created = m_.createdColumn.empty() ? std::string() : vxlKivo_isoOf(now);
        stored.lastModified = m_.lastModifiedColumn.empty() ? std::string() : vxlKivo_isoOf(now);
        stored.mediaType = mediaTypeOf(doc);
        return VXL_SUCCESS;
    }

    std::string insertSql() const
    {
        std::string columns = vxlTranslate_quoted(m_.keyColumn) + ", " + vxlTranslate_quoted(m_.contentColumn);
        std::string values = "?1, ?2";
        int n = 2;
        // The order of this list fixes the placeholder numbers that insertWithKey binds. With only
        // a version and a media type column, for example, they are ?3 and ?4.
        for (const std::string *c : {&m_.versionColumn, &m_.createdColumn, &m_.lastModifiedColumn,
                                     &m_.mediaTypeColumn})
            if (!c->empty()) {
                columns += ", " + vxlTranslate_quoted(*c);
                values += ", ?" + std::to_string(++n);
            }
        return "INSERT INTO " + table_ + " (" + columns + ") VALUES (" + values + ")";
    }

    VxlCall &call_;
    VxlWork &work_;
    VXLKivoColl &coll_;
    const VxlKivoMetadata &m_;
    // Built from the metadata in the constructor's initializer list; members are initialized in
    // the order they are declared, so this one must stay below m_.
    std::string table_;
    std::string insertText_; // read in place by insert_, so it lives as long
    // Declared after insertText_ so that it is destroyed first, while the text it reads still
    // exists.
    std::unique_ptr<VxlStatement> insert_;
};

// The document handed back by a result form: the stored document's key,
// version, timestamps and media type, without content.
int resultDoc(VXLEnv *env, VXLError *error, const VxlKivoRow &stored, VXLKivoDoc **doc)
{
    VXLKivoDoc *made = vxlKivo_docOf(env, error, stored);
    // On failure *doc is not touched, so the caller still has the handle it passed in.
    if (!made)
        return VXL_ERROR;
    *doc = made;
    return VXL_SUCCESS;
}

enum class Store { insert, save };

// Insert and save of one document, with or without the stored document
// back (`result`: where the caller's handle is, to be replaced).
int storeOne(VXLSvcCtx *svc, VXLKivoColl *coll, VXLKivoDoc **given, bool wantResult,
             VXLKivoOperOptions *options, VXLError *error, uint32_t mode, Store kind)
{
    // Only the AndGet forms can pass null here; the plain forms pass the address of their own
    // parameter, and a null document is then caught by the handle check below.
    if (!given)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "doc");
    VXLKivoDoc **result = wantResult ? given : nullptr;
    VXLKivoDoc *doc = vxlHandle_as<VXLKivoDoc>(*given);
    if (!doc)
        return VXL_INVALID_HANDLE;
    return vxlGuard(error, [&] {
        VxlCall call(kind == Store::insert ? VxlFunction::kivoInsert : VxlFunction::kivoSave, error);
        VXLKivoColl *c = nullptr;
        // The result is passed on as it is, not turned into VXL_ERROR, so the caller sees which
        // kind of failure it was.
        if (int entered = vxlKivo_enterCollection(call, svc, coll, options, mode, c); entered != VXL_SUCCESS)
            return entered;
        // A save needs both rights from the start, because whether it will insert or update is
        // known only after the key has been looked up.
        if (vxlKivo_writable(call, *c, int(VxlNameUse::insert)) != VXL_SUCCESS ||
            (kind == Store::save && vxlKivo_writable(call, *c, int(VxlNameUse::update)) != VXL_SUCCESS))
            return VXL_ERROR;
        Writer writer(call, *c);
        VxlKivoChange change(call, writer.work());
        if (change.begin() != VXL_SUCCESS)
            return VXL_ERROR;
        VxlKivoRow stored;
        // From here on failures are gathered in status instead of returned, so that change.finish
        // gets to see them.
        int status = VXL_SUCCESS;
        bool replaced = false;
        std::string key(doc->key.data(), doc->key.length());
        // A save of a key that is there replaces its document.
        if (kind == Store::save && !key.empty())
            status = writer.replace(key, std::string(), *doc, replaced, stored);
        if (status == VXL_SUCCESS && !replaced) {
            // A save may name a key in a collection that assigns its own only to replace an
            // existing document. When replace found none, the key is refused; without a key the
            // document is inserted and gets a new one.
            if (kind == Store::save && c->metadata.keyMethod != VxlKivoKeyMethod::client) {
                // the collection assigns the key of a new document
                status = key.empty() ? writer.insert(*doc, stored)
                                     : vxlError_set(error, VXL_ERR_KIVO_KEY_GIVEN, c->name.c_str());
            } else
                status = writer.insert(*doc, stored);
        }
        status = change.finish(status, mode);
        if (status != VXL_SUCCESS || !result)
            return status;
        // Made only after the change has finished successfully, so a failed store leaves the
        // caller's handle in place. The old handle is overwritten in *result but not freed; it
        // stays the caller's.
        return resultDoc(svc->env, error, stored, result);
    });
}

int bulkInsert(VXLSvcCtx *svc, VXLKivoColl *coll, VXLKivoDoc **docs, uint32_t count,
               VXLKivoOperOptions *options, VXLKivoOutOptions *outOptions, VXLError *error,
               uint32_t mode, bool results)
{
    VXLKivoOutOptions *out = outOptions ? vxlHandle_as<VXLKivoOutOptions>(outOptions) : nullptr;
    if (outOptions && !out)
        return VXL_INVALID_HANDLE;
    if (count && !docs)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "docs");
    // All handles are checked before anything is written: with a bad handle in the last place,
    // none of the documents is stored.
    for (uint32_t i = 0; i < count; i++)
        if (!vxlHandle_as<VXLKivoDoc>(docs[i]))
            return VXL_INVALID_HANDLE;
    // A failure before the first insert then reports 0 and not the count of an earlier call.
    if (out)
        out->docCount = 0;
    return vxlGuard(error, [&] {
        VxlCall call(VxlFunction::kivoBulkInsert, error);
        VXLKivoColl *c = nullptr;
        if (int entered = vxlKivo_enterCollection(call, svc, coll, options, mode, c); entered != VXL_SUCCESS)
            return entered;
        if (vxlKivo_writable(call, *c, int(VxlNameUse::insert)) != VXL_SUCCESS)
            return VXL_ERROR;
        Writer writer(call, *c);
        VxlKivoChange change(call, writer.work());
        if (change.begin() != VXL_SUCCESS)
            return VXL_ERROR;
        // One row for each document when they are to be handed back, otherwise a single row that
        // each insert overwrites.
        std::vector<VxlKivoRow> stored(results ? count : 1);
        uint32_t done = 0;
        int status = VXL_SUCCESS;
        for (; done < count && status == VXL_SUCCESS; done++)
            status = writer.insert(*docs[done], stored[results ? done : 0]);
        // The loop also counts the document that failed. If the third of five fails, done is 3
        // here and becomes 2, the number stored; it cannot drop below 0, since a failure means at
        // least one pass.
        if (status != VXL_SUCCESS)
            done--;
        if (out)
            out->docCount = done;
        // The documents before the one that failed stay.
        status = change.finish(status, mode, true);
        if (status != VXL_SUCCESS || !results)
            return status;
        // The new handles are collected apart and copied to docs only when all of them exist. If
        // one cannot be made, the others are destroyed and docs still holds the caller's handles.
        std::vector<VXLKivoDoc *> made;
        for (const VxlKivoRow &row : stored) {
            VXLKivoDoc *doc = nullptr;
            if (resultDoc(svc->env, error, row, &doc) != VXL_SUCCESS) {
                for (VXLKivoDoc *m : made)
                    vxlHandle_destroy(m);
                return VXL_ERROR;
            }
            made.push_back(doc);
        }
        for (uint32_t i = 0; i < count; i++)
            docs[i] = made[i];
        return VXL_SUCCESS;
    });
}

int replaceOne(VXLSvcCtx *svc, VXLKivoColl *coll, VXLKivoOperOptions *options, VXLKivoDoc *given,
               VXLKivoDoc **result, int *replaced, VXLError *error, uint32_t mode)
{
    VXLKivoDoc *doc = vxlHandle_as<VXLKivoDoc>(given);
    VXLKivoOperOptions *o = options ? vxlHandle_as<VXLKivoOperOptions>(options) : nullptr;
    if (!doc || (options && !o))
        return VXL_INVALID_HANDLE;
    if (replaced)
        *replaced = 0;
    return vxlGuard(error, [&] {
        VxlCall call(VxlFunction::kivoReplOne, error);
        VXLKivoColl *c = nullptr;
        if (int entered = vxlKivo_enterCollection(call, svc, coll, options, mode, c); entered != VXL_SUCCESS)
            return entered;
        if (vxlKivo_writable(call, *c, int(VxlNameUse::update)) != VXL_SUCCESS)
            return VXL_ERROR;
        // The key decides which document is replaced, so options without one are refused before a
        // change is begun; the version is optional.
        if (!o || o->key.length() == 0)
            return vxlError_set(error, VXL_ERR_KIVO_NO_KEY_OPTION);
        Writer writer(call, *c);
        VxlKivoChange change(call, writer.work());
        if (change.begin() != VXL_SUCCESS)
            return VXL_ERROR;
        VxlKivoRow stored;
        bool done = false;
        int status = writer.replace(std::string(o->key.data(), o->key.length()),
                                    std::string(o->version.data(), o->version.length()), *doc, done,
                                    stored);
        status = change.finish(status, mode);
        if (status != VXL_SUCCESS)
            return status;
        if (replaced)
            *replaced = done;
        // After a successful call that matched nothing, *result is null, which sets it apart from
        // a replaced document. After a failure it keeps the caller's handle.
        if (result)
            *result = nullptr;
        return result && done ? resultDoc(svc->env, error, stored, result) : VXL_SUCCESS;
    });
}

} // namespace

int VXLKivoInsert(VXLSvcCtx *svc, VXLKivoColl *coll, VXLKivoDoc *doc, VXLError *error, uint32_t mode)
{
    // &doc is the address of this function's own parameter, so nothing can reach the caller
    // through it; the form without a result relies on that.
    return storeOne(svc, coll, &doc, false, nullptr, error, mode, Store::insert);
}

int VXLKivoInsertAndGet(VXLSvcCtx *svc, VXLKivoColl *coll, VXLKivoDoc **doc, VXLError *error,
                        uint32_t mode)
{
    return storeOne(svc, coll, doc, true, nullptr, error, mode, Store::insert);
}

int VXLKivoInsertAndGetWithOpts(VXLSvcCtx *svc, VXLKivoColl *coll, VXLKivoDoc **doc,
                                VXLKivoOperOptions *options, VXLError *error, uint32_t mode)
{
    return storeOne(svc, coll, doc, true, options, error, mode, Store::insert);
}

int VXLKivoSave(VXLSvcCtx *svc, VXLKivoColl *coll, VXLKivoDoc *doc, VXLError *error, uint32_t mode)
{
    return storeOne(svc, coll, &doc, false, nullptr, error, mode, Store::save);
}

int VXLKivoSaveAndGet(VXLSvcCtx *svc, VXLKivoColl *coll, VXLKivoDoc **doc, VXLError *error,
                      uint32_t mode)
{
    return storeOne(svc, coll, doc, true, nullptr, error, mode, Store::save);
}

int VXLKivoSaveAndGetWithOpts(VXLSvcCtx *svc, VXLKivoColl *coll, VXLKivoDoc **doc,
                              VXLKivoOperOptions *options, VXLError *error, uint32_t mode)
{
    return storeOne(svc, coll, doc, true, options, error, mode, Store::save);
}

int VXLKivoBulkInsert(VXLSvcCtx *svc, VXLKivoColl *coll, VXLKivoDoc **docs, uint32_t count,
                      VXLKivoOutOptions *outOptions, VXLError *error, uint32_t mode)
{
    // Without results docs is only read, and the number stored is reported through outOptions
    // alone.
    return bulkInsert(svc, coll, docs, count, nullptr, outOptions, error, mode, false);
}

int VXLKivoBulkInsertAndGet(VXLSvcCtx *svc, VXLKivoColl *coll, VXLKivoDoc **docs, uint32_t count,
                            VXLKivoOutOptions *outOptions, VXLError *error, uint32_t mode)
{
    return bulkInsert(svc, coll, docs, count, nullptr, outOptions, error, mode, true);
}

int VXLKivoBulkInsertAndGetWithOpts(VXLSvcCtx *svc, VXLKivoColl *coll, VXLKivoDoc **docs,
                                    uint32_t count, VXLKivoOperOptions *options,
                                    VXLKivoOutOptions *outOptions, VXLError *error, uint32_t mode)
{
    return bulkInsert(svc, coll, docs, count, options, outOptions, error, mode, true);
}

int VXLKivoReplOne(VXLSvcCtx *svc, VXLKivoColl *coll, VXLKivoOperOptions *options, VXLKivoDoc *doc,
                   int *replaced, VXLError *error, uint32_t mode)
{
    return replaceOne(svc, coll, options, doc, nullptr, replaced, error, mode);
}

int VXLKivoReplOneAndGet(VXLSvcCtx *svc, VXLKivoColl *coll, VXLKivoOperOptions *options,
                         VXLKivoDoc **doc, int *replaced, VXLError *error, uint32_t mode)
{
    // doc is both input and output here, so it has to be checked before *doc is read. The handle
    // is passed on by value, which lets replaceOne overwrite *doc later without losing the new
    // content's source.
    if (!doc)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "doc");
    return replaceOne(svc, coll, options, *doc, doc, replaced, error, mode);
}
