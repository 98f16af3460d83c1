// The developer tools' profile "pvenvprf.zpf" in the data path: where the
// controller, console, script editor and watch forms were and what they
// held. One holder at most exists, in memory while any developer form holds
// an update (each form's constructor begins one, its destruction ends it; the
// controller's spans the whole run); it is written when the last update ends
// and whenever a developer form closes.
//
// A data path inside an archive makes the profile read-only; a profile file
// that cannot be read is silently replaced by an empty one under a temporary
// name that is never written.

#pragma once

#include "forms/MOXMemIniFile.h"

#include <vector>

namespace MOX {

class tMOXProfileHolder : public tMOXMemIniFile
{
public:
    using tMOXMemIniFile::tMOXMemIniFile;

    // A string list as one value: its lines joined by CR LF in the system
    // code page, escaped byte by byte (MOXEscapeProfileText).
    void WriteStrings(const std::string& section, const std::string& key,
                      const std::vector<ZEL::tZELString>& list);
    // Replaces the list with the stored one; an empty or absent value leaves
    // the list as it was.
    void ReadStrings(const std::string& section, const std::string& key,
                     std::vector<ZEL::tZELString>& list) const;
};

// The escape of the profile's texts: 0x40 becomes 0x40 0x40, a byte below 32
// becomes 0x40 and the byte plus 32, every other byte stays.
[[nodiscard]] std::string MOXEscapeProfileText(const std::string& text);
[[nodiscard]] std::string MOXUnescapeProfileText(const std::string& text);

// The holder, made on first use.
tMOXProfileHolder& MOXGetProfileHolder();
void MOXBeginProfileUpdate();
// The last one writes the profile and lets the holder go.
void MOXEndProfileUpdate();
// Writes the profile when a holder exists and may be written.
void MOXUpdateProfileFile();
[[nodiscard]] bool MOXProfileIsWritable();

// Where the profile lies: the native data path and whether it lies inside
// an archive. The program asks the options (MOXGetNativeDataPath,
// MOXGetDataPath and the archive delimiter).
struct tMOXProfileLocation
{
    ZEL::tZELString NativeDataPath;
    bool InsideArchive = false;
};

// What tests may put in place of the profile's outside world; an empty field
// is the real thing.
struct tMOXProfileOverrides
{
    // Where the profile lies.
    tMOXProfileLocation (*Location)() = nullptr;
};
// Installs a record and answers the one it replaces (tMOXOverrideScope).
tMOXProfileOverrides MOXExchangeOverrides(tMOXProfileOverrides overrides);
// Sets record to the one in force.
void MOXGetOverrides(tMOXProfileOverrides& record);

inline constexpr char MOXProfileFileName[] = "pvenvprf.zpf";

} // namespace MOX
