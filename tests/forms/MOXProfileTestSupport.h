// The developer tools' profile in a temporary folder of the test's own, for
// the forms' tests. A fixture that keeps it from SetUp to TearDown holds it
// in a std::optional and lets it go after the forms that write the profile.

#pragma once

#include "forms/MOXProfile.h"
#include "tests/common/MOXOverrideScope.h"
#include "tests/core/MOXTestSupport.h"

#include <filesystem>

namespace MOXTest {

class tTestProfile
{
public:
    tTestProfile() : Before(Current), Scope(MOX::tMOXProfileOverrides{Location}) { Current = this; }
    ~tTestProfile() { Current = Before; }
    tTestProfile(const tTestProfile&) = delete;
    tTestProfile& operator=(const tTestProfile&) = delete;

    const std::filesystem::path& Path() const { return Folder.Path(); }
    // The profile's file.
    std::filesystem::path File() const { return Folder.Path() / MOX::MOXProfileFileName; }

    // The data path lies inside an archive (no profile is written there).
    bool InsideArchive = false;

private:
    // The location is a plain function, so it finds the profile in force
    // through a static.
    static MOX::tMOXProfileLocation Location()
    {
        // The data path ends with its separator.
        return {ToZEL(Current->Folder.Path() / ""), Current->InsideArchive};
    }
    inline static tTestProfile* Current = nullptr;

    tTestProfile* Before;
    tTempFolder Folder;
    MOX::tMOXOverrideScope<MOX::tMOXProfileOverrides> Scope;
};

} // namespace MOXTest
