/*
 * Keeps a table from object addresses to records of their origin, type and flags, or writes the
 * same changes as binary records to a stream. Objects report through one tracker, which changes
 * the map when there is one and otherwise writes to the log. The replay reads such records back
 * and applies them to the map, from which the report of unfreed objects is made. Two pointers, Map
 * and Log, are the shared state, and the hooks must be brought up to date after either changes. To
 * hand over to another process, attach the log, write all records, then release the map.
 */
#include "script/runtime/ZELObjectHashMap.h"

#include "script/runtime/ZELBinaryStream.h"
#include "script/runtime/ZELConsoleOutput.h"
#include "script/runtime/ZELEngineServices.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELGlobalStringMap.h"
#include "script/runtime/ZELHashTable.h"
#include "script/runtime/ZELNumberText.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace ZEL {

namespace {

using tRecordTable = tZELHashTable<void*, tZELObjectHashMapRecord, tZELHashFunc<void*>, 1024>;

class tZELObjectHashMap
{
public:
    // Starts at one for the caller of ZELObjectMapAddRef that creates the map.
    zel_int RefCount = 1;
    tRecordTable Table;
};

tZELObjectHashMap* Map = nullptr;
// Borrowed from the caller and not deleted here.
tZELBinaryStream* Log = nullptr;

// Built on first use, so an object tracked during static initialization finds it ready.
const tZELString& UnknownType()
{
    static const tZELString unknown(u"unknown type");
    return unknown;
}

// The table's key type is a non-const pointer. The address serves as a key only and is not
// dereferenced.
void* Key(const void* object)
{
    return const_cast<void*>(object);
}

// ----- writing the log

class tLogWriter
{
public:
    void Byte(zel_uint8 b) { Bytes.push_back(b); }
    // Low byte first, whatever the machine's own order: 0x0204001C goes out as 1C 00 04 02.
    void U32(zel_uint32 v)
    {
        for (int i = 0; i < 4; ++i)
            Bytes.push_back(static_cast<zel_uint8>(v >> (8 * i)));
    }
    void Address(const void* object)
    {
        const auto v = static_cast<std::uintptr_t>(reinterpret_cast<std::uintptr_t>(object));
        for (zel_uint32 i = 0; i < ZEL_OHMLOG_ADDRESS_SIZE; ++i)
            Bytes.push_back(static_cast<zel_uint8>(static_cast<zel_uint64>(v) >> (8 * i)));
    }
    // The length counts code units, not bytes: "ab" becomes 02 00 00 00 61 00 62 00.
    void String(const tZELString& s)
    {
        const zel_uint32 n = static_cast<zel_uint32>(s.GetLen());
        U32(n);
        const zel_char* text = s.c_str();
        for (zel_uint32 i = 0; i < n; ++i) {
            Bytes.push_back(static_cast<zel_uint8>(text[i]));
            Bytes.push_back(static_cast<zel_uint8>(text[i] >> 8));
        }
    }
    // One record goes out in one write. The log is diagnostics written from
    // destructors too: a failing write is not raised.
    void Send(tZELBinaryStream* stream)
    {
        if (stream) (void)stream->Write(Bytes.data(), static_cast<zel_uint>(Bytes.size()));
    }

private:
    std::vector<zel_uint8> Bytes;
};

// Records carry no length of their own, so the order of the fields here must match the order in
// which ReplayFrom reads them. A field added on one side only would shift everything after it.
void WriteAddRecord(tZELBinaryStream* stream, const void* object,
                    const tZELObjectHashMapRecord& record)
{
    tLogWriter w;
    w.Byte(ZEL_OHMLOG_ADD);
    w.Address(object);
    w.String(record.History);
    w.String(record.Where);
    w.String(record.Type);
    w.U32(record.Flags);
    w.Send(stream);
}

// ----- reading the log

class tLogReader
{
public:
    explicit tLogReader(tZELBinaryStream* stream) : Stream(stream) {}

