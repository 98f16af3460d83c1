#include "core/base/MOXSystemPlatform.h"

#include "core/base/MOXLog.h"

#include <cstdlib>
#include <set>
#include <string>

namespace MOX {

using ZEL::tZELString;

void MOXInform(const tZELString& text, const tZELString& caption)
{
    // No screen: the box's texts go to the log, as a test run's boxes do.
    MOXAddLog(u"(modal) " + caption + u" : " + text + u" => ok");
}

bool MOXShellExecute(const tZELString&, const tZELString&)
{
    return false;
}

zel_int MOXRunCommandLine(const tZELString& commandLine)
{
    const zel_int length = commandLine.GetNarrowStrLen();
    if (length <= 0) return std::system("");
    std::string narrow(static_cast<size_t>(length) + 1, '\0');
    commandLine.ToNarrowStr(narrow.data(), length);
    return std::system(narrow.c_str());
}

void MOXReadRegValue(ZEL::tZELVariant& result, const tZELString&)
{
    // No registry: every path names nothing.
    result.Clear();
}

bool MOXCreateAppLock(const tZELString& key)
{
    // Locks within this process only.
    static std::set<std::u16string>* held = new std::set<std::u16string>;
    return held->insert(std::u16string(key.c_str(), static_cast<size_t>(key.GetLen()))).second;
}

tMOXScreenMetrics MOXGetSystemScreenMetrics()
{
    return {};
}

zel_uint16 MOXGetSystemKeyState(zel_uint)
{
    return 0;
}

} // namespace MOX
