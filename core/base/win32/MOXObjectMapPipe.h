// The object-map report pipe. In debug mode the engine tracks every live
// script object; which of them were never freed can only be told after the
// engine and every module have shut down, when the process can report
// nothing any more. So at exit (priority 9999 of the at-exit list) the
// program starts a second copy of itself with "-@processohmlog", hands it
// the whole record through an anonymous pipe, and goes on writing to the
// pipe as objects die until it ends. The second copy replays the records
// and reports the objects still alive as log lines (and, after the error
// hook, in the log file).
//
// The second copy is started by its full path, also as the application name
// and quoted on its command line, so that a folder with blanks in its name
// ("C:\Program Files\...") never starts another program. Its records come
// from outside the process and are checked record by record by the replay.

#pragma once

#include "script/runtime/ZELBinaryStream.h"

#include <windows.h>

namespace MOX {

// A stream over one pipe handle, which it owns. It has no position and no
// size; every write is flushed at once.
class tMOXPipeStream : public ZEL::tZELBinaryStream
{
public:
    explicit tMOXPipeStream(HANDLE pipe) : Handle(pipe) {}
    tMOXPipeStream(const tMOXPipeStream&) = delete;
    tMOXPipeStream& operator=(const tMOXPipeStream&) = delete;
    ~tMOXPipeStream() override;

    zel_uint64 Seek(zel_int64 offset, zel_int whence) override;
    // One read: the bytes read, 0 at the end of the pipe or on an error.
    zel_uint Read(void* buffer, zel_uint size) override;
    zel_uint Write(const void* buffer, zel_uint size) override;
    void Truncate() override;
    zel_uint64 GetSize() override;

private:
    HANDLE Handle;
};

// The at-exit handler (priority 9999): starts the receiving copy and hands
// it the records, when the object map exists or a log is attached.
void MOXStartObjectHashMapLogProcess();
// The entry's first step: with "-@processohmlog" among the arguments the
// process is the receiver: it loads the options (for the log file's place),
// replays the records from its standard input and reports what is left.
// Answers true when it was the receiver and the process must end now.
bool MOXReceiveObjectHashMapLog();

} // namespace MOX