    // The next tag, or END at the end of the stream.
    zel_uint8 Tag()
    {
        zel_uint8 b = 0;
        // A stream that ends between two records is a normal end. One that ends inside a record is
        // caught by Exact and raises the error.
        return Stream->Read(&b, 1) == 1 ? b : zel_uint8(ZEL_OHMLOG_END);
    }
    zel_uint32 U32()
    {
        zel_uint8 b[4];
        Exact(b, 4);
        return zel_uint32(b[0]) | zel_uint32(b[1]) << 8 | zel_uint32(b[2]) << 16 |
               zel_uint32(b[3]) << 24;
    }
    void* Address()
    {
        zel_uint8 b[ZEL_OHMLOG_ADDRESS_SIZE];
        Exact(b, ZEL_OHMLOG_ADDRESS_SIZE);
        std::uintptr_t v = 0;
        // Starts at the highest byte, which was written last: with four-byte addresses, 78 56 34
        // 12 gives 0x12345678.
        for (zel_uint32 i = ZEL_OHMLOG_ADDRESS_SIZE; i-- > 0;)
            v = static_cast<std::uintptr_t>(v << 8 | b[i]);
        return reinterpret_cast<void*>(v);
    }
    // The length is checked against the limit, and the text is read in
    // pieces, so a record that claims more than the stream holds fails at the
    // end of the data instead of allocating what it claims.
    tZELString String()
    {
        const zel_uint32 n = U32();
        if (n > ZEL_OHMLOG_MAX_STRING_LENGTH) Corrupted();
        std::u16string text;
        zel_uint8 piece[4096];
        for (zel_uint32 left = n; left > 0;) {
            // A piece holds 2048 code units, so a string of 5000 is read as 2048, 2048 and 904.
            const zel_uint32 units = std::min<zel_uint32>(left, sizeof piece / 2);
            Exact(piece, units * 2);
            for (zel_uint32 i = 0; i < units; ++i)
                text.push_back(static_cast<zel_char>(piece[2 * i] | piece[2 * i + 1] << 8));
            left -= units;
        }
        return tZELString::Adopt(ZELAllocVariantStringUnits(text.data(), text.size()));
    }

    [[noreturn]] static void Corrupted() { ZELThrowError(ZELObjectHashMapLogCorrupted); }

private:
    void Exact(zel_uint8* buffer, zel_uint32 size)
    {
        zel_uint32 got = 0;
        // A stream such as a pipe may deliver fewer bytes than asked for, so reading goes on until
        // the size is reached. Only a read of zero bytes counts as the end of the data.
        while (got < size) {
            const zel_uint n = Stream->Read(buffer + got, size - got);
            if (n == 0) Corrupted();
            got += n;
        }
    }

