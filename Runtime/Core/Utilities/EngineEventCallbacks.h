#pragma once
// The engine-wide event arrays: one CallbackArray per engine moment, at fixed positions. The
// code that owns a moment invokes its array; every other subsystem only registers. The
// singleton is constant-initialised (it exists before any static initializer runs) and is
// never destroyed; whatever is still registered at exit is abandoned with it. Same thread
// rules as CallbackArray: changed on the main thread only.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/CallbackArray.h"

#include <cstdint>

class BaseRenderer;
class Camera;
class Matrix4x4f;
// Culling records of the rendering library; only their addresses pass through here.
struct CullingParameters;
struct CullingResults;
struct RendererList;
struct VisibleIndexList;
struct VisibleLightList;

// Renderer type numbers 0..9 each have their own will-render array.
constexpr int kRendererTypeCount = 10;

// Opaque event arguments: pointers to the caller's records or integers, passed on unchanged.
using EngineEventArg = void*;

using EngineEventCallback = CallbackArray<>;
using EngineEventCallback1 = CallbackArray<EngineEventArg>;
using EngineEventCallback2 = CallbackArray<EngineEventArg, EngineEventArg>;
using EngineEventCallback3 = CallbackArray<EngineEventArg, EngineEventArg, EngineEventArg>;
using EngineEventCallback5 =
    CallbackArray<EngineEventArg, EngineEventArg, EngineEventArg, EngineEventArg, EngineEventArg>;
using CameraCallback = CallbackArray<Camera*>;
// (renderers, count, camera, camera matrix): the list is the address of count renderer pointers.
using WillRenderCallback = CallbackArray<BaseRenderer* const*, int, Camera*, const Matrix4x4f&>;
// (visible index lists, renderer lists): a camera's culling results, or a light's culled casters.
using CullingFinishedCallback = CallbackArray<const VisibleIndexList*, const RendererList*>;
// (camera data, culling results, visible light list, the light type's on-screen counter, light
// type); the counter as the callbacks leave it becomes that type's on-screen count.
using LightCullingCallback =
    CallbackArray<const CullingParameters*, CullingResults*, VisibleLightList*, int*, int>;
// (message, stripped stack trace, log type, isMainThread).
using LogMessageCallback = CallbackArray<const core::string&, const core::string&, LogType, bool>;

// Position of each member (the first of a run).
enum EngineEventIndex : int
{
#define ENGINE_EVENT(name, type) kEngineEvent_##name,
#define ENGINE_EVENT_RUN(name, type, count)                                                                  \
    kEngineEvent_##name, kEngineEvent_##name##_last = kEngineEvent_##name + (count)-1,
#include "Runtime/Core/Utilities/EngineEventCallbacks.inc"
#undef ENGINE_EVENT_RUN
#undef ENGINE_EVENT
    kEngineEventCount
};
static_assert(kEngineEventCount == 51, "the engine has 51 event arrays");

struct EngineEventCallbacks
{
#define ENGINE_EVENT(name, type) type name;
#define ENGINE_EVENT_RUN(name, type, count) type name[count];
#include "Runtime/Core/Utilities/EngineEventCallbacks.inc"
#undef ENGINE_EVENT_RUN
#undef ENGINE_EVENT
};

EngineEventCallbacks& GetEngineEventCallbacks();
