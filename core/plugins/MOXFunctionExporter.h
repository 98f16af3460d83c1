// The function exporter: the one door through which plug-in modules reach the
// engine. A module asks it for the addresses of engine functions by their
// signature texts ("void tZELVariant::Clear()", "zelstr ::MOXGetAppPath()"),
// matched letter for letter, blanks included, and then calls the stubs behind
// those addresses (MOXFunctionStubs.h).
//
// The names live in a 64-bucket hash table that the first call of
// MOXGetFunctionExporter fills from the packed list made at build time (the
// texts of core/base/MOXFunctionTable.inc and pixel/MOXPixelSlots.inc, zlib
// packed). The filling runs at most once, also when it fails: a damaged list
// raises MOXInternalError once, and from then on every query answers false.

#pragma once

#include "core/plugins/MOXPluginCall.h"
#include "script/runtime/ZELString.h"

#include <cstddef>

namespace MOX {

// The exporter as modules see it: two slots, no reference counting and no
// destructor; the object is never released.
class iMOXFunctionExporter
{
public:
    // names: count texts; functions: count slots, slot i for name i, each
    // set to the stub's address or null. True only when every name was
    // found; a count of 0 answers true and touches nothing.
    virtual bool MOX_PLUGIN_METHOD QueryFunctions(const zel_char** names, void** functions,
                                                  zel_uint count) = 0;
    // The same with narrow texts in the system code page.
    virtual bool MOX_PLUGIN_METHOD QueryFunctionsByNarrowName(const zel_nchar** names,
                                                              void** functions, zel_uint count) = 0;

protected:
    ~iMOXFunctionExporter() = default;
};

// The one implementation; it keeps no state of its own and reads the name
// table.
class tMOXFunctionExporter final : public iMOXFunctionExporter
{
public:
    bool MOX_PLUGIN_METHOD QueryFunctions(const zel_char** names, void** functions,
                                          zel_uint count) override;
    bool MOX_PLUGIN_METHOD QueryFunctionsByNarrowName(const zel_nchar** names, void** functions,
                                                      zel_uint count) override;
};

// The entry count of the table: 375 engine functions and 259 pixel routines.
inline constexpr zel_uint kMOXExportedFunctionCount = 634;

// The source name and line that MOXInternalError names for a damaged list.
inline constexpr const zel_char* kMOXFunctionStubsUnit = u"core/plugins/MOXFunctionStubs.cpp";
inline constexpr zel_int kMOXDamagedFunctionListLine = 3576;

// The packed list in force: the zlib stream of the 634 NUL-terminated texts
// and their exact unpacked length. The program uses the one made at build
// time; tests put in their own. Installing a record starts the table over:
// it is emptied and the next MOXGetFunctionExporter fills it from the new
// list.
struct tMOXFunctionListOverrides
{
    const zel_uint8* Packed = nullptr;
    size_t PackedSize = 0;
    size_t UnpackedLength = 0;
};
tMOXFunctionListOverrides MOXExchangeOverrides(tMOXFunctionListOverrides overrides);
void MOXGetOverrides(tMOXFunctionListOverrides& record);

// Fills the name table on the first call (see above).
void MOXRegisterExportedFunctions();
// Adds one name with its hash; a name already present takes the new address.
void MOXExporterAddName(const ZEL::tZELString& name, zel_uint32 hash, void* function);
// The names in the table, and how often a list has been unpacked.
zel_uint MOXGetExportedNameCount();
zel_uint MOXGetFunctionListUnpackCount();

// The only engine function that the program exports (ordinal 2, under this
// plain name): fills the table on its first call and always answers the
// static exporter.
extern "C" iMOXFunctionExporter* MOXGetFunctionExporter();

} // namespace MOX
