// The program's log. Every part of the program writes lines to it; each line
// is stamped with the local time of day ("%H:%M:%S", formatted once per
// second). It lives in memory as a queue of recent items: up to 2147; the
// addition that makes 2148 drops the oldest 100. Lines marked important are
// also appended, as stamp " ! " text CR LF, to a text that is never trimmed
// (the about text and the environment report show it). One on-log function
// (the console window while it is shown) receives every new line.
//
// On request ("-forcelog") or from the first error on ("-logerror", on by
// default) the log is also copied to "plvn.console.log" in the log folder (the
// data path at start-up). The file is UTF-16LE: the byte-order mark FF FE when
// the file is empty as it is opened, then texts, each written as its code
// units followed by CR LF and flushed at once so that the file survives a
// crash:
//   - at every opening, a header: CR LF three times, two rules of 78 '='
//     (each followed by CR LF), then "Logging to <path> started on <date>";
//   - when copying starts, the important text, a rule of 78 '-' between two
//     CR LF, and the last 100 lines;
//   - then every new line: stamp, blank, text.
// A folder without a local name, a file that cannot be opened or a short write
// only stop the copy; a failed opening is not tried again until the location
// is set again.
//
// Plug-ins may log from threads of their own, so every operation takes the
// log's lock. The on-log function runs on the caller's thread, after the lock
// is left. The log's lock comes after the storage locks in the program's lock
// order (ZELLockRank.h): any thread may log while it opens or reads storages,
// so nothing done under the log's lock reaches the storage system (the file is
// opened by its local path, and the location is worked out before the lock is
// taken).

#pragma once

#include "core/base/MOXFile.h"
#include "script/runtime/ZELCriticalSection.h"
#include "script/runtime/ZELString.h"

#include <ctime>
#include <deque>
#include <functional>

namespace MOX {

inline constexpr zel_uint MOXMaxLogCount = 2048;
inline constexpr zel_uint MOXLogStartLineCount = 100;
inline constexpr const zel_char* MOXLogFileName = u"plvn.console.log";

// The calendar time and its texts, as the log uses them.
class iMOXLogClock
{
public:
    virtual std::time_t GetCurrentTime() = 0;
    // "%H:%M:%S" of the local time; empty when it cannot be made.
    virtual ZEL::tZELString FormatTimeStamp(std::time_t t) = 0;
    // The locale's long date and time, for the file's header.
    virtual ZEL::tZELString FormatLongDateTime(std::time_t t) = 0;

protected:
    ~iMOXLogClock() = default;
};

// The system's clock and local time.
iMOXLogClock& MOXGetSystemLogClock();

struct tMOXLogItem
{
    ZEL::tZELString Text;
    ZEL::tZELString TimeStamp;
};

class tMOXLog
{
public:
    using tOnLog = std::function<void(const ZEL::tZELString& line)>;
    // Reads an option by name (with its '-'); false when it is absent.
    using tOptionReader = std::function<bool(const zel_char* name, ZEL::tZELString& value)>;

    explicit tMOXLog(iMOXLogClock& clock);
    tMOXLog(const tMOXLog&) = delete;
    tMOXLog& operator=(const tMOXLog&) = delete;

    // A line; an important one also goes to the important text.
    void Add(const ZEL::tZELString& text, bool important);
    ZEL::tZELString GetImportantLog();
    // The last n lines, oldest first, each as stamp, blank, text, CR LF.
    ZEL::tZELString GetLastLog(zel_uint n);
    zel_uint GetItemCount();
    // The host's listener (the console's), told of each line.
    void SetOnLog(tOnLog onLog);
    // A test's sink, told of each line before the listener; answers the one
    // it replaces.
    tOnLog ExchangeSink(tOnLog sink);
    tOnLog GetSink();

    // Starts copying to the file (clear: empty it first); nothing once copying runs.
    void StartLogToFile(bool clear);
    // The error hook: starts the file when logging to it on error is on, then
    // asks for the console (SetErrorDisplay).
    void OnError();
    // Sets the log folder from a storage name, then applies "-forcelog" and
    // "-logerror".
    void SetLogLocation(const ZEL::tZELString& storageName);

    // The settings the Debug class reads and writes.
    bool GetLoggingToFile();
    void SetLoggingToFile(bool on);
    bool GetLogToFileOnError();
    void SetLogToFileOnError(bool on);
    bool GetClearLogFileOnError();
    void SetClearLogFileOnError(bool on);
    ZEL::tZELString GetLogLocation();

    // Where the options come from, how the data folder is made before the
    // file opens, and what an error asks for on screen.
    void SetOptionReader(tOptionReader reader);
    void SetFolderPreparer(std::function<void()> preparer);
    void SetErrorDisplay(std::function<void()> display);

    // The end of the log (the at-exit step): the queue and the important text
    // go and the file closes; every later call is ignored.
    void Shutdown();

private:
    template <class T>
    T ReadLocked(const T& field);
    template <class T>
    void WriteLocked(T& field, T value);
    void UpdateTimeStamp();
    void OpenFile(bool truncate);
    void CloseFile();
    void WriteToFile(const ZEL::tZELString& text);
    void StartLogToFileLocked(bool clear);

    ZEL::tZELCriticalSection Mutex{ZEL::tZELLockRank::Log};
    iMOXLogClock& Clock;
    bool Gone = false;
    std::deque<tMOXLogItem> Items;
    ZEL::tZELString ImportantLog;
    bool StampValid = false;
    std::time_t StampTime = 0;
    ZEL::tZELString TimeStamp;
    tOnLog OnLog;
    tOnLog Sink;

    ZEL::tZELString LogLocation;
    ZEL::tZELString LogFolder; // local, ending with '\'; empty without a location
    bool LoggingToFile = false;
    bool LogToFileOnError = true;
    bool ClearLogFileOnError = false;
    tMOXFile File;
    bool OpenFailed = false;

    tOptionReader OptionReader;
    std::function<void()> FolderPreparer;
    std::function<void()> ErrorDisplay;
};

// The program's log. Its end is an at-exit handler of priority 10000.
tMOXLog& MOXGetLog();

void MOXAddLog(const ZEL::tZELString& text);
void MOXAddImportantLog(const ZEL::tZELString& text);
ZEL::tZELString MOXGetImportantLog();
ZEL::tZELString MOXGetLastLog(zel_uint n);
// The host's listener of the program's log (the console form's).
void MOXSetOnLog(tMOXLog::tOnLog onLog);
// What tests may put beside the log's outside world: a sink that sees each
// line of the program's log as well as the host's listener (MOXSetOnLog). An
// empty field adds nothing. Installed and restored whole through
// tMOXOverrideScope.
struct tMOXLogOverrides
{
    tMOXLog::tOnLog Sink;
};
// Installs a record and answers the one it replaces.
tMOXLogOverrides MOXExchangeOverrides(tMOXLogOverrides overrides);
// Sets record to the one in force.
void MOXGetOverrides(tMOXLogOverrides& record);
void MOXStartLogToFile(bool clear);
// Called by every error report.
void MOXOnError();
void MOXSetLogLocation(const ZEL::tZELString& storageName);

} // namespace MOX
