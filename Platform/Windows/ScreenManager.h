#pragma once
// Least form of the screen manager until the screen manager lands: the one request the
// settings managers make of it, counted so tests can see it. Main thread only.
class ScreenManager
{
public:
    // Asks for the current resolution again, so the next screen update recreates the back
    // buffer with the current multisampling and vertical-sync settings.
    void ReapplyResolution() { ++m_ReapplyResolutionCalls; }

    int m_ReapplyResolutionCalls = 0;
};

inline ScreenManager& GetScreenManager()
{
    static ScreenManager s_ScreenManager;
    return s_ScreenManager;
}
