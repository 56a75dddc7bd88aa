#pragma once
// The Animator's recording: a ring of frames, each a compact copy of the avatar memory and of the
// controller memory (none without one) with the frame's time. Recordings live in memory only and
// are never stored. Main thread only (the final write records, playback and the script calls
// read); every copy is made and freed through the allocator given at construction.
#include "Runtime/Animation/Blobs/ControllerMemory.h"
#include "Runtime/Serialization/RuntimeAllocator.h"
#include "Runtime/Core/Containers/dynamic_array.h"

struct AnimatorRecorderFrame
{
    AvatarMemory* avatarMemory = nullptr;
    ControllerMemory* controllerMemory = nullptr;
    const ControllerConstant* controllerConstant = nullptr; // what controllerMemory was made for
    size_t avatarMemorySize = 0;
    size_t controllerMemorySize = 0;
    float time = 0.0f;
};

class AnimatorRecorder
{
public:
    // The most frames one recording keeps; a larger request is warned about and gets this many.
    static constexpr int32_t kMaxFrameCount = 10000;

    explicit AnimatorRecorder(RuntimeAllocator& allocator) : m_Allocator(allocator) {}
    ~AnimatorRecorder() { Clear(); }
    AnimatorRecorder(const AnimatorRecorder&) = delete;
    AnimatorRecorder& operator=(const AnimatorRecorder&) = delete;

    // Drops every frame; the indices go back to -1 (the capacity stays).
    void Clear();
    // A new, empty recording: frameCount below 1 records without limit.
    void Start(int32_t frameCount);
    // Appends a frame delta after the current one (the first frame is at time 0), overwriting the
    // oldest once the ring is full. False, warned about, when the ring was never made.
    bool Record(const AvatarMemory& avatarMemory, const ControllerMemory* controllerMemory,
                const ControllerConstant* controllerConstant, float delta);
    // The newest frame not after time (the oldest for a time before all, the newest after all);
    // it becomes the current frame and its state machines restart their graph when restored.
    // Null for an empty recording.
    AnimatorRecorderFrame* FindFrame(float time);

    const AnimatorRecorderFrame* CurrentFrame() const
    {
        return m_CurrentIndex < 0 ? nullptr : &m_Frames[size_t(m_CurrentIndex)];
    }
    // -1 for an empty recording.
    float GetStartTime() const { return m_CurrentIndex < 0 ? -1.0f : m_Frames[size_t(m_StartIndex)].time; }
    float GetStopTime() const { return m_CurrentIndex < 0 ? -1.0f : m_Frames[size_t(m_LastIndex)].time; }

    int32_t GetCapacity() const { return m_Capacity; }
    int32_t GetStartIndex() const { return m_StartIndex; }
    int32_t GetLastIndex() const { return m_LastIndex; }
    int32_t GetCurrentIndex() const { return m_CurrentIndex; }
    size_t GetFrameCount() const { return m_Frames.size(); }
    const AnimatorRecorderFrame& GetFrame(size_t index) const { return m_Frames[index]; }

private:
    void FreeFrame(AnimatorRecorderFrame& frame);

    RuntimeAllocator& m_Allocator;
    dynamic_array<AnimatorRecorderFrame> m_Frames{kMemAnimation};
    int32_t m_Capacity = -1; // 0: no limit; -1: never started
    int32_t m_StartIndex = -1;
    int32_t m_LastIndex = -1;
    int32_t m_CurrentIndex = -1;
};
