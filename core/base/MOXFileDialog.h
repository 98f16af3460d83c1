// The open and save file dialog that scripts show with Storages.selectFile.
// The script passes an object (normally a Dictionary) whose members say what
// the dialog shows; when the user chooses a file, its storage name and the
// filter then in use are written back into the object. Names pass through
// local names both ways: the dialog sees the file system's names, the script
// storage names.
//
// The parts here are the platform's business nowhere: reading the members,
// the filter list, the flags and the placement of the dialog. The dialog
// itself is the platform's (MOXShowFileDialog); the hook that places it keeps
// one record for the whole run, so a dialog opens where the last one was
// closed, centred anew when the screen's size has changed.

#pragma once

#include "script/runtime/ZELDispatchIntf.h"
#include "script/runtime/ZELString.h"
#include "script/runtime/ZELVariant.h"

#include <string>
#include <vector>

namespace MOX {

// What the members of the object ask for. A member the object lacks counts
// as not given.
struct tMOXFileDialogParams
{
    // "filter": a string, or an object with "count" and items by number; each
    // text is "description|patterns", or one text that serves as both.
    std::vector<ZEL::tZELString> Filters;
    // "filterIndex": the filter selected at first, from 1; 0 when not given.
    zel_int FilterIndex = 0;
    // "name" and "initialDir": local names of the storage names given, or
    // empty.
    ZEL::tZELString Name;
    ZEL::tZELString InitialDir;
    // "title": the caption; "defaultExt": the extension, without its dot,
    // given to names typed without one. Empty: the dialog's own.
    ZEL::tZELString Title;
    ZEL::tZELString DefaultExt;
    // "save": the save dialog instead of the open dialog.
    bool Save = false;
};

// Reads the members of the object (a value of another type raises the
// conversion error for objects). "name" and "initialDir" are normalised and
// turned into local names, which raises MOXCannotGetLocalName for members of
// archives.
[[nodiscard]] tMOXFileDialogParams MOXReadFileDialogParams(const ZEL::tZELVariant& object);

// The list the dialog takes: each filter's description and patterns, each
// followed by a zero unit, and one more zero unit at the end. A filter splits
// at its first '|'; one without serves as both.
[[nodiscard]] std::u16string
MOXBuildFileDialogFilterList(const std::vector<ZEL::tZELString>& filters);

// The dialog's flags (the values of the system's OFN_ constants): hide the
// read-only box, keep the current folder, the hook, an existing folder,
// explorer style, resizable; a save dialog asks before overwriting, an open
// dialog wants an existing file.
inline constexpr zel_uint32 MOXFileDialogFlagsAlways = 0x0088082C;
inline constexpr zel_uint32 MOXFileDialogFlagOverwritePrompt = 0x00000002;
inline constexpr zel_uint32 MOXFileDialogFlagFileMustExist = 0x00001000;
[[nodiscard]] zel_uint32 MOXFileDialogFlags(bool save);

// The room for the chosen name, in characters, without the terminator.
inline constexpr zel_uint MOXFileDialogNameLength = 260;

// Where the dialog was last, for the screen size it was seen on.
struct tMOXFileDialogPlacement
{
    static constexpr zel_int32 Unset = -30000;
    zel_int32 Left = Unset;
    zel_int32 Top = Unset;
    zel_int32 ScreenWidth = 0;
    zel_int32 ScreenHeight = 0;
};

struct tMOXDialogPoint
{
    zel_int32 X;
    zel_int32 Y;
};

// When a dialog opens: the remembered corner, or, when there is none or the
// screen's size changed, the dialog centred across and a third down
// (divisions truncating toward zero). Remembers the screen's size.
[[nodiscard]] tMOXDialogPoint MOXPlaceFileDialog(tMOXFileDialogPlacement& placement,
                                                 zel_int32 screenWidth, zel_int32 screenHeight,
                                                 zel_int32 dialogWidth, zel_int32 dialogHeight);

// The record of the run, which the platform's hook keeps up to date.
tMOXFileDialogPlacement& MOXGetFileDialogPlacement();

// Shows the dialog; true when the user chose a file, whose local name and
// the filter index in use are then set. The platform's part.
[[nodiscard]] bool MOXShowFileDialog(const tMOXFileDialogParams& params, zel_int& filterIndex,
                                     ZEL::tZELString& chosen);

// Storages.selectFile: shows the dialog for the object's members; when a
// file was chosen, writes "filterIndex" and "name" (its normalised storage
// name) into the object and answers true; otherwise leaves the object alone
// and answers false.
[[nodiscard]] bool MOXSelectFile(const ZEL::tZELVariant& object);

} // namespace MOX
