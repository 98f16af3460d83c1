// The user's folders, from the one reading of shell folders that System's
// paths also use (MOXPlatform.h); kept apart from System so that the options
// store can ask for them alone.

#include "core/base/MOXPlatform.h"

namespace MOX {

using ZEL::tZELString;

tZELString MOXGetPersonalPath()
{
    tZELString path = MOXGetSpecialFolderPath(MOX_FOLDER_PERSONAL);
    return path.IsEmpty() ? MOXGetSpecialFolderPath(MOX_FOLDER_APPDATA) : path;
}

tZELString MOXGetAppDataPath()
{
    return MOXGetSpecialFolderPath(MOX_FOLDER_APPDATA);
}

} // namespace MOX
