/*
 * Serves storage requests for local files by turning media names into system paths. Checking,
 * opening and listing each convert a copy of the name through GetLocalNameOrThrow, which builds on
 * GetLocalName, and then call the native file functions. Names should arrive normalised, because
 * the conversion accepts a drive letter only in lower case.
 */
#include "core/base/MOXFileMedia.h"

#include "core/base/MOXLocalFileStream.h"
#include "core/base/MOXLocalFiles.h"
#include "core/base/MOXStorageNames.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"

#include <string>

namespace MOX {

using ZEL::tZELString;

namespace {

void FoldAsciiToLower(tZELString& s)
{
    if (s.IsEmpty()) return;
    // Independ comes before the first write, so that other strings sharing this text keep theirs.
    zel_char* p = s.Independ();
    for (zel_int i = 0; i < s.GetLen(); ++i)
        if (p[i] >= u'A' && p[i] <= u'Z') p[i] = static_cast<zel_char>(p[i] - u'A' + u'a');
}

} // namespace

void tMOXFileMedia::GetName(tZELString& name)
{
    name = u"file";
}

void tMOXFileMedia::NormalizeDomainName(tZELString& name)
{
    FoldAsciiToLower(name);
}

void tMOXFileMedia::NormalizePathName(tZELString& name)
{
    FoldAsciiToLower(name);
}

bool tMOXFileMedia::CheckExistentStorage(const tZELString& name)
{
    // An empty name is simply absent, while a name without a local form still raises.
    if (name.IsEmpty()) return false;
    tZELString local = name;
    GetLocalNameOrThrow(local);
    return MOXCheckExistentLocalFile(local);
}

ZEL::tZELBinaryStream* tMOXFileMedia::Open(const tZELString& name, zel_uint32 flags)
{
    if (name.IsEmpty()) MOXThrowExceptionMessage(MOXCannotOpenStorage, u"\"\"");
    tZELString local = name;
    GetLocalNameOrThrow(local);
    return new tMOXLocalFileStream(name, local, flags);
}

void tMOXFileMedia::ListStorages(const tZELString& name, iMOXStorageLister* lister)
{
    tZELString folder = name;
    GetLocalNameOrThrow(folder);
    MOXListNativeFiles(folder, [lister](const tZELString& file) {
        // Folded like normalised path names, so that listed names compare equal to them.
        tZELString lower = file;
        FoldAsciiToLower(lower);
        lister->Add(lower);
    });
}

void tMOXFileMedia::GetLocalName(tZELString& name)
{
    // "./c/" becomes "c:\", but "./c" and "./data/x" match neither form and leave the name empty,
    // which marks the failure.
    const std::u16string_view v = MOXView(name);
    std::u16string local;
    if (!v.starts_with(u"./")) {
        // A network server.
        local = u"\\\\";
        local += v;
    } else if (v.size() >= 4 && v[2] >= u'a' && v[2] <= u'z' && v[3] == u'/') {
        // A drive: "./c/data" is "c:/data" before the delimiters turn.
        local = v[2];
        local += u':';
        local += v.substr(3);
    }
    for (zel_char& c : local)
        if (c == u'/') c = u'\\';
    name = MOXString(local);
}

void tMOXFileMedia::GetLocalNameOrThrow(tZELString& name)
{
    // Works on a copy, because GetLocalName empties its argument on failure and the message needs
    // the media name.
    tZELString local = name;
    GetLocalName(local);
    if (local.IsEmpty()) MOXThrowExceptionMessage(MOXCannotGetLocalName, name);
    name = local;
}

} // namespace MOX