    tZELBinaryStream* Stream;
};

// ----- changing the map

void Insert(void* object, const tZELObjectHashMapRecord& record)
{
    // Insertion, lookup and deletion must all pass the hash from ZELHashPointer, or an entry would
    // not be found again.
    Map->Table.InsertWithHash(object, ZELHashPointer(object), record);
}

// The answer points into the table's entry, so callers change the record in place. Do not keep it
// past the removal of the object or the release of the map.
tZELObjectHashMapRecord* FindRecord(const void* object)
{
    if (!Map) return nullptr;
    tRecordTable::tEntry* e = Map->Table.LookupWithHash(Key(object), ZELHashPointer(object));
    return e ? &e->GetValue() : nullptr;
}

void ApplyFlags(tZELObjectHashMapRecord& record, zel_uint32 mask, zel_uint32 value)
{
    // Only bits in the mask change: flags 5 with mask 6 and value 2 keep bit 1, clear bit 4 and
    // set bit 2, which gives 3.
    record.Flags = (record.Flags & ~mask) | (mask & value);
}

// Needs an existing map, which both callers see to. Each record is applied as soon as it is read,
// so an error leaves the earlier ones in place. A version record is checked wherever it appears,
// but its absence is not an error.
void ReplayFrom(tZELBinaryStream* stream)
{
    tLogReader r(stream);
    for (;;) {
        switch (r.Tag()) {
        case ZEL_OHMLOG_END: return;
        case ZEL_OHMLOG_VERSION:
            if (r.U32() != ZEL_OHMLOG_FORMAT_VERSION)
                ZELThrowError(ZELObjectHashMapLogVersionMismatch);
            break;
        case ZEL_OHMLOG_ADD: {
            void* object = r.Address();
            // The whole record is read before it is inserted, so one that is cut short leaves no
            // partial entry.
            tZELObjectHashMapRecord record;
            record.History = r.String();
            record.Where = r.String();
            record.Type = r.String();
            record.Flags = r.U32();
            Insert(object, record);
            break;
        }
        case ZEL_OHMLOG_REMOVE: {
            void* object = r.Address();
            Map->Table.DeleteWithHash(object, ZELHashPointer(object));
            break;
        }
        case ZEL_OHMLOG_SET_TYPE: {
            void* object = r.Address();
            // The name is read before the lookup, even for an object that is not tracked, because
            // the next tag follows it in the stream. The flags below are read first for the same
            // reason.
            const tZELString type = r.String();
            if (tZELObjectHashMapRecord* record = FindRecord(object))
                record->Type = ZELMapGlobalStringMap(type);
            break;
        }
        case ZEL_OHMLOG_SET_FLAGS: {
            void* object = r.Address();
            const zel_uint32 mask = r.U32();
            const zel_uint32 value = r.U32();
            if (tZELObjectHashMapRecord* record = FindRecord(object))
                ApplyFlags(*record, mask, value);
            break;
        }
        default: tLogReader::Corrupted();
        }
    }
}

// ----- the hooks the objects call

tZELString OutOfScriptHistory()
{
    return ZELMapGlobalStringMap(tZELString(ZELCallHistoryIsFromOutOfZEL2Script.GetText()));
}

class tObjectMapTracker : public iZELObjectTracker
{
public:
    void Add(void* object) override
    {
        // Leaves before the stack traces are taken when nobody would receive them.
        if (!Map && !Log) return;
        tZELObjectHashMapRecord record;
        record.History = ZELStackTracerGetTrace(4, ZELObjectCreationHistoryDelimiter.GetText());
        record.Where = ZELStackTracerGetTrace(1);
        // An empty trace is replaced by the out-of-script text, separately for each field, so that
        // a record names some origin.
        if (record.History.IsEmpty() || record.Where.IsEmpty()) {
            const tZELString outside = OutOfScriptHistory();
            if (record.History.IsEmpty()) record.History = outside;
            if (record.Where.IsEmpty()) record.Where = outside;
        }
        record.Type = UnknownType();
        record.Flags = ZEL_OHMF_CREATED;
        if (Map)
            Insert(object, record);
        else
            WriteAddRecord(Log, object, record);
    }

    void Remove(void* object) override
    {
        if (Map) {
            Map->Table.DeleteWithHash(object, ZELHashPointer(object));
        } else if (Log) {
            tLogWriter w;
            w.Byte(ZEL_OHMLOG_REMOVE);
            w.Address(object);
            w.Send(Log);
        }
    }

    // In map mode an untracked object is ignored. In log mode the record is written without a
    // check, and the replay drops it if the address is unknown there. SetFlags works the same way.
    void SetTypeName(void* object, const tZELString& name) override
    {
        if (Map) {
            if (tZELObjectHashMapRecord* record = FindRecord(object))
                record->Type = ZELMapGlobalStringMap(name);
        } else if (Log) {
            tLogWriter w;
            w.Byte(ZEL_OHMLOG_SET_TYPE);
            w.Address(object);
            w.String(name);
            w.Send(Log);
        }
    }

