// vxlSessionFormats.cpp - the thread's current session settings.
#include "vxlSessionFormats.h"

namespace {

const VxlSessionFormats defaults;
// Holds a pointer, not a copy, so the settings must outlive their use here; null, the state of a
// new thread, selects `defaults`.
thread_local const VxlSessionFormats *current = nullptr;

} // namespace

const VxlSessionFormats &vxlSessionFormats_current()
{
    return current ? *current : defaults;
}

const VxlSessionFormats *vxlSessionFormats_use(const VxlSessionFormats *formats)
{
    const VxlSessionFormats *previous = current;
    current = formats;
    return previous;
}
