// vxlKivoFilterUse.cpp - the filter of operation options in a selection of
// documents.
#include "vxlKivoCall.h"
#include "vxlKivoFilter.h"

#include "vxlCall.h"
#include "vxlTranslate.h"

std::string vxlKivo_filterDocument(const VxlKivoMetadata &m)
{
    std::string content = vxlTranslate_quoted(m.contentColumn);
    // documents of another media type are no JSON and match nothing
    if (m.content == VxlKivoContent::text)
        return "CASE WHEN json_valid(" + content + ") THEN " + content + " END";
    return "vxl_kivo_json(" + content + ")";
}

int vxlKivo_filter(VxlCall &call, const VXLKivoColl &coll, std::string_view filter, VxlKivoSelection &out)
{
    const VxlKivoMetadata &m = coll.metadata;
    VxlKivoColumns columns{vxlKivo_filterDocument(m), vxlTranslate_quoted(m.keyColumn)};
    VxlKivoQuery query;
    if (vxlKivoFilter_translate(call.error(), filter, columns, query) != VXL_SUCCESS)
        return VXL_ERROR;
    // The condition's plain placeholders follow the numbered ones before it.
    if (!query.condition.empty())
        out.where += (out.where.empty() ? "(" : " AND (") + query.condition + ')';
    for (VxlKivoValue &value : query.binds)
        out.values.push_back(std::move(value));
    // the key keeps documents of equal values in one order
    if (!query.orderBy.empty())
        out.orderBy = query.orderBy + ", " + out.orderBy;
    return VXL_SUCCESS;
}
