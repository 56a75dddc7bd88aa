/*
 * Stores compact copies of an Animator's avatar and controller memory as timed frames, and later
 * restores the live memories from them. Recording flows from RecordFrame into Record. Playback
 * flows from SetPlaybackTime through ApplyRecordedTime to FindFrame, which leaves a remainder for
 * TakePlaybackDelta to hand out. Both directions share m_CurrentIndex: it is the frame the next
 * recording continues from and the one a seek last chose. StartRecording has to come before
 * Record, because the ring's capacity is -1 until then.
 */
#include "Runtime/Animation/Animator/AnimatorRecorder.h"

#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Blobs/BlobAllocator.h"
#include "Runtime/Animation/Blobs/BlobCompaction.h"
#include "Runtime/Animation/Controller/RuntimeAnimatorController.h"
#include "Runtime/Animation/Evaluation/AvatarEvaluation.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Core/Logging/LogAssert.h"

// ---- The ring

void AnimatorRecorder::FreeFrame(AnimatorRecorderFrame& frame)
{
    // Each memory was packed into one block by CopyBlob, so one Deallocate per pointer releases it
    // with its nested data.
    m_Allocator.Deallocate(frame.avatarMemory);
    m_Allocator.Deallocate(frame.controllerMemory);
    // Resetting the slot drops the freed pointers, so a later Clear or overwrite does not free
    // them twice.
    frame = AnimatorRecorderFrame();
}

void AnimatorRecorder::Clear()
{
    for (AnimatorRecorderFrame& frame : m_Frames)
        FreeFrame(frame);
    m_Frames.clear();
    m_StartIndex = -1;
    m_LastIndex = -1;
    m_CurrentIndex = -1;
}

void AnimatorRecorder::Start(int32_t frameCount)
{
    Clear();
    if (frameCount < 1)
    {
        // Capacity 0 means no limit: Record then appends to m_Frames and skips the modulo steps.
        m_Capacity = 0;
        return;
    }
    if (frameCount > kMaxFrameCount)
    {
        WarningString("Could not allocate requested frameCount for Animator Recording. 10000 frames where allocated.");
        frameCount = kMaxFrameCount;
    }
    // The slots exist from the start as default frames, so the size of m_Frames is the ring's
    // capacity and not the number of frames recorded.
    m_Frames.resize_initialized(size_t(frameCount));
    m_Capacity = int32_t(m_Frames.size());
}

bool AnimatorRecorder::Record(const AvatarMemory& avatarMemory, const ControllerMemory* controllerMemory,
                              const ControllerConstant* controllerConstant, float delta)
{
    if (m_Capacity == -1)
    {
        WarningString("Could not record Animator. Frame allocation has failed.");
        return false;
    }
    AnimatorRecorderFrame frame;
    // Times count from the start of the recording. The first frame is 0 whatever its delta; with
    // deltas of 0.02 the next ones are 0.02 and 0.04.
    frame.time = m_StartIndex == -1 || m_CurrentIndex < 0 ? 0.0f : m_Frames[size_t(m_CurrentIndex)].time + delta;
    frame.avatarMemory = CopyBlob(avatarMemory, m_Allocator, frame.avatarMemorySize);
    if (controllerMemory != nullptr)
    {
        frame.controllerMemory = CopyBlob(*controllerMemory, m_Allocator, frame.controllerMemorySize);
        frame.controllerConstant = controllerConstant;
    }

    // The new frame goes right after the current one. With a capacity of 3 and current index 2,
    // the index wraps to 0.
    int32_t index = m_CurrentIndex + 1;
    if (m_Capacity > 0)
        index %= m_Capacity;
    // The start moves in two cases: from -1 to 0 for the first frame, and one slot on when the new
    // frame lands on the oldest. In a ring of 3, the fourth frame takes index 0 and the start
    // becomes 1.
    if (index == m_StartIndex || m_StartIndex == -1)
    {
        m_StartIndex = m_StartIndex + 1;
        if (m_Capacity > 0)
            m_StartIndex %= m_Capacity;
    }
    m_CurrentIndex = index;
    m_LastIndex = index;
    if (m_Capacity == 0)
        m_Frames.push_back(frame);
    else
    {
        // The slot may still own the blocks of an overwritten frame, so they are released before
        // the new pointers replace them.
        FreeFrame(m_Frames[size_t(index)]);
        m_Frames[size_t(index)] = frame;
    }
    return true;
}

