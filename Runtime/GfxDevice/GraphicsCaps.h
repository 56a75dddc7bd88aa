#pragma once
// The capability record, as far as the device interface reads and writes it until the record is
// built: constructed with its defaults before the player's main routine runs; `activeTier` may be
// changed later through the device, everything else is read-only once a device has filled it.
struct GraphicsCaps
{
    int activeTier = 2;
    int maxRenderTextureSize = 128;
    // Vertical blanks the device can wait for before presenting; 0 when it waits for none.
    int maxVSyncCount = 0;
};

inline GraphicsCaps& GetGraphicsCaps()
{
    static constinit GraphicsCaps caps;
    return caps;
}
