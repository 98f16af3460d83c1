// The platform-independent native-instance base of WaveSoundBuffer: the
// filter chain behind the loop manager, the labels dictionary, the onLabel
// event and the buffer's WaveFlags object (WaveFlagsClass.h). The instance
// that plays derives from it (MOXWaveSoundBuffer.h); the script class is in
// WaveSoundBufferClass.cpp.
//
// The chain: the loop manager is the first source; each filter of the
// "filters" array (an Array made with the instance) is connected behind the
// source before it when a sound opens, and the last source is what the
// buffer decodes from. Changes to the array take effect at the next open.

#pragma once

#include "core/sound/MOXSoundBuffer.h"
#include "core/sound/MOXWaveFilter.h"
#include "script/runtime/ZELRef.h"

#include <vector>

namespace MOX {

class tMOXSampleAndLabelSource;
class tMOXWaveLoopManager;

class tZELNI_BaseWaveSoundBuffer : public tZELNI_SoundBuffer
{
public:
    struct tFilterObjectAndInterface
    {
        ZEL::tZELVariant Filter; // the filter's script object
        iMOXBasicWaveFilter* Interface;
    };

    tZELNI_BaseWaveSoundBuffer();
    ~tZELNI_BaseWaveSoundBuffer() override;

    zel_int Construct(zel_int numparams, ZEL::tZELVariant** params,
                      ZEL::iZELDispatch2* objthis) override;
    void Invalidate() override;

    // Connects the filters of the array behind LoopManager (when a sound
    // opens). An element that is no object raises the conversion error, one
    // whose object is null the null-access error; one without a readable
    // "interface" or with a handle no live filter holds is skipped. When an
    // element or a filter's Connect raises, the filters this buffer
    // connected are cleared, Filters is emptied and the error goes on.
    void RecreateFilterChain();
    // Clear of every filter in order, then no chain (when the sound closes).
    void ClearFilterChain();
    // Reset of every filter (at every start of playback).
    void ResetFilterChain();
    // Update of every filter (before each block is decoded).
    void UpdateFilterChain();

    // Queues "onLabel" with the name, while the object takes events; also
    // from the fill thread.
    void InvokeLabelEvent(const ZEL::tZELString& name);
    // The default onLabel: the owner's action with an event object carrying
    // "name"; nothing without an owner.
    zel_int OnLabel(ZEL::tZELVariant* result, zel_int numparams, ZEL::tZELVariant** params,
                    ZEL::iZELDispatch2* objthis);

    // The WaveFlags object of this buffer, made at the first read and the
    // same one afterwards; MOXInternalError without a script object. No
    // reference is added.
    ZEL::iZELDispatch2* GetWaveFlagsObject();

    // The labels of the open sound as a Dictionary of Dictionaries ("name",
    // "samplePosition", "position" in ms) by name; made at the first read
    // after an open. No reference is added.
    ZEL::iZELDispatch2* GetWaveLabelsObject();
    // Invalidates and drops the dictionary, so that the next read makes it
    // anew.
    void ReleaseLabelsObject();
    // The Array behind "filters"; null once invalidated. No reference added.
    ZEL::iZELDispatch2* GetFiltersArray() const { return FiltersArray.Get(); }

    const std::vector<tFilterObjectAndInterface>& GetFilters() const { return Filters; }
    // Set and cleared by the engine while a sound is open.
    tMOXWaveLoopManager* LoopManager = nullptr;
    tMOXSampleAndLabelSource* FilterChainOutput = nullptr;

protected:
    // Held until the instance is destroyed; invalidated with the buffer, so
    // that it never reaches a buffer that is gone.
    ZEL::tZELRef<ZEL::iZELDispatch2> WaveFlagsObject;
    ZEL::tZELRef<ZEL::iZELDispatch2> LabelsObject;
    std::vector<tFilterObjectAndInterface> Filters;
    ZEL::tZELRef<ZEL::iZELDispatch2> FiltersArray;
};

// The class ID of WaveSoundBuffer (registered at the first call).
zel_int32 MOXGetWaveSoundBufferClassID();

} // namespace MOX
