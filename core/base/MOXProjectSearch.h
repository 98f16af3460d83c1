// The project-folder search: where the game's data is. A game ships the
// program with its data beside it, as a folder or an XP3 archive, or with
// the archive appended to the program itself; a developer names a folder or
// an archive on the command line, or picks one in the folder selector of the
// developer UI module.
//
// In this order, the first that applies decides:
//   1. the last argument before a lone "--" that does not begin with '-'
//      (unless "-nosel" or "-about" is given, which decide on no project);
//   2. "-sel" opens the selector on that argument (or on the program's
//      folder), and a project counts only when the selector chooses one;
//   3. beside the program: the folder "content-data", the archive
//      "data.xp3", the program "data.exe" with its appended archive, an
//      archive appended to the program itself, the folder "data";
//   4. nothing found: the folder selector.
// The program's security text can restrict this: with "forcedataxp3" only
// "data.xp3", "data.exe" and the program's own archive count, and finding
// none ends the run; with "acceptfilenameargument" no argument names the
// project.
//
// A project ends in '\' when it is a folder, and gets the archive delimiter
// appended when it is an archive, which then names the archive's root.

#pragma once

#include "script/runtime/ZELString.h"

#include <vector>

namespace MOX {

// What the search asks of the system; tests answer from tables.
class iMOXProjectSearchHost
{
public:
    virtual bool FolderExists(const ZEL::tZELString& path) = 0;
    virtual bool FileExists(const ZEL::tZELString& path) = 0;
    // Whether the file begins with the XP3 mark or carries an archive after
    // an executable image.
    virtual bool IsXP3Archive(const ZEL::tZELString& path) = 0;
    virtual ZEL::tZELString ExpandFullPath(const ZEL::tZELString& path) = 0;
    // The developer UI module's folder selector, opened on the path, which
    // receives the choice: 1 a project was chosen, 2 cancelled, anything
    // else: go on with the path as it then is. Raises eMOXAppException when
    // the module is missing or not the expected one.
    virtual zel_int ShowFolderSelector(ZEL::tZELString& path) = 0;

protected:
    ~iMOXProjectSearchHost() = default;
};

struct tMOXProjectSearchInput
{
    std::vector<ZEL::tZELString> Arguments; // from the first on
    ZEL::tZELString ExePath;
    bool ForceDataXP3 = false;           // security switch "forcedataxp3"
    bool AcceptFileNameArgument = false; // security switch "acceptfilenameargument"
    bool NoSel = false;                  // "-nosel"
    bool About = false;                  // "-about"
    bool Sel = false;                    // "-sel"
    zel_char ArchiveDelimiter = u'>';
};

struct tMOXProjectSearchResult
{
    // A folder ending in '\', an archive ending in the delimiter, or empty.
    ZEL::tZELString Project;
    bool Found = false;
};

// The search. Raises the application's abort "Aborted" when the security
// text allows only archives and none is there, and "Canceled" when the user
// cancels the selector.
tMOXProjectSearchResult MOXSearchProject(const tMOXProjectSearchInput& input,
                                         iMOXProjectSearchHost& host);

// The program's search (the program's arguments, options and security
// text): the project becomes the current directory of storage names and is
// logged ("(info) Selected project directory : "); a found project is
// remembered (MOXGetProjectFound) and hides the controller at the start of
// the message loop (setShowMainForm(false)).
void MOXFindProjectFolder(iMOXProjectSearchHost& host, void (*setShowMainForm)(bool show));
// The project as the program's search left it: native, and as a storage name.
ZEL::tZELString MOXGetNativeProjectFolder();
ZEL::tZELString MOXGetProjectFolder();

} // namespace MOX
