/*
 * Keeps the program's log lines in memory with their time stamps, holds the important ones in a
 * second text, and copies lines to a UTF-16LE file once file logging is on. Add is the way in for
 * each line: it stores the line, writes it to the file and then hands it to the sink and the OnLog
 * callback. Mutex guards the shared state and must be one that its owner can take again, since
 * starting the file calls GetLastLog with it held. The free functions at the end work on one log
 * that is made on first use and emptied at exit.
 */
#include "core/base/MOXLog.h"

#include "core/base/MOXAtExit.h"
#include "core/base/MOXOptions.h"
#include "core/base/MOXPlatform.h"
#include "core/base/MOXStorageNameHooks.h"

#include <string>
#include <utility>

namespace MOX {

using ZEL::tZELString;

namespace {

// Old lines go in batches of 100 rather than one by one: when the count reaches MOXMaxLogCount +
// 100, the oldest 100 are dropped and MOXMaxLogCount lines remain.
constexpr zel_uint kTrimThreshold = MOXMaxLogCount + 100;
constexpr zel_uint kTrimCount = 100;

class tSystemLogClock final : public iMOXLogClock
{
public:
    std::time_t GetCurrentTime() override { return std::time(nullptr); }

    tZELString FormatTimeStamp(std::time_t t) override
    {
        std::tm tm;
        char buffer[40];
        if (!MOXGetLocalTime(t, tm) || std::strftime(buffer, sizeof buffer, "%H:%M:%S", &tm) == 0)
            return {};
        return tZELString(buffer);
    }