AnimatorRecorderFrame* AnimatorRecorder::FindFrame(float time)
{
    if (m_CurrentIndex < 0 || m_StartIndex < 0 || m_Frames.empty())
        return nullptr;
    const size_t count = m_Frames.size();
    // Starting with the oldest frame as the answer covers a time before the whole recording.
    size_t i = size_t(m_StartIndex);
    size_t found = i;
    // Oldest to newest: frames are in time order, so the last one not after time wins.
    for (size_t step = 0; step < count && i < count; ++step)
    {
        if (m_Frames[i].time <= time)
            found = i;
        // Stopping at the newest frame keeps unused slots out of the search; their default time of
        // 0 would otherwise pass for a match.
        if (int32_t(i) == m_LastIndex)
            break;
        i = m_Capacity > 0 ? (i + 1) % size_t(m_Capacity) : i + 1;
    }
    // The match becomes the current frame, so CurrentRecordedTime follows the seek. The reset
    // flags below are set on the recorded copy and reach the live memory when it is restored.
    m_CurrentIndex = int32_t(found);
    AnimatorRecorderFrame& frame = m_Frames[found];
    if (ControllerMemory* memory = frame.controllerMemory)
        for (uint32_t s = 0; s < memory->m_StateMachineCount; ++s)
            if (!memory->m_StateMachineMemory[s].IsNull())
                memory->m_StateMachineMemory[s]->m_ResetPlayableGraph = true;
    return &frame;
}

// ---- The Animator's recording and playback

bool Animator::HasOwnControllerForRecording() const
{
    return m_ControllerPlayable != nullptr && GetRuntimeAnimatorController() != nullptr;
}

void Animator::CompactMemoriesForRecording()
{
    if (!HasOwnControllerForRecording())
        return;
    AnimatorAvatarSet& set = m_AvatarSet;
    // A memorySize of 0 marks a live memory that has not been packed yet. Once packed, it has a
    // known block size that ApplyRecordedTime can test a recorded copy against, and later calls
    // skip this step.
    if (set.memory != nullptr && set.memorySize == 0)
    {
        size_t size = 0;
        if (AvatarMemory* compact = CopyBlob(*set.memory, m_Allocator, size))
        {
            // The old memory is destroyed only once the copy exists; if the copy fails, the live
            // memory and its size of 0 stay as they were.
            DestroyAvatarMemory(set.memory, m_Allocator);
            set.memory = compact;
            set.memorySize = uint32_t(size);
        }
    }
    m_ControllerPlayable->CompactMemory();
}

void Animator::StartRecording(int32_t frameCount)
{
    if (!IsInitialized())
        return;
    CompactMemoriesForRecording();
    if (m_RecorderMode == kRecorderPlayback)
        return;
    // Starting again discards the previous recording, since Start clears the ring first.
    m_Recorder.Start(frameCount);
    m_RecorderMode = kRecorderRecording;
}

// Ends a recording only: stopping it while playing back would leave the controller held still
// with the Animator idle.
void Animator::StopRecording()
{
    // Only the mode changes; the recorded frames stay available for playback.
    if (m_RecorderMode == kRecorderRecording)
        m_RecorderMode = kRecorderIdle;
}

// While playing back the controller holds its state machines still.
void Animator::StartPlayback()
{
    if (m_RecorderMode == kRecorderRecording)
        return;
    m_RecorderMode = kRecorderPlayback;
    if (m_ControllerPlayable != nullptr && m_ControllerPlayable->GetMemory() != nullptr)
        m_ControllerPlayable->GetMemory()->m_InPlayback = true;
}

