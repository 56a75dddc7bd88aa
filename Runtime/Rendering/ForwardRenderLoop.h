#pragma once
// The forward render loop's entry. Until the forward loop's sorting, batching and drawing are
// built, it does what comes before them: the camera's target is cleared when asked, else the
// surfaces' load flags are cleared; the object list is left undrawn. Main thread.
#include "Runtime/Core/Containers/dynamic_array.h"

#include <cstdint>

struct CullingResults;
struct RenderLoopContext;
struct RenderObjectData;

void DoForwardRenderLoop(RenderLoopContext& context, dynamic_array<RenderObjectData>& objects,
                         CullingResults& results, bool opaque, bool disableDynamicBatching, bool clearTarget,
                         uint32_t restoreTargetFlags);
