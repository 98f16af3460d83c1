/*
 * Decides which folder or archive holds the game's data, then makes it the current directory for
 * storage names. MOXSearchProject decides from its input record and the host's answers, without
 * touching the stored folders, so it can run against a made-up system. MOXFindProjectFolder
 * gathers the real input, runs the search and stores the outcome for the two getters, which answer
 * empty strings before that.
 */
#include "core/base/MOXProjectSearch.h"
#include "core/base/MOXFile.h"

#include "core/base/MOXAppErrors.h"
#include "core/base/MOXLog.h"
#include "core/base/MOXOptions.h"
#include "core/base/MOXPlatform.h"
#include "core/base/MOXStartup.h"
#include "core/base/MOXStorageMediaManager.h"

namespace MOX {

using ZEL::tZELString;

namespace {

tZELString gNativeProjectFolder;
tZELString gProjectFolder;

bool EndsWithDelimiter(const tZELString& path)
{
    return MOXIsPathDelimiter(path.GetLastChar());
}

tZELString AsFolder(const tZELString& path)
{
    return EndsWithDelimiter(path) ? path : path + u"\\";
}

// "\game" names a folder on the current drive; a storage name made of it
// would lose the drive and name another place ("\\server" keeps its form).
bool IsRootRelative(const tZELString& path)
{
    // "\game" and a lone "\" qualify; "\\server" and "C:\game" do not.
    return !path.IsEmpty() && MOXIsPathDelimiter(path[0]) &&
           (path.length() < 2 || !MOXIsPathDelimiter(path[1]));
}

} // namespace

tMOXProjectSearchResult MOXSearchProject(const tMOXProjectSearchInput& input,
                                         iMOXProjectSearchHost& host)
{
    const bool onlyArchives = input.ForceDataXP3;
    const tZELString exeFolder = AsFolder(MOXExtractFileDir(input.ExePath));
    // Here found means that project holds a path, decided that later candidates are skipped, and
    // projectFound that the result counts as a project. They part ways under "-sel", where a path
    // is known but not yet chosen.
    tZELString project;
    bool found = false;
    bool decided = false;
    bool selectorAsked = false;
    bool projectFound = false;
    const auto take = [&](const tZELString& path) {
        project = path;
        found = decided = projectFound = true;
    };

    if (!onlyArchives && !input.AcceptFileNameArgument) {
        if (input.NoSel || input.About) {
            decided = true;
        } else {
            // The last candidate wins. The path is kept whole: cutting it
            // to a fixed buffer could name another folder that exists.
            for (const tZELString& arg : input.Arguments) {
                if (arg == u"--") break;
                if (arg.IsEmpty() || arg[0] == u'-') continue;
                const tZELString path = IsRootRelative(arg) ? host.ExpandFullPath(arg) : arg;
                // A path that is no existing folder is taken as it stands, and gets the archive
                // delimiter at the end unless it already ends in a path delimiter.
                take(host.FolderExists(path) ? AsFolder(path) : path);
            }
        }
    }

    if (!onlyArchives && input.Sel) {
        if (found) {
            project = host.ExpandFullPath(project);
            // The argument now only sets where the selector opens; found stays true so that the
            // program's folder does not replace it.
            projectFound = false;
        }
        decided = selectorAsked = true;
    }

    struct tCandidate
    {
        const zel_char* Name;
        bool Folder;
        bool ArchiveOnly; // counts when only archives may be projects
    };
    // The order is the precedence, as the first hit ends the loop.
    static constexpr tCandidate kBesideProgram[] = {
            {u"content-data", true, false}, {u"data.xp3", false, true},
            {u"data.exe", false, true},     {nullptr, false, true}, // the program itself
            {u"data", true, false},
    };
    for (const tCandidate& c : kBesideProgram) {
        if (decided) break;
        if (onlyArchives && !c.ArchiveOnly) continue;
        if (!c.Name) {
            if (host.IsXP3Archive(input.ExePath)) take(input.ExePath);
            continue;
        }
        const tZELString path = exeFolder + c.Name;
        if (c.Folder ? host.FolderExists(path) : host.FileExists(path))
            take(c.Folder ? AsFolder(path) : path);
    }

    if (!found) {
        if (onlyArchives) throw eMOXAppAbort(u"Aborted");
        // This is where the selector opens when nothing was named, and the final answer, reported
        // as not found, when "-nosel" or "-about" has decided.
        project = exeFolder;
    }

    if (!onlyArchives && (!decided || selectorAsked)) {
        switch (host.ShowFolderSelector(project)) {
        case 1: projectFound = true; break;
        case 2: throw eMOXAppAbort(u"Canceled");
        default: break;
        }
    }

    // With '>' as the delimiter, "C:\game\data.xp3" becomes "C:\game\data.xp3>", while "C:\game\"
    // stays as it is.
    if (!project.IsEmpty() && !EndsWithDelimiter(project)) project += input.ArchiveDelimiter;
    return {project, projectFound};
}

void MOXFindProjectFolder(iMOXProjectSearchHost& host, void (*setShowMainForm)(bool show))
{
    tMOXProjectSearchInput input;
    input.Arguments = MOXGetProgramArguments();
    input.ExePath = MOXGetExecutablePath();
    input.ForceDataXP3 = MOXGetSecurityOption("forcedataxp3") != 0;
    input.AcceptFileNameArgument = MOXGetSecurityOption("acceptfilenameargument") != 0;
    input.NoSel = MOXGetCommandLine(tMOXOption::NoSel);
    input.About = MOXGetCommandLine(tMOXOption::About);
    input.Sel = MOXGetCommandLine(tMOXOption::Sel);
    input.ArchiveDelimiter = MOXGetArchiveDelimiter();

    // An abort raised here leaves the stored folders and the found mark as they were.
    const tMOXProjectSearchResult result = MOXSearchProject(input, host);
    MOXSetProjectFound(result.Found);
    if (result.Found && setShowMainForm) setShowMainForm(false);
    if (!result.Project.IsEmpty()) {
        gProjectFolder = MOXNormalizeStorageName(result.Project);
        MOXSetCurrentDirectory(gProjectFolder);
    }
    gNativeProjectFolder = result.Project;
    if (result.Found) MOXAddImportantLog(u"(info) Selected project directory : " + gProjectFolder);
}

tZELString MOXGetNativeProjectFolder()
{
    return gNativeProjectFolder;
}

tZELString MOXGetProjectFolder()
{
    return gProjectFolder;
}

} // namespace MOX
