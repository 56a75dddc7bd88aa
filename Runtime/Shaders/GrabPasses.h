#pragma once
// Grab passes copy what was rendered so far into a temporary render texture and publish it as a
// shader texture. Unnamed grabs ("_GrabTexture") copy anew every time; named ones are copied
// once per camera and shared by every pass using the name. Render loops prepare the grabs of a
// run in a GrabTextureMap; a pass applied on its own grabs directly. Main thread.
#include "Runtime/Core/Allocator/MemoryLabels.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>
#include <map>
#include <memory>

class Camera;
class RenderTexture;
class ShaderPass;
class ShaderPropertySheet;
struct ShaderStateContext;

// The pass's grab texture name id; "_GrabTexture" for an unnamed pass.
int32_t GetGrabTextureNameId(const ShaderPass& pass);

// A temporary texture of the current target's region; for a named grab the pooled one when the
// camera already grabbed it (alreadyCopied then true). Null when none can be had.
RenderTexture* AcquireGrabTexture(const Camera& camera, int32_t nameId, bool unnamed, bool copyNow,
                                  bool& alreadyCopied);
// Copies and publishes in the context's sheet; nothing without a current camera.
void ApplyGrabPass(const ShaderPass& pass, ShaderStateContext& context);
// Every pooled grab texture back to the temporary pool (end of a camera's rendering).
void ReleaseGrabTextures();
// Empties the pool without releasing (graphics start-up).
void ResetGrabTextures();

class GrabTextureMap
{
public:
    explicit GrabTextureMap(MemoryLabel label);
    ~GrabTextureMap();
    GrabTextureMap(const GrabTextureMap&) = delete;
    GrabTextureMap& operator=(const GrabTextureMap&) = delete;

    // False when no texture or surface can be had: the loop then draws without it.
    bool Prepare(const ShaderPass& pass, const Camera& camera);
    void ApplyEntry(const ShaderPass& pass, ShaderStateContext& context);
    int GetEntryCount() const { return static_cast<int>(m_Entries.size()); }

private:
    struct Entry;
    MemoryLabel m_Label;
    std::map<int32_t, std::unique_ptr<Entry>> m_Entries;
};
