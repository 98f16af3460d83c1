// The object hash map: a debugging registry of the script objects that are
// alive. While the engine's debug switch is on, every tracked object has a
// record of where and by which call chain it was made (from the stack
// tracer), what kind of object it is and whether it is being deleted. It
// serves the report of objects never freed, the warning about code running on
// an object being deleted, and the type names in the text form of objects.
// Objects report themselves through the hooks of ZELObjectTracking.h, which
// this map installs while it is on.
//
// The module is in one of three modes, decided at every call:
//   off   no map, no log: nothing is tracked (the hooks are not installed)
//   map   a map exists: changes go to the map only
//   log   no map but a log stream attached: every change is written to the
//         log as a record instead
// At exit the host hands the records to a second process: it attaches a pipe
// as the log, writes every record, and releases the map, so that objects
// freed later arrive as remove records. The second process replays the
// records into its own map and reports what is left.
//
// The log. Values are little-endian; a string is a 32-bit length in UTF-16
// code units followed by the code units. Every record starts with a tag byte:
//   0 end       (never written: the end of the stream ends the log)
//   1 version   u32 ZEL_OHMLOG_FORMAT_VERSION
//   2 add       address, string History, string Where, string Type, u32 Flags
//   3 remove    address
//   4 set type  address, string type name
//   5 set flags address, u32 mask, u32 value
// An address is an unsigned integer as wide as a pointer of the program (4
// bytes in the 32-bit program): writer and reader are the same executable,
// and a 64-bit address cut to 32 bits would no longer name one object. The
// reader never dereferences addresses. The log comes from outside the
// reading process, so the reader checks every record: a record cut short, a
// string longer than ZEL_OHMLOG_MAX_STRING_LENGTH or an unknown tag raises
// "Currupted Object Hash Map log", another version "Object Hash Map log
// version mismatch".

#pragma once

#include "script/runtime/ZELObjectTracking.h"
#include "script/runtime/ZELString.h"

namespace ZEL {

class iZELConsoleOutput;
class tZELBinaryStream;

// The record of a tracked object.
struct tZELObjectHashMapRecord
{
    // Up to 4 entries of the call trace at creation, innermost first, joined
    // by the message ZELObjectCreationHistoryDelimiter.
    tZELString History;
    // The innermost entry alone.
    tZELString Where;
    // "unknown type" until a creator names it.
    tZELString Type;
    zel_uint32 Flags = 0; // ZEL_OHMF_CREATED, ZEL_OHMF_DELETING
};

// Log record tags.
enum tZELObjectHashMapLogTag : zel_uint8
{
    ZEL_OHMLOG_END = 0,
    ZEL_OHMLOG_VERSION = 1,
    ZEL_OHMLOG_ADD = 2,
    ZEL_OHMLOG_REMOVE = 3,
    ZEL_OHMLOG_SET_TYPE = 4,
    ZEL_OHMLOG_SET_FLAGS = 5
};

inline constexpr zel_uint32 ZEL_OHMLOG_FORMAT_VERSION = 0x0204001C;
inline constexpr zel_uint32 ZEL_OHMLOG_ADDRESS_SIZE = sizeof(void*);
// The longest string a log record may hold, in code units.
inline constexpr zel_uint32 ZEL_OHMLOG_MAX_STRING_LENGTH = 1u << 20;

// The texts of the replay errors (not replaceable messages).
inline constexpr const zel_char* ZELObjectHashMapLogVersionMismatch =
        u"Object Hash Map log version mismatch";
inline constexpr const zel_char* ZELObjectHashMapLogCorrupted = u"Currupted Object Hash Map log";

// Creates the map with one reference, or adds one.
void ZELObjectMapAddRef();
// Drops a reference; the last one empties and deletes the map.
void ZELObjectMapRelease();

// Whether the map exists.
[[nodiscard]] bool ZELObjectMapExists();
// The record of a tracked object, or null (no map, or not tracked).
[[nodiscard]] tZELObjectHashMapRecord* ZELObjectMapFind(const void* object);
// The type name of a tracked object; empty when there is no map or the
// object is not tracked.
[[nodiscard]] tZELString ZELObjectMapGetType(const void* object);
// True when the map exists and holds at least one record.
[[nodiscard]] bool ZELObjectMapHasRecords();
// The records in the map (0 without one).
[[nodiscard]] zel_uint ZELObjectMapGetCount();

// Writes the report of the objects still tracked, one WriteLine a line:
// their count, each object newest first, then counts grouped by type and
// history and by type alone. Nothing without a map.
void ZELObjectMapReportUnfreed(iZELConsoleOutput* out);
// Writes the warning about code running on the object when it is tracked
// and marked as being deleted; nothing otherwise.
void ZELObjectMapWarnIfDeleting(iZELConsoleOutput* out, const void* object);

// Makes the stream (owned by the caller) the log and writes a version record
// to it. Once attached it stays until ZELObjectMapDetachLog.
void ZELObjectMapAttachLog(tZELBinaryStream* log);
// Forgets the log; its owner calls this before it destroys the stream.
void ZELObjectMapDetachLog();
// With a map and a log: an add record for every tracked object, newest first.
void ZELObjectMapWriteAllToLog();
// With a map and a log: reads records from the log and applies them to the
// map until the end of the stream or a tag 0. Raises eZELError on a bad
// record; the records applied before it stay.
void ZELObjectMapReplayLog();
// The receiving process's work: replays the records of the stream into the
// map (made for the call when there is none; the stream is read, not
// attached), and when records are left writes the report to out. A damaged
// log is reported on out, after the report of what could be read, and
// answers false. The stream is whatever the caller hands over: this reads
// nothing else (no standard input).
[[nodiscard]] bool ZELObjectMapProcessLog(tZELBinaryStream* log, iZELConsoleOutput* out);

} // namespace ZEL