void Animator::StopPlayback()
{
    m_RecorderMode = kRecorderIdle;
    // A negative speed is not carried into the idle mode.
    if (m_Speed < 0.0f)
        m_Speed = 0.0f;
    if (m_ControllerPlayable != nullptr && m_ControllerPlayable->GetMemory() != nullptr)
        m_ControllerPlayable->GetMemory()->m_InPlayback = false;
}

void Animator::SetPlaybackTime(float time)
{
    if (m_RecorderMode != kRecorderPlayback)
        return;
    // Preparation comes before the lookup because ApplyRecordedTime finds no frame while the
    // avatar set is uninitialized.
    PrepareForEvaluation();
    ApplyRecordedTime(time);
}

void Animator::RecordFrame(float delta)
{
    if (!IsInitialized() || m_AvatarSet.memory == nullptr || !HasOwnControllerForRecording())
        return;
    // The bound constant is stored with the copy so that playback can tell whether the memory
    // still belongs to the bound controller.
    m_Recorder.Record(*m_AvatarSet.memory, m_ControllerPlayable->GetMemory(), m_ControllerPlayable->GetBoundConstant(),
                      delta);
}

float Animator::CurrentRecordedTime() const
{
    const AnimatorRecorderFrame* frame = m_Recorder.CurrentFrame();
    return frame != nullptr ? frame->time : 0.0f;
}

// Reading the delta also clears it, so one seek advances the Animator once and later calls get 0
// until the next seek.
float Animator::TakePlaybackDelta()
{
    const float delta = m_PlaybackDelta;
    m_PlaybackDelta = 0.0f;
    return delta;
}

void Animator::ApplyRecordedTime(float time)
{
    AnimatorRecorderFrame* frame = m_AvatarSet.initialized ? m_Recorder.FindFrame(time) : nullptr;
    if (frame == nullptr)
    {
        m_PlaybackTime = 0.0f;
        m_PlaybackDelta = 0.0f;
        return;
    }
    // Packing first gives the live avatar memory a known size, which the in-place copy below
    // depends on.
    CompactMemoriesForRecording();
    m_PlaybackTime = time;

    AnimatorAvatarSet& set = m_AvatarSet;
    if (frame->avatarMemory != nullptr && set.memory != nullptr)
    {
        size_t size = 0;
        bool copied = false;
        if (set.memorySize != 0 && frame->avatarMemorySize <= set.memorySize)
        {
            // The allocator hands out the live block itself, so a copy that fits keeps the address
            // of set.memory. Any other result counts as a failure and leads to a new block.
            FixedBlockAllocator live(set.memory, set.memorySize);
            copied = CopyBlob(*frame->avatarMemory, live, size) == set.memory;
        }
        if (!copied)
        {
            // The new block first: the live one stays when there is none.
            AvatarMemory* block = CopyBlob(*frame->avatarMemory, m_Allocator, size);
            if (block == nullptr)
            {
                // Returning here also skips the controller restore, so the controller is not moved
                // to a frame the avatar did not reach.
                m_PlaybackTime = 0.0f;
                m_PlaybackDelta = 0.0f;
                return;
            }
            DestroyAvatarMemory(set.memory, m_Allocator);
            set.memory = block;
            set.memorySize = uint32_t(size);
        }
    }
    // What lies between the restored frame and the requested time is left for evaluation: for 0.07
    // with frames at 0.06 and 0.08, frame 0.06 is restored and 0.01 remains.
    m_PlaybackDelta = time - frame->time;
    // A memory recorded for another controller constant does not fit this one's state machines.
    if (m_ControllerPlayable != nullptr && frame->controllerMemory != nullptr &&
        frame->controllerConstant == m_ControllerPlayable->GetBoundConstant())
        m_ControllerPlayable->RestoreMemory(*frame->controllerMemory, frame->controllerMemorySize);
}
