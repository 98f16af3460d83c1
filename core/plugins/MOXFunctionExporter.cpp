#include "core/plugins/MOXFunctionExporter.h"

#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "core/plugins/MOXFunctionStubs.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELHashTable.h"

#include <zlib.h>

#include <cstring>
#include <memory>

using namespace ZEL;

namespace MOX {

// Made by the build (tools/functable).
extern const unsigned char MOXPackedFunctionList[];
extern const size_t MOXPackedFunctionListSize;
extern const size_t MOXFunctionListLength;

namespace {

using tNameTable = tZELHashTable<tZELString, void*, tZELHashFunc<tZELString>, 64>;

struct tExporterState
{
    tNameTable Names;
    bool Registered = false;
    zel_uint Unpacks = 0;
    tMOXFunctionListOverrides List{MOXPackedFunctionList, MOXPackedFunctionListSize,
                                   MOXFunctionListLength};
};

// Made on first use, so that the table exists before any static
// initialiser of another unit asks for the exporter; emptied at exit.
tExporterState& State()
{
    static tExporterState state;
    return state;
}

tMOXFunctionExporter gExporter;

void* Lookup(const tZELString& name)
{
    const tNameTable::tEntry* e = State().Names.LookupWithHash(name, ZELHashString(name));
    return e ? e->GetValue() : nullptr;
}

// Looks every name up, also after a miss.
template <typename tText, typename tMake>
bool QueryAll(const tText* const* names, void** functions, zel_uint count, tMake make)
{
    bool all = true;
    for (zel_uint i = 0; i < count; i++) {
        functions[i] = Lookup(make(names[i]));
        if (!functions[i]) all = false;
    }
    return all;
}

} // namespace

bool tMOXFunctionExporter::QueryFunctions(const zel_char** names, void** functions, zel_uint count)
{
    return QueryAll(names, functions, count, [](const zel_char* n) { return tZELString(n); });
}

bool tMOXFunctionExporter::QueryFunctionsByNarrowName(const zel_nchar** names, void** functions,
                                                      zel_uint count)
{
    // A text that the code page cannot convert names no entry: it is not
    // found, rather than an error thrown into the module's frame.
    return QueryAll(names, functions, count, [](const zel_nchar* n) {
        try {
            return tZELString(n);
        } catch (const eZELError&) {
            return tZELString();
        }
    });
}

tMOXFunctionListOverrides MOXExchangeOverrides(tMOXFunctionListOverrides overrides)
{
    tExporterState& s = State();
    tMOXFunctionListOverrides old = s.List;
    s.List = overrides;
    s.Names.Clear();
    s.Registered = false;
    return old;
}

void MOXGetOverrides(tMOXFunctionListOverrides& record)
{
    record = State().List;
}

void MOXExporterAddName(const tZELString& name, zel_uint32 hash, void* function)
{
    State().Names.InsertWithHash(name, hash, function);
}

void MOXRegisterExportedFunctions()
{
    tExporterState& s = State();
    if (s.Registered) return;
    s.Registered = true;

    const size_t length = s.List.UnpackedLength;
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[length ? length : 1]);
    uLongf got = static_cast<uLongf>(length);
    s.Unpacks++;
    const int rc =
            uncompress(buffer.get(), &got, s.List.Packed, static_cast<uLong>(s.List.PackedSize));
    if (rc != Z_OK || got != length)
        MOXThrowExceptionMessage(MOXInternalError, kMOXFunctionStubsUnit,
                                 kMOXDamagedFunctionListLine);

    // Each text must end inside the buffer: a list that does not hold 634 of
    // them counts as damaged too, before anything reads past its end.
    const char* p = reinterpret_cast<const char*>(buffer.get());
    const char* const end = p + length;
    void* const* stubs = MOXGetExportedStubs();
    for (zel_uint i = 0; i < kMOXExportedFunctionCount; i++) {
        const char* nul = static_cast<const char*>(std::memchr(p, 0, static_cast<size_t>(end - p)));
        if (!nul) {
            s.Names.Clear();
            MOXThrowExceptionMessage(MOXInternalError, kMOXFunctionStubsUnit,
                                     kMOXDamagedFunctionListLine);
        }
        const tZELString name(p);
        MOXExporterAddName(name, ZELHashString(name), stubs[i]);
        p = nul + 1;
    }
}

zel_uint MOXGetExportedNameCount()
{
    return State().Names.GetCount();
}

zel_uint MOXGetFunctionListUnpackCount()
{
    return State().Unpacks;
}

iMOXFunctionExporter* MOXGetFunctionExporter()
{
    MOXRegisterExportedFunctions();
    return &gExporter;
}

} // namespace MOX