    tZELString FormatLongDateTime(std::time_t t) override { return MOXFormatLongLocalDateTime(t); }
};

tZELString Rule(zel_char c)
{
    return tZELString(std::u16string(78, c).c_str());
}

} // namespace

iMOXLogClock& MOXGetSystemLogClock()
{
    static tSystemLogClock clock;
    return clock;
}

tMOXLog::tMOXLog(iMOXLogClock& clock) : Clock(clock) {}

void tMOXLog::UpdateTimeStamp()
{
    // The stamp has a resolution of one second, so it is formatted again only when the second
    // changes. StampValid covers the first call, when StampTime holds no real time yet. The caller
    // holds Mutex.
    const std::time_t now = Clock.GetCurrentTime();
    if (StampValid && now == StampTime) return;
    StampValid = true;
    StampTime = now;
    TimeStamp = Clock.FormatTimeStamp(now);
}

void tMOXLog::Add(const tZELString& text, bool important)
{
    tZELString line;
    tOnLog sink, onLog;
    {
        ZEL::tZELCriticalSectionHolder hold(Mutex);
        if (Gone) return;
        UpdateTimeStamp();
        Items.push_back({text, TimeStamp});
        // The important text is not trimmed with Items, so these lines outlive their entries
        // there.
        if (important) {
            ImportantLog += TimeStamp;
            ImportantLog += u" ! ";
            ImportantLog += text;
            ImportantLog += u"\r\n";
        }
        while (Items.size() >= kTrimThreshold)
            Items.erase(Items.begin(), Items.begin() + kTrimCount);
        // Put together before the file is touched, because opening the file can log another line
        // and change TimeStamp.
        line = TimeStamp + u" " + text;
        if (LoggingToFile) WriteToFile(line);
        // The callbacks are copied under the lock but called after it, so they may log or take
        // other locks without holding this one, and another thread may replace them meanwhile.
        sink = Sink;
        onLog = OnLog;
    }
    if (sink) sink(line);
    if (onLog) onLog(line);
}

tZELString tMOXLog::GetImportantLog()
{
    ZEL::tZELCriticalSectionHolder hold(Mutex);
    return Gone ? tZELString() : ImportantLog;
}

tZELString tMOXLog::GetLastLog(zel_uint n)
{
    ZEL::tZELCriticalSectionHolder hold(Mutex);
    if (Gone) return {};
    // Without this limit the start index would wrap below zero: with 20 items and n = 50, n
    // becomes 20 and the loop starts at 0.
    if (n > Items.size()) n = static_cast<zel_uint>(Items.size());
    std::u16string text;
    for (size_t i = Items.size() - n; i < Items.size(); ++i) {
        const tMOXLogItem& item = Items[i];
        text.append(item.TimeStamp.c_str(), static_cast<size_t>(item.TimeStamp.GetLen()));
        text += u' ';
        text.append(item.Text.c_str(), static_cast<size_t>(item.Text.GetLen()));
        text += u"\r\n";
    }
    return tZELString(text.c_str(), static_cast<int>(text.size()));
}

zel_uint tMOXLog::GetItemCount()
{
    ZEL::tZELCriticalSectionHolder hold(Mutex);
    return static_cast<zel_uint>(Items.size());
}

void tMOXLog::OpenFile(bool truncate)
{
    // A failure sticks, so later lines do not try the disk again; SetLogLocation clears it. The
    // caller holds Mutex.
    if (OpenFailed) return;
    if (LogLocation.IsEmpty()) {
        OpenFailed = true;
        return;
    }
    if (FolderPreparer) FolderPreparer();
    // Making the folder logs a line, which may have opened the file already.
    if (File.IsOpen() && !truncate) return;
    const tZELString path = LogFolder + MOXLogFileName;
    if (!File.Open(path, truncate ? tMOXFile::fmTruncate : tMOXFile::fmAppend)) {
        OpenFailed = true;
        return;
    }
    // The byte-order mark belongs only at the very start, so a file that is being continued gets
    // none.
    if (File.GetSize() == 0) {
        static const unsigned char bom[] = {0xFF, 0xFE};
        if (File.Write(bom, sizeof bom) != sizeof bom) {
            CloseFile();
            OpenFailed = true;
            return;
        }
    }
    // The file is open by now, so WriteToFile does not come back here. If this first write fails,
    // the file is closed with OpenFailed set, and the second call does nothing.
    WriteToFile(u"\r\n\r\n\r\n" + Rule(u'=') + u"\r\n" + Rule(u'=') + u"\r\n");
    WriteToFile(u"Logging to " + path + u" started on " +
                Clock.FormatLongDateTime(Clock.GetCurrentTime()));
}

void tMOXLog::CloseFile()
{
    File.Close();
}

void tMOXLog::WriteToFile(const tZELString& text)
{
    if (!File.IsOpen()) OpenFile(false);
    if (!File.IsOpen()) return;
    // UTF-16LE whatever the machine's byte order; CR LF after every text.
    std::string bytes;
    bytes.reserve(static_cast<size_t>(text.GetLen() + 2) * 2);
    auto put = [&bytes](zel_char c) {
        // Low byte first: u'A' (0x0041) becomes 41 00.
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    };
    for (zel_int i = 0; i < text.GetLen(); ++i)
        put(text[static_cast<zel_uint>(i)]);
    put(u'\r');
    put(u'\n');
    // Each write goes straight to the system, which is the flush the file
    // needs to survive a crash of the program.
    if (File.Write(bytes.data(), bytes.size()) != bytes.size()) {
        // Ends file output until a new location is set; the lines in memory go on as before.
        CloseFile();
        OpenFailed = true;
    }
}

void tMOXLog::StartLogToFileLocked(bool clear)
{
    // When logging to the file is already on, nothing happens, even if clear is asked for, so
    // repeated errors do not empty the file or repeat the earlier lines.
    if (Gone || LoggingToFile) return;
    if (clear) {
        CloseFile();
        OpenFile(true);
    }
    WriteToFile(ImportantLog);
    WriteToFile(u"\r\n" + Rule(u'-') + u"\r\n");
    WriteToFile(GetLastLog(MOXLogStartLineCount));
    // Set last: a line logged while the file is being opened goes only to Items, and GetLastLog
    // above then brings it into the file once. It is set even if opening failed, so that lines
    // reach the file after a later change of location.
    LoggingToFile = true;
}

void tMOXLog::StartLogToFile(bool clear)
{
    ZEL::tZELCriticalSectionHolder hold(Mutex);
    StartLogToFileLocked(clear);
}

void tMOXLog::OnError()
{
    std::function<void()> display;
    {
        ZEL::tZELCriticalSectionHolder hold(Mutex);
        if (LogToFileOnError) StartLogToFileLocked(ClearLogFileOnError);
        // Copied here and called after the lock is released, as Add does with its callbacks.
        display = ErrorDisplay;
    }
    if (display) display();
}

void tMOXLog::SetLogLocation(const tZELString& storageName)
{
    // Whatever may reach the storage system runs before the log's lock is
    // taken: the storage lock comes before the log's in the lock order, and
    // another thread may log while it holds the storage lock. The options come
    // first: their first reading may load them, which sets the location
    // itself.
    const tOptionReader reader = ReadLocked(OptionReader);
    tZELString forceLog, logError;
    const bool hasForceLog = reader && reader(MOXOptionName(tMOXOption::ForceLog), forceLog);
    const bool hasLogError = reader && reader(MOXOptionName(tMOXOption::LogError), logError);

    const tMOXStorageNameHooks& hooks = MOXGetStorageNameHooks();
    tZELString location = hooks.Normalize(storageName);
    const tZELString local = location.IsEmpty() ? tZELString() : hooks.TryGetLocalName(location);
    tZELString folder;
    if (local.IsEmpty()) {
        // A place without a local name cannot hold the file. The empty location makes OpenFile
        // give up, and the log stays in memory.
        location.Clear();
    } else {
        folder = local;
        if (folder.GetLastChar() != u'\\') folder += u'\\';
    }

    ZEL::tZELCriticalSectionHolder hold(Mutex);
    LogLocation = location;
    LogFolder = folder;
    // The old file is closed and the failure forgotten, so the next write tries the new folder.
    CloseFile();
    OpenFailed = false;

    if (hasForceLog && (forceLog == u"yes" || forceLog == u"clear")) {
        // StartLogToFileLocked returns at once while this is true; resetting it lets the file in
        // the new place receive the earlier lines too.
        LoggingToFile = false;
        StartLogToFileLocked(forceLog == u"clear");
    }
    // "no" turns both flags off and "clear" turns both on; other values leave them as they were.
    if (hasLogError && logError == u"no") LogToFileOnError = ClearLogFileOnError = false;
    if (hasLogError && logError == u"clear") LogToFileOnError = ClearLogFileOnError = true;
}

template <class T>
T tMOXLog::ReadLocked(const T& field)
{
    ZEL::tZELCriticalSectionHolder hold(Mutex);
    // The copy is made before the lock is released, so the caller never holds a reference to
    // guarded state.
    return field;
}

template <class T>
void tMOXLog::WriteLocked(T& field, T value)
{
    ZEL::tZELCriticalSectionHolder hold(Mutex);
    field = std::move(value);
}

bool tMOXLog::GetLoggingToFile()
{
    return ReadLocked(LoggingToFile);
}
void tMOXLog::SetLoggingToFile(bool on)
{
    // Only the flag changes: earlier lines are not copied, the file opens with the next line
    // added, and turning it off does not close it.
    WriteLocked(LoggingToFile, on);
}
bool tMOXLog::GetLogToFileOnError()
{
    return ReadLocked(LogToFileOnError);
}
void tMOXLog::SetLogToFileOnError(bool on)
{
    WriteLocked(LogToFileOnError, on);
}
bool tMOXLog::GetClearLogFileOnError()
{
    return ReadLocked(ClearLogFileOnError);
}
void tMOXLog::SetClearLogFileOnError(bool on)
{
    WriteLocked(ClearLogFileOnError, on);
}
tZELString tMOXLog::GetLogLocation()
{
    return ReadLocked(LogLocation);
}
void tMOXLog::SetOnLog(tOnLog onLog)
{
    WriteLocked(OnLog, std::move(onLog));
}
tMOXLog::tOnLog tMOXLog::ExchangeSink(tOnLog sink)
{
    ZEL::tZELCriticalSectionHolder hold(Mutex);
    // Reading the old sink and setting the new one under one lock loses no change made between
    // them. A line already on its way in Add may still reach the old sink afterwards.
    return std::exchange(Sink, std::move(sink));
}
tMOXLog::tOnLog tMOXLog::GetSink()
{
    return ReadLocked(Sink);
}
void tMOXLog::SetOptionReader(tOptionReader reader)
{
    WriteLocked(OptionReader, std::move(reader));
}
void tMOXLog::SetFolderPreparer(std::function<void()> preparer)
{
    WriteLocked(FolderPreparer, std::move(preparer));
}
void tMOXLog::SetErrorDisplay(std::function<void()> display)
{
    WriteLocked(ErrorDisplay, std::move(display));
}

void tMOXLog::Shutdown()
{
    ZEL::tZELCriticalSectionHolder hold(Mutex);
    // From here on Add and StartLogToFileLocked return at once and the text getters answer empty,
    // so a late caller cannot fill the log or open the file again.
    Gone = true;
    std::deque<tMOXLogItem>().swap(Items);
    ImportantLog.Clear();
    TimeStamp.Clear();
    OnLog = nullptr;
    Sink = nullptr;
    CloseFile();
}

// ----- the program's log

namespace {

void EndProgramLog()
{
    MOXGetLog().Shutdown();
}

// The last row of the at-exit list: whatever the other handlers log is kept.
[[maybe_unused]] const bool gExitHandlerRegistered =
        (MOXAddAtExitHandler(tMOXAtExitRow::Log, EndProgramLog), true);

} // namespace

tMOXLog& MOXGetLog()
{
    // Never destroyed: plug-in threads may still log while the process ends.
    static tMOXLog* log = [] {
        // The hooks are set before the pointer is handed out, so no caller sees a log without
        // them.
        auto* l = new tMOXLog(MOXGetSystemLogClock());
        l->SetOptionReader([](const zel_char* name, tZELString& value) {
            return MOXGetCommandLine(name, &value);
        });
        l->SetFolderPreparer(MOXEnsureDataFolder);
        return l;
    }();
    return *log;
}

void MOXAddLog(const tZELString& text)
{
    MOXGetLog().Add(text, false);
}

void MOXAddImportantLog(const tZELString& text)
{
    MOXGetLog().Add(text, true);
}

tZELString MOXGetImportantLog()
{
    return MOXGetLog().GetImportantLog();
}

tZELString MOXGetLastLog(zel_uint n)
{
    return MOXGetLog().GetLastLog(n);
}

void MOXSetOnLog(tMOXLog::tOnLog onLog)
{
    MOXGetLog().SetOnLog(std::move(onLog));
}

tMOXLogOverrides MOXExchangeOverrides(tMOXLogOverrides overrides)
{
    // Answers the record that was in force, which the caller can pass back later to restore it.
    return {MOXGetLog().ExchangeSink(std::move(overrides.Sink))};
}

void MOXGetOverrides(tMOXLogOverrides& record)
{
    record = {MOXGetLog().GetSink()};
}

void MOXStartLogToFile(bool clear)
{
    MOXGetLog().StartLogToFile(clear);
}

void MOXOnError()
{
    MOXGetLog().OnError();
}

void MOXSetLogLocation(const tZELString& storageName)
{
    MOXGetLog().SetLogLocation(storageName);
}

} // namespace MOX
