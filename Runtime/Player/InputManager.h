#pragma once
// Stand-in of the input manager as the main loop polls it: the application's quit request
// only. Main thread only.
class InputManager
{
public:
    bool GetShouldQuit() const { return m_ShouldQuit; }
    void SetShouldQuit(bool quit) { m_ShouldQuit = quit; }

private:
    bool m_ShouldQuit = false;
};

inline InputManager* GetInputManager()
{
    static InputManager s_InputManager;
    return &s_InputManager;
}
