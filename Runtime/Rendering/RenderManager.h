#pragma once
// Stand-in of the render manager as the window's repaint uses it while the player is paused:
// the frame preparation and the rendering of every camera. No camera exists yet. Main thread
// only.
#include "Platform/Host/StandInCalls.h"

#include <string>

class RenderManager
{
public:
    void PrepareFrame() { host::StandInAnswer("RenderManager::PrepareFrame"); }
    // Renders the cameras of one display; the second argument is unused here.
    void RenderCameras(int displayIndex, void* none)
    {
        (void)none;
        host::StandInAnswer("RenderManager::RenderCameras", true, std::to_string(displayIndex));
    }
};

inline RenderManager& GetRenderManager()
{
    static RenderManager s_RenderManager;
    return s_RenderManager;
}
