#include "forms/win32/MOXHaltWarnForm.h"

namespace MOX {

TMOXHaltWarnForm* MOXHaltWarnForm = nullptr;

namespace {

zel_int gCreated = 0;

} // namespace

TMOXHaltWarnForm::TMOXHaltWarnForm()
{
    ++gCreated;
}

TMOXHaltWarnForm::~TMOXHaltWarnForm()
{
    if (MOXHaltWarnForm == this) MOXHaltWarnForm = nullptr;
}

zel_int TMOXHaltWarnForm::GetCreatedCount()
{
    return gCreated;
}

} // namespace MOX
