/*
 * Turns the names that callers give into one unified form and passes work on such names to the
 * media that owns them. A registry holds one record per media, each with that media's own current
 * domain and path; NormalizeStorageName reads them as defaults and SetCurrentDirectory writes
 * them. The calls that reach a storage expect an already normalised name, cut off its front and
 * give the media the rest. The free functions near the end apply all this to a single registry
 * made at first use, and a static initialiser hands two wrappers to the host's name hooks.
 */
#include "core/base/MOXStorageMediaManager.h"

#include "core/base/MOXFile.h"
#include "core/base/MOXFileMedia.h"
#include "core/base/MOXLocalFiles.h"
#include "core/base/MOXOptions.h"
#include "core/base/MOXPlacedPath.h"
#include "core/base/MOXStorageNameHooks.h"
#include "core/base/MOXStorageNames.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELRef.h"

#include <algorithm>
#include <string>

namespace MOX {

using ZEL::tZELCriticalSectionHolder;
using ZEL::tZELString;

namespace {

std::u16string_view BeforeColon(const tZELString& text)
{
    const std::u16string_view v = MOXView(text);
    return v.substr(0, std::min(v.find(u':'), v.size()));
}

bool IsAsciiLetter(zel_char c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

[[noreturn]] void ThrowInvalidPathName(const tZELString& given)
{
    MOXThrowExceptionMessage(MOXInvalidPathName, given);
}

// Dot and empty components of a path, resolved in place; '/' and the archive
// delimiter both separate. Errors name the name as its caller gave it.
void ResolveDotComponents(std::u16string& p, zel_char delimiter, const tZELString& given)
{
    const auto isSeparator = [delimiter](zel_char c) { return c == u'/' || c == delimiter; };
    // The component being read: -1 while it holds anything but dots (and
    // before the first separator), else the number of dots.
    std::ptrdiff_t dots = -1;
    // Reading (r) and writing (w) share the buffer; w never passes r, so nothing is overwritten
    // unread. In "/a/../b" the separator after the dots finds dots at 2 and w at 5, walks back to
    // the first '/' and sets w to 1; 'b' then follows, giving "/b".
    size_t w = 0;
    const size_t length = p.size();
    // Runs one step past the last character so that dots at the very end are resolved too: "/a/.."
    // becomes "/".
    for (size_t r = 0; r <= length; ++r) {
        if (r < length && !isSeparator(p[r])) {
            if (p[r] != u'.') {
                dots = -1;
            } else if (dots >= 0) {
                // Dots count only from the start of a component: "a.." and "..a" both reach their
                // separator with -1 and stay ordinary names.
                ++dots;
            }
            p[w++] = p[r];
            continue;
        }
        const bool atEnd = r == length;
        if (!atEnd && dots == 0) {
            // Two separators in a row: the later one wins, except that the
            // root itself is no archive's name.
            if (w == 1 && p[r] == delimiter) ThrowInvalidPathName(given);
            // w is at least 1 here, because dots is 0 only after a separator has been kept.
            p[w - 1] = p[r];
        } else if (dots >= 1) {
            // Dropping the delimiter would turn a member into a plain file.
            if (!atEnd && p[r] == delimiter) ThrowInvalidPathName(given);
            // Back over the dots and dots - 1 components before them.
            size_t k = w;
            // Each separator met uses up one dot, beginning with the one right before the dots:
            // "." stops there, ".." goes on to the one before it. Reaching the start of the text
            // with dots left over, as in "/..", is an error.
            for (;;) {
                if (k == 0) ThrowInvalidPathName(given);
                --k;
                if (!isSeparator(p[k])) continue;
                // Tested before the delimiter is refused, so a walk may end on a delimiter: the
                // member "b/.." leaves the archive's name with its delimiter.
                if (--dots == 0) break;
                // No climbing out of an archive.
                if (p[k] == delimiter) ThrowInvalidPathName(given);
            }
            // Keeps the separator the walk stopped at; the one after the dots is not written, or
            // two would stand side by side.
            w = k + 1;
        } else if (!atEnd) {
            p[w++] = p[r];
        }
        dots = 0;
    }
    p.resize(w);
}

[[noreturn]] void ThrowMediaText(const tZELString& name, const zel_char* what)
{
    MOXThrowExceptionMessage((u"Media name \"" + name + u"\"" + what).c_str());
}

} // namespace

bool tMOXStorageMediaManager::tMediaNameString::operator==(const tMediaNameString& other) const
{
    return BeforeColon(Text) == BeforeColon(other.Text);
}

zel_uint32 tMOXStorageMediaManager::tHashFunc::Make(const tMediaNameString& key)
{
    // Must cut the key exactly as the comparison does, or keys that compare equal could hash
    // differently and miss each other.
    const std::u16string_view v = BeforeColon(key.GetText());
    return ZEL::ZELHashString(v.data(), v.size());
}

tMOXStorageMediaManager::tMOXStorageMediaManager()
{
    const ZEL::tZELRef<iMOXStorageMedia> file =
            ZEL::tZELRef<iMOXStorageMedia>::Adopt(new tMOXFileMedia);
    // The local reference keeps the media alive until its record holds one. CurrentMedia stays
    // empty here; only SetCurrentDirectory sets it, so it has to run before names without a media
    // can find the file media.
    Register(file.Get());
}

void tMOXStorageMediaManager::Register(iMOXStorageMedia* media)
{
    tZELCriticalSectionHolder hold(MOXGetStorageLock());
    tZELString name;
    media->GetName(name);
    if (Records.Lookup(name)) ThrowMediaText(name, u" had already been registered");
    tMediaRecord record;
    record.Media = ZEL::tZELRefHolder<iMOXStorageMedia>(media);
    record.MediaNameLength = name.GetLen();
    Records.Insert(name, record);
}

void tMOXStorageMediaManager::Unregister(iMOXStorageMedia* media)
{
    tZELCriticalSectionHolder hold(MOXGetStorageLock());
    tZELString name;
    media->GetName(name);
    if (!Records.Delete(name)) ThrowMediaText(name, u" is not registered");
}

tMOXStorageMediaManager::tMediaRecord tMOXStorageMediaManager::FindMedia(const tZELString& name)
{
    tZELCriticalSectionHolder hold(MOXGetStorageLock());
    const auto* entry = Records.Lookup(name);
    if (!entry) MOXThrowExceptionMessage(MOXUnsupportedMediaName, MOXExtractMediaName(name));
    // A copy rather than a pointer into the table, so that callers can go on using it after the
    // lock is released, even if the media is unregistered meanwhile.
    return entry->GetValue();
}

tZELString tMOXStorageMediaManager::NormalizeStorageName(const tZELString& name,
                                                         tZELString* mediaOut,
                                                         tZELString* domainOut, tZELString* pathOut)
{
    if (name.IsEmpty()) return {};

    tZELString local = name;
    MOXLocalNameToStorageName(local);
    std::u16string text(MOXView(local));
    std::replace(text.begin(), text.end(), u'\\', u'/');

    const zel_char delimiter = MOXGetArchiveDelimiter();
    tZELString member;
    // Only the first delimiter cuts; further ones, as with an archive inside an archive, stay in
    // the member.
    const size_t cut = text.find(delimiter);
    const bool hasMember = cut != std::u16string::npos;
    if (hasMember) {
        member = MOXString(std::u16string_view(text).substr(cut + 1));
        MOXNormalizeMemberName(member);
        text.resize(cut);
    }
    if (text.empty()) ThrowInvalidPathName(name);

    // This view and domainGiven point into text, which must not change from here on.
    std::u16string_view rest = text;
    std::u16string mediaName;
    size_t letters = 0;
    while (letters < rest.size() && IsAsciiLetter(rest[letters]))
        ++letters;
    // The colon must follow the letters directly, so "a1:b" names no media and stays whole as a
    // relative path.
    if (letters < rest.size() && rest[letters] == u':') {
        mediaName = rest.substr(0, letters);
        rest.remove_prefix(letters + 1);
    }

    std::u16string_view domainGiven;
    if (rest.starts_with(u"//")) {
        // "///x" has an empty domain and becomes "/x" in the media's current domain, while "//./x"
        // gives the domain "." and the path "/x". "//" with no later '/' is refused.
        if (rest.size() > 2 && rest[2] == u'/') {
            rest.remove_prefix(2);
        } else {
            const size_t slash = rest.find(u'/', 2);
            if (slash == std::u16string_view::npos) ThrowInvalidPathName(name);
            domainGiven = rest.substr(2, slash - 2);
            rest.remove_prefix(slash);
        }
    }

    tZELString media;
    if (mediaName.empty()) {
        tZELCriticalSectionHolder hold(MOXGetStorageLock());
        media = CurrentMedia;
    } else {
        for (zel_char& c : mediaName)
            if (c >= u'A' && c <= u'Z') c = static_cast<zel_char>(c - u'A' + u'a');
        media = MOXString(mediaName);
    }
    const tMediaRecord record = FindMedia(media);
    iMOXStorageMedia* m = record.Media.GetObjectNoAddRef();

    tZELString domain = domainGiven.empty() ? record.CurrentDomain : MOXString(domainGiven);
    m->NormalizeDomainName(domain);

    tZELString path;
    if (rest.empty()) {
        // Reached by a bare "file:". With a member behind it the path would begin with '/' and the
        // delimiter, which ResolveDotComponents refuses.
        path = u"/";
    } else if (rest[0] != u'/') {
        // Plain joining works because SetCurrentDirectory accepts only names with a separator at
        // the end. The current path may itself end in the archive delimiter, and a relative name
        // then points into that archive.
        path = record.CurrentPath + MOXString(rest);
    } else {
        path = MOXString(rest);
    }
    m->NormalizePathName(path);

    std::u16string resolved(MOXView(path));
    // The member rejoins only after the media has rewritten the path, but before the dots are
    // resolved, so that the checks at the archive's border see both sides.
    if (hasMember) {
        resolved += delimiter;
        resolved += MOXView(member);
    }
    ResolveDotComponents(resolved, delimiter, name);
    path = MOXString(resolved);

    // Written last, so that a name that raises leaves the caller's outputs as they were.
    if (mediaOut) *mediaOut = media;
    if (domainOut) *domainOut = domain;
    if (pathOut) *pathOut = path;
    return media + u"://" + domain + path;
}

void tMOXStorageMediaManager::SetCurrentDirectory(const tZELString& name)
{
    // Held across normalising and storing, so that a relative name is resolved against the same
    // directory that it replaces; NormalizeStorageName takes the lock again, which needs it to be
    // re-entrant.
    tZELCriticalSectionHolder hold(MOXGetStorageLock());
    if (!MOXEndsWithPathDelimiter(name)) MOXThrowExceptionMessage(MOXMissingPathDelimiterAtLast);
    tZELString media, domain, path;
    NormalizeStorageName(name, &media, &domain, &path);
    // Looks up the record in the table itself, since a change to the copy from FindMedia would be
    // lost.
    auto* entry = Records.Lookup(media);
    if (!entry) MOXThrowExceptionMessage(MOXUnsupportedMediaName, media);
    entry->GetValue().CurrentDomain = domain;
    entry->GetValue().CurrentPath = path;
    CurrentMedia = media;
}

tMOXStorageMediaManager::tMediaRecord tMOXStorageMediaManager::Dispatch(const tZELString& name,
                                                                        tZELString& rest)
{
    tMediaRecord record = FindMedia(name);
    const std::u16string_view v = MOXView(name);
    const size_t skip = static_cast<size_t>(record.MediaNameLength) + 3;
    rest = skip < v.size() ? MOXString(v.substr(skip)) : tZELString();
    return record;
}

bool tMOXStorageMediaManager::CheckExistentStorage(const tZELString& name)
{
    tZELString rest;
    const tMediaRecord record = Dispatch(name, rest);
    return record.Media.GetObjectNoAddRef()->CheckExistentStorage(rest);
}

ZEL::tZELBinaryStream* tMOXStorageMediaManager::Open(const tZELString& name, zel_uint32 flags)
{
    tZELString rest;
    const tMediaRecord record = Dispatch(name, rest);
    // The lock was held only for the lookup, not for this call; the record's own reference keeps
    // the media alive during it.
    return record.Media.GetObjectNoAddRef()->Open(rest, flags);
}

void tMOXStorageMediaManager::ListStorages(const tZELString& name, iMOXStorageLister* lister)
{
    tZELString rest;
    const tMediaRecord record = Dispatch(name, rest);
    record.Media.GetObjectNoAddRef()->ListStorages(rest, lister);
}

tZELString tMOXStorageMediaManager::GetLocalName(const tZELString& name)
{
    tZELString rest;
    const tMediaRecord record = Dispatch(name, rest);
    // The media rewrites rest in place, so the same string carries the path in and the local name,
    // or nothing, out.
    record.Media.GetObjectNoAddRef()->GetLocalName(rest);
    return rest;
}

// ----- the program's registry

ZEL::tZELCriticalSection& MOXGetStorageLock()
{
    // Never destroyed: worker threads may still open storages while the
    // process ends.
    static ZEL::tZELCriticalSection* lock =
            new ZEL::tZELCriticalSection(ZEL::tZELLockRank::Storage);
    return *lock;
}

tMOXStorageMediaManager& MOXGetStorageMediaManager()
{
    // Lives to the end of the process, like the media that plug-ins leave in it.
    static tMOXStorageMediaManager* manager = new tMOXStorageMediaManager;
    return *manager;
}

void MOXRegisterStorageMedia(iMOXStorageMedia* media)
{
    MOXGetStorageMediaManager().Register(media);
}

void MOXUnregisterStorageMedia(iMOXStorageMedia* media)
{
    MOXGetStorageMediaManager().Unregister(media);
}

tZELString MOXNormalizeStorageName(const tZELString& name)
{
    return MOXGetStorageMediaManager().NormalizeStorageName(name);
}

void MOXSetCurrentDirectory(const tZELString& name)
{
    // One hold covers both steps, so that no other holder of the lock meets the new directory with
    // caches filled under the old one. The registry's own SetCurrentDirectory leaves the caches
    // alone, so changes should come through here.
    tZELCriticalSectionHolder hold(MOXGetStorageLock());
    MOXGetStorageMediaManager().SetCurrentDirectory(name);
    // Relative names now point elsewhere.
    MOXClearStorageCaches();
}

tZELString MOXTryGetLocalName(const tZELString& name)
{
    // Members of archives have no local names.
    if (MOXView(name).find(MOXGetArchiveDelimiter()) != std::u16string_view::npos) return {};
    return MOXGetStorageMediaManager().GetLocalName(name);
}

void MOXGetLocalName(tZELString& name)
{
    const tZELString local = MOXTryGetLocalName(name);
    // The name is replaced only after this test, so the error still carries the storage name and a
    // failed call leaves it unchanged.
    if (local.IsEmpty()) MOXThrowExceptionMessage(MOXCannotGetLocalName, name);
    name = local;
}

// ----- what the log and the data path use

namespace {

// The data folder and the log's location come as system paths.
tZELString NormalizeForHost(const tZELString& name)
{
    return MOXNormalizeStorageName(MOXSystemPathToLocalName(name));
}

tZELString TryGetLocalNameForHost(const tZELString& name)
{
    try {
        // A script engine error counts as having no local name, so the host gets an empty string
        // for both; exceptions of other types pass through.
        return MOXTryGetLocalName(name);
    } catch (const ZEL::eZEL&) {
        return {};
    }
}

// Installed before the program's entry, so before the options and the log
// settle their folders.
[[maybe_unused]] const bool gHooksInstalled =
        ((void)MOXExchangeOverrides(tMOXStorageNameHooks{NormalizeForHost, TryGetLocalNameForHost}),
         true);

} // namespace

} // namespace MOX
