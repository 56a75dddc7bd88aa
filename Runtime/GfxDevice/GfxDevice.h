#pragma once
// Least form of the device layer until it lands: whether the main graphics device exists.
// Nothing creates one yet, so the answer is false unless a test says otherwise.
namespace gfxdevice_detail
{
inline bool& MainDeviceExists()
{
    static bool s_Exists = false;
    return s_Exists;
}
} // namespace gfxdevice_detail

inline bool HasMainGfxDevice()
{
    return gfxdevice_detail::MainDeviceExists();
}

// Test seam: pretends the main device was created (or is gone again).
inline void SetHasMainGfxDeviceForTests(bool exists)
{
    gfxdevice_detail::MainDeviceExists() = exists;
}