    void SetFlags(void* object, zel_uint32 mask, zel_uint32 value) override
    {
        if (Map) {
            if (tZELObjectHashMapRecord* record = FindRecord(object))
                ApplyFlags(*record, mask, value);
        } else if (Log) {
            tLogWriter w;
            w.Byte(ZEL_OHMLOG_SET_FLAGS);
            w.Address(object);
            w.U32(mask);
            w.U32(value);
            w.Send(Log);
        }
    }
};

tObjectMapTracker Tracker;

tZELString TypeNameOfObject(const void* object)
{
    return ZELObjectMapGetType(object);
}

// The hooks follow the mode: installed while a map or a log is there.
void UpdateHooks()
{
    // The condition groups as (Map || Log). Call this after every change to either pointer. Type
    // names can be looked up only in a map, so a log alone does not install the second hook.
    ZELObjectTracker = Map || Log ? &Tracker : nullptr;
    ZELObjectTypeNameHook = Map ? &TypeNameOfObject : nullptr;
}

tZELString AddressText(const void* object)
{
    return u"0x" + ZELPointerToHexString(object);
}

tZELString CountText(size_t n)
{
    std::string digits = std::to_string(n);
    // Pads to six columns so that the counts line up: 42 gets four spaces, and 1234567 stays as it
    // is. The test also keeps the unsigned subtraction from wrapping.
    if (digits.size() < 6) digits.insert(0, 6 - digits.size(), ' ');
    return tZELString(digits.c_str());
}

} // namespace

void ZELObjectMapAddRef()
{
    if (Map) {
        ++Map->RefCount;
        return;
    }
    Map = new tZELObjectHashMap;
    UpdateHooks();
}

// The map is unhooked before it is deleted, so a call that arrives during the deletion finds no
// map. With a log attached the tracker stays installed, and from here on changes go to the log.
void ZELObjectMapRelease()
{
    if (!Map || --Map->RefCount > 0) return;
    tZELObjectHashMap* map = Map;
    Map = nullptr;
    UpdateHooks();
    delete map;
}

bool ZELObjectMapExists()
{
    return Map != nullptr;
}

tZELObjectHashMapRecord* ZELObjectMapFind(const void* object)
{
    return FindRecord(object);
}

tZELString ZELObjectMapGetType(const void* object)
{
    const tZELObjectHashMapRecord* record = FindRecord(object);
    return record ? record->Type : tZELString();
}

bool ZELObjectMapHasRecords()
{
    return Map && Map->Table.GetCount() > 0;
}

zel_uint ZELObjectMapGetCount()
{
    return Map ? Map->Table.GetCount() : 0;
}

// Collects pointers to the records once, prints them in table order, then sorts that same list
// twice for the two summaries. The pointers lead into the table, so no entry may be removed while
// the report runs. With an empty map the count line is still written, with 0.
void ZELObjectMapReportUnfreed(iZELConsoleOutput* out)
{
    if (!Map || !out) return;
    struct tItem
    {
        const void* Object;
        const tZELObjectHashMapRecord* Record;
    };
    std::vector<tItem> items;
    for (const tRecordTable::tEntry* e = Map->Table.GetNewest(); e; e = e->GetOlder())
        items.push_back({e->GetKey(), &e->GetValue()});

    auto line = [out](const tZELString& text) { out->WriteLine(text.c_str()); };
    line(ZELFillPlaceholders(ZELNObjectsWasNotFreed, tZELString(zel_int(items.size()))));
    for (const tItem& item : items) {
        const tZELString args[] = {AddressText(item.Object), item.Record->Type,
                                   item.Record->History};
        line(ZELFillPlaceholders(ZELObjectWasNotFreed, args, 3));
    }
    line(u"---");

    // Runs of neighbours that compare equal by the given key.
    auto groups = [&items](auto&& less, auto&& each) {
        std::stable_sort(items.begin(), items.end(), [&less](const tItem& a, const tItem& b) {
            return less(*a.Record, *b.Record);
        });
        // In sorted order a later item is never less than an earlier one, so "not less" means
        // equal here. For the types A A B, the first run ends at j = 2 and reports A with 2, then
        // B with 1.
        for (size_t i = 0; i < items.size();) {
            size_t j = i + 1;
            while (j < items.size() && !less(*items[i].Record, *items[j].Record))
                ++j;
            each(*items[i].Record, j - i);
            i = j;
        }
    };
    line(ZELGroupByObjectTypeAndHistory.GetText());
    groups(
            [](const tZELObjectHashMapRecord& a, const tZELObjectHashMapRecord& b) {
                // History is compared first, so groups from the same place stand together and the
                // type only separates records within one history.
                if (!(a.History == b.History)) return a.History < b.History;
                return a.Type < b.Type;
            },
            [&](const tZELObjectHashMapRecord& r, size_t n) {
                const tZELString args[] = {CountText(n), r.Type, r.History};
                line(ZELFillPlaceholders(ZELObjectCountingMessageGroupByObjectTypeAndHistory, args,
                                         3));
            });
    line(u"---");
    line(ZELGroupByObjectType.GetText());
    // Sorts again by type alone. A run may now mix histories, so only the type of its first record
    // is printed.
    groups([](const tZELObjectHashMapRecord& a,
              const tZELObjectHashMapRecord& b) { return a.Type < b.Type; },
           [&](const tZELObjectHashMapRecord& r, size_t n) {
               const tZELString args[] = {CountText(n), r.Type};
               line(ZELFillPlaceholders(ZELObjectCountingMessageZELGroupByObjectType, args, 2));
           });
}

