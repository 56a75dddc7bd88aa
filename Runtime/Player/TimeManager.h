#pragma once
// Stand-in of the TimeManager global manager: only the clocks and the frame count the object
// model reads. GetTimeManager always answers an instance: the one tests install through
// SetTimeManagerForTests, otherwise a process-wide one whose clocks stand at 0. Main thread
// only.
#include <cstdint>

class TimeManager
{
public:
    // The fixed-step clock's current time.
    double GetFixedTime() const { return m_FixedTime; }
    // The frame (dynamic) clock's current time.
    double GetDynamicTime() const { return m_DynamicTime; }
    // What scripts read as the current time: the fixed clock inside a fixed step, the frame
    // clock elsewhere.
    double GetCurTime() const { return m_InsideFixedStep ? m_FixedTime : m_DynamicTime; }
    int32_t GetFrameCount() const { return m_FrameCount; }
    bool IsInsideFixedStep() const { return m_InsideFixedStep; }

    // What the player loop does to the clocks; tests drive them the same way.
    void SetFixedTime(double time) { m_FixedTime = time; }
    void SetDynamicTime(double time) { m_DynamicTime = time; }
    void SetFrameCount(int32_t frame) { m_FrameCount = frame; }
    void SetInsideFixedStep(bool inside) { m_InsideFixedStep = inside; }
    // After a scene load: the load time is not counted as frame time.
    void ResetAfterLoad() { ++m_LoadResets; }
    int32_t GetLoadResetCount() const { return m_LoadResets; }

private:
    double m_FixedTime = 0.0;
    double m_DynamicTime = 0.0;
    int32_t m_FrameCount = 0;
    bool m_InsideFixedStep = false;
    int32_t m_LoadResets = 0;
};

namespace timemanager_detail
{
inline TimeManager*& Installed()
{
    static TimeManager* s_Installed = nullptr;
    return s_Installed;
}
inline TimeManager& Default()
{
    static TimeManager s_Default;
    return s_Default;
}
} // namespace timemanager_detail

inline TimeManager& GetTimeManager()
{
    TimeManager* installed = timemanager_detail::Installed();
    return installed != nullptr ? *installed : timemanager_detail::Default();
}

// Test seam: installs (or, with null, removes) the manager GetTimeManager answers.
inline void SetTimeManagerForTests(TimeManager* manager)
{
    timemanager_detail::Installed() = manager;
}
