// vxlKivoFilterUse.cpp - filters of the operation options.
#include "vxlKivoCall.h"

#include "vxlCall.h"

int vxlKivo_filter(VxlCall &call, const VXLKivoColl &, std::string_view, VxlKivoSelection &)
{
    return vxlError_set(call.error(), 40662, "filters are not available yet");
}