void ZELObjectMapWarnIfDeleting(iZELConsoleOutput* out, const void* object)
{
    if (!out) return;
    const tZELObjectHashMapRecord* record = FindRecord(object);
    if (!record || !(record->Flags & ZEL_OHMF_DELETING)) return;
    // The last two arguments are different places: Where is the place the object was created, and
    // the fresh trace is the code running now.
    const tZELString args[] = {AddressText(object), record->Type, record->Where,
                               ZELStackTracerGetTrace(1)};
    const tZELString text = tZELString(ZELWarning.GetText()) +
                            ZELFillPlaceholders(ZELWarnRunningCodeOnDeletingObject, args, 4);
    out->WriteLine(text.c_str());
}

// The version record is sent at once, ahead of records that follow on this stream, as the bytes 01
// 1C 00 04 02. While a map exists, attaching does not redirect the tracker: changes still go to
// the map. A null stream acts like detaching, since Send then writes nothing.
void ZELObjectMapAttachLog(tZELBinaryStream* log)
{
    Log = log;
    UpdateHooks();
    tLogWriter w;
    w.Byte(ZEL_OHMLOG_VERSION);
    w.U32(ZEL_OHMLOG_FORMAT_VERSION);
    w.Send(Log);
}

void ZELObjectMapDetachLog()
{
    Log = nullptr;
    UpdateHooks();
}

// Leaves the map as it is. A change made between this call and the release of the map reaches only
// the map and is missing from the log, so release it directly afterwards.
void ZELObjectMapWriteAllToLog()
{
    if (!Map || !Log) return;
    for (const tRecordTable::tEntry* e = Map->Table.GetNewest(); e; e = e->GetOlder())
        WriteAddRecord(Log, e->GetKey(), e->GetValue());
}

void ZELObjectMapReplayLog()
{
    if (!Map || !Log) return;
    ReplayFrom(Log);
}

bool ZELObjectMapProcessLog(tZELBinaryStream* log, iZELConsoleOutput* out)
{
    // Holds a reference so that the replay has a map. If one existed already, the records join it
    // and its own entries appear in the report too.
    ZELObjectMapAddRef();
    bool intact = true;
    tZELString error;
    try {
        ReplayFrom(log);
    } catch (const eZELError& e) {
        intact = false;
        // The message is copied out because the exception ends with this handler, while the text
        // is written only after the report.
        error = e.GetMessage();
    } catch (...) {
        // Other exceptions go on to the caller, but the reference taken above has to be given back
        // first.
        ZELObjectMapRelease();
        throw;
    }
    if (ZELObjectMapHasRecords()) ZELObjectMapReportUnfreed(out);
    if (!intact && out) out->WriteLine(error.c_str());
    // Must follow the report: if the map was made for this call, this deletes it along with its
    // records.
    ZELObjectMapRelease();
    return intact;
}

} // namespace ZEL
