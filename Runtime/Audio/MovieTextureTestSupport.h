#pragma once
// What the movie tests share: the engine with an audio manager slot (AudioEngineTest), the time
// manager in its slot over a real time the test sets, the recording device current with full
// texture support, and the objects a test made destroyed afterwards.
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioTestSupport.h"
#include "Runtime/Audio/MovieTestSupport.h"
#include "Runtime/Audio/MovieTexture.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Textures/TextureCapsTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace movietests
{
// The time manager in its slot with real time the test sets.
inline double s_Now = 0.0;

class MoviePlaybackTest : public audiotests::AudioEngineTest
{
protected:
    void SetUp() override
    {
        audiotests::AudioEngineTest::SetUp();
        s_Now = 100.0;
        m_PreviousRealtime = SetTimeManagerRealtime({[] { return s_Now; }, [](double) {}});
        m_Time = static_cast<TimeManager*>(
            Object::Produce(TypeOf<TimeManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        m_SavedTime = GetManagerContext().managers[kManagerTimeManager];
        GetManagerContext().SetManager(kManagerTimeManager, m_Time);
    }
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DestroyObjectChecked(object, true);
        GetManagerContext().SetManager(kManagerTimeManager, m_SavedTime);
        DestroyObjectChecked(m_Time, true);
        SetTimeManagerRealtime(m_PreviousRealtime);
        audiotests::AudioEngineTest::TearDown();
    }

    template <typename T>
    T* Make()
    {
        T* object = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        object->Reset();
        m_Objects.push_back(object);
        return object;
    }

    // A movie texture over the bytes, awoken (registered and loaded) on the recording device.
    MovieTexture* MakeMovie(const std::vector<uint8_t>& bytes)
    {
        MovieTexture* movie = Make<MovieTexture>();
        movie->GetMovieData().assign(bytes.data(), bytes.data() + bytes.size());
        movie->AwakeFromLoad(kDefaultAwakeFromLoad);
        return movie;
    }

    TimeManager* m_Time = nullptr;
    Object* m_SavedTime = nullptr;
    TimeManagerRealtime m_PreviousRealtime;
    std::vector<Object*> m_Objects;
    RecordingGfxDevice m_Device{kGfxRendererNull, FullTextureCaps()};
    ScopedCurrentGfxDevice m_Current{m_Device};
};

} // namespace movietests
