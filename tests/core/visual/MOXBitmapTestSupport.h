// What the bitmap drawing tests share: thread counts for the length of a
// test, spies in the pixel routine slots, random and premultiplied images,
// and the views of a bitmap the tests compare.

#pragma once

#include "core/base/SystemIntf.h"
#include "core/visual/MOXBaseBitmap.h"
#include "pixel/MOXPixelRoutines.h"

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace MOXTest {

using namespace MOX;

// Thread counts for the length of a test.
class tThreads
{
public:
    explicit tThreads(zel_int count) { MOXSetDrawThreadNum(count); }
    ~tThreads() { MOXSetDrawThreadNum(1); }
};

// Every slot replaced by a spy that notes its name and the thread that
// called it; the routines are put back at the end.
class tSpies
{
public:
    tSpies()
    {
        Active = this;
        for (int i = 0; i < kMOXPixelSlotCount; ++i) {
            Saved.push_back(MOXPixelSlotList[i].Get());
            MOXPixelSlotList[i].Set(kSpies[i]);
        }
    }
    ~tSpies()
    {
        for (int i = 0; i < kMOXPixelSlotCount; ++i)
            MOXPixelSlotList[i].Set(Saved[size_t(i)]);
        Active = nullptr;
    }

    // The names called since the last Take, each with its count.
    std::map<std::string, int> Take()
    {
        std::lock_guard<std::mutex> lock(Lock);
        std::map<std::string, int> calls;
        calls.swap(Calls);
        Threads.clear();
        return calls;
    }
    size_t ThreadCount()
    {
        std::lock_guard<std::mutex> lock(Lock);
        return Threads.size();
    }

private:
    template <int Position, class tSlot>
    struct tSpy;
    template <int Position, class tResult, class... tArgs>
    struct tSpy<Position, tResult (*)(tArgs...)>
    {
        static tResult Call(tArgs...)
        {
            std::lock_guard<std::mutex> lock(Active->Lock);
            ++Active->Calls[MOXPixelSlotList[Position].Name];
            Active->Threads.insert(std::this_thread::get_id());
            return tResult();
        }
    };
    static const tMOXAnyRoutine kSpies[kMOXPixelSlotCount];
    static inline tSpies* Active = nullptr;

    std::vector<tMOXAnyRoutine> Saved;
    std::mutex Lock;
    std::map<std::string, int> Calls;
    std::set<std::thread::id> Threads;
};

// The routine a slot of that name holds.
tMOXAnyRoutine SlotNamed(const std::string& name);
// Random bytes, from a seed.
void FillRandom(tMOXBaseBitmap& b, zel_uint32 seed);
// A premultiplied image: no colour above its alpha.
void Premultiply(tMOXBaseBitmap& b);
// The visible bytes, rows from the top.
std::vector<zel_uint8> Bytes(const tMOXBaseBitmap& b);
// FNV-1a over the visible pixels of a 32-bit bitmap.
zel_uint64 Digest(const tMOXBaseBitmap& b);
// A private copy with the same pixels.
tMOXBaseBitmap Copy(const tMOXBaseBitmap& b);
bool Shared(const tMOXBaseBitmap& a, const tMOXBaseBitmap& b);
// The texts of the errors the drawing raises most.
std::string For8BPP();
std::string Outside();

} // namespace MOXTest
