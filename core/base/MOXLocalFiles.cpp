/*
 * Turns local names into storage names, makes up temporary names, finds the program's folder and
 * passes plain file and folder requests on to the native functions. MOXGetTemporaryName and
 * MOXGetAppPath keep static state that the first call fills and later calls reuse. The disc search
 * reaches the drives only through the probe it is given.
 */
#include "core/base/MOXLocalFiles.h"

#include "core/base/MOXEntropy.h"
#include "core/base/MOXPlatform.h"
#include "core/base/MOXStorageMediaManager.h"
#include "core/base/MOXStorageNames.h"

#include <chrono>
#include <cstdio>
#include <mutex>

namespace MOX {

using ZEL::tZELString;

void MOXLocalNameToStorageName(tZELString& name)
{
    const std::u16string_view v = MOXView(name);
    const bool drive = v.size() >= 2 &&
                       ((v[0] >= u'a' && v[0] <= u'z') || (v[0] >= u'A' && v[0] <= u'Z')) &&
                       v[1] == u':';
    if (drive) {
        // Built apart from name because v looks into name's own text, which the assignment below
        // replaces. The letter is copied and substr(2) skips the colon, so the colon is the one
        // character lost.
        std::u16string s = u"file://./";
        s += v[0];
        s += v.substr(2);
        name = MOXString(s);
    } else if (v.size() >= 3 && (v.starts_with(u"\\\\") || v.starts_with(u"//"))) {
        name = u"file:" + name;
    }
}

tZELString MOXGetTemporaryName()
{
    static std::mutex lock;
    static tZELString folder;
    static zel_uint32 processId = 0;
    static zel_uint32 counter = 0;
    static bool ready = false;

    zel_uint32 number;
    {
        // One lock covers the first-call setup and the counter, so threads calling together get
        // different numbers. The random digits are drawn after it is released.
        std::lock_guard hold(lock);
        if (!ready) {
            folder = MOXGetNativeTemporaryFolder();
            if (folder.IsEmpty() || folder.GetLastChar() != u'\\') folder += u'\\';
            processId = MOXGetCurrentProcessId();
            // The running number starts at the millisecond tick.
            counter = static_cast<zel_uint32>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count());
            ready = true;
        }
        number = counter++;
    }

    zel_uint8 bits[16];
    MOXGetRandomBits128(bits);
    // Six of the sixteen random bytes give twelve digits; the thirteenth place is for the closing
    // null.
    char hex[13];
    std::snprintf(hex, sizeof hex, "%02x%02x%02x%02x%02x%02x", bits[0], bits[1], bits[2], bits[3],
                  bits[4], bits[5]);
    return folder + u"plvn_" + tZELString(hex) + u"_" + tZELString(static_cast<zel_int>(number)) +
           u"_" + tZELString(static_cast<zel_int>(processId));
}

tZELString MOXGetAppPath()
{
    // The wide path: a folder name outside the system's code page stays whole.
    static const tZELString path = MOXExtractStoragePath(
            MOXNormalizeStorageName(MOXSystemPathToLocalName(MOXGetExecutablePath())));
    return path;
}

bool MOXCheckExistentLocalFile(const tZELString& name)
{
    return MOXNativeFileExists(name);
}

bool MOXCheckExistentLocalFolder(const tZELString& name)
{
    return MOXNativeFolderExists(name);
}

bool MOXCreateFolders(const tZELString& name)
{
    return MOXCreateNativeFolders(name);
}

bool MOXDeleteLocalFile(const tZELString& name)
{
    return MOXDeleteNativeFile(name);
}

bool MOXRemoveLocalFolder(const tZELString& name)
{
    return MOXRemoveNativeFolder(name);
}

tZELString MOXExtractLocalPath(const tZELString& name)
{
    const std::u16string_view v = MOXView(name);
    // "c:\game\data.xp3" gives "c:\game\", "c:a.txt" gives "c:", and a bare "a.txt" gives an empty
    // name.
    const size_t last = v.find_last_of(u"/\\:");
    return last == std::u16string_view::npos ? tZELString() : MOXString(v.substr(0, last + 1));
}

tZELString MOXSearchCD(const tZELString& label, iMOXDriveProbe& drives)
{
    for (zel_char letter = u'A'; letter <= u'Z'; ++letter) {
        // Labels are read from optical drives only, and a drive whose label cannot be read is
        // passed over.
        if (!drives.IsOpticalDrive(letter)) continue;
        tZELString volume;
        if (drives.GetVolumeLabel(letter, volume) && volume.CompareIC(label) == 0)
            return tZELString(letter);
    }
    return {};
}

} // namespace MOX
