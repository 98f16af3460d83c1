// The makers of the class objects that the script manager registers, in its
// order of registration (MOXScriptManager.cpp holds the table). Each makes a new
// class object with one reference for the caller. The makers named in the
// subsystems' own descriptions keep those names; the others are named after
// their classes.
//
// Classes whose subsystems are not built yet come from MOXPlaceholderClasses:
// a class object of the right name and class ID without members. A subsystem
// that brings its class moves the maker's definition into its own source and
// deletes the placeholder.

#pragma once

#include "script/runtime/ZELNativeClass.h"

namespace MOX {

ZEL::tZELNativeClass* MOXCreateNativeClass_Debug();
ZEL::tZELNativeClass* MOXCreateNativeClass_Layer();
ZEL::tZELNativeClass* MOXCreateNativeClass_CDDASoundBuffer();
ZEL::tZELNativeClass* MOXCreateNativeClass_MIDISoundBuffer();
ZEL::tZELNativeClass* MOXCreateNativeClass_Timer();
ZEL::tZELNativeClass* MOXCreateNativeClass_AsyncTrigger();
ZEL::tZELNativeClass* MOXCreateNativeClassSystem();
// MOXCreateStoragesClass: the storage subsystem's (StoragesIntf.h).
ZEL::tZELNativeClass* MOXCreateNativeClass_Plugins();
ZEL::tZELNativeClass* MOXCreateNativeClass_MenuItem();
ZEL::tZELNativeClass* MOXCreateNativeClass_VideoOverlay();
ZEL::tZELNativeClass* MOXCreateNativeClass_Pad();
ZEL::tZELNativeClass* MOXCreateNativeClass_Clipboard();
ZEL::tZELNativeClass* MOXCreateNativeClass_Scripts();
ZEL::tZELNativeClass* MOXCreateNativeClass_NOVParser();
ZEL::tZELNativeClass* MOXCreateNativeClass_WaveSoundBuffer();
ZEL::tZELNativeClass* MOXCreateNativeClass_PhaseVocoder();
ZEL::tZELNativeClass* MOXCreateNativeClass_Window();
ZEL::tZELNativeClass* MOXCreateNativeClass_PassThroughDrawDevice();

// A class object named so, with the class ID of that name and no members:
// what a class not built yet is until its subsystem arrives. Creating an
// instance gives a plain object of that class.
ZEL::tZELNativeClass* MOXCreatePlaceholderClass(const zel_char* name);

} // namespace MOX
