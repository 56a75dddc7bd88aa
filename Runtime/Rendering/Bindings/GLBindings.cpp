/*
 * Forwards scripted immediate-mode drawing, matrix loading and render-state switches to the
 * graphics device. A primitive runs from BeginInternal through attribute calls and Vertex3 to End,
 * with the vector and two-component overloads ending in the three-float functions. LoadOrtho, the
 * pixel-matrix loaders and LoadIdentity also refresh both eyes through ResetGLStereoMatrices,
 * while INTERNAL_CALL_LoadProjectionMatrix and INTERNAL_set_modelview write no stereo matrices
 * themselves. Without a device the setters return quietly and the getters give identity or 0.
 */
#include "Runtime/Rendering/Bindings/GLBindings.h"

#include "Runtime/GfxDevice/DeviceMatricesState.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/MatrixStack.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraUtils.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Shaders/Bindings/LastSetPassRecord.h"

namespace
{
constexpr int kGLStereoProjection = 0;
constexpr int kGLStereoView = 1;
constexpr int kGLStereoKind4 = 4;

// Each eye's stereo view and kind-4 matrices become identity, its projection the device's.
void ResetGLStereoMatrices(GfxDevice& device, bool setProjection)
{
    // Zero means single-pass stereo is off, so the eye matrices are left alone.
    if (device.GetSinglePassStereo() == 0)
        return;
    Matrix4x4f identity;
    identity.SetIdentity();
    for (int eye = 0; eye < 2; ++eye)
    {
        // The projection is read back from the device, so a caller passing true must have set it
        // beforehand. With false each eye keeps the projection it had.
        if (setProjection)
            device.SetStereoMatrix(eye, kGLStereoProjection, device.GetProjectionMatrix());
        device.SetStereoMatrix(eye, kGLStereoView, identity);
        device.SetStereoMatrix(eye, kGLStereoKind4, identity);
    }
}

void LoadGLPixelRect(GfxDevice& device, const Rectf& rect)
{
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetViewMatrix(identity);
    device.SetProjectionMatrix(MakePixelOrtho(rect));
    // Has to come last, because it copies the projection set just above to both eyes.
    ResetGLStereoMatrices(device, true);
}
} // namespace

namespace GLBindings
{
GfxPrimitiveType PrimitiveForMode(int32_t mode)
{
    switch (mode)
    {
    case 4:
        return kPrimitiveTriangles;
    case 5:
        return kPrimitiveTriangleStrip;
    case 7:
        return kPrimitiveQuads;
    case 1:
        return kPrimitiveLines;
    default:
        // Modes 0, 2, 3 and 6 end here like other unlisted numbers. No return follows the switch,
        // so this relies on the raise not coming back.
        RaiseEngineException("Invalid mode for GL.Begin");
    }
}

void BeginInternal(int32_t mode)
{
    // Resolved before the device is looked up, so a wrong mode raises even when there is no
    // device. The channels are those of the last SetPass at this moment, hence SetPass has to come
    // before Begin.
    const GfxPrimitiveType primitive = PrimitiveForMode(mode);
    if (GfxDevice* device = GetCurrentGfxDevice())
        device->ImmediateBegin(primitive, GetLastSetPassChannels());
}

void End()
{
    if (GfxDevice* device = GetCurrentGfxDevice())
        device->ImmediateEnd();
}

void Vertex3(float x, float y, float z)
{
    if (GfxDevice* device = GetCurrentGfxDevice())
        device->ImmediateVertex(x, y, z);
}

void INTERNAL_CALL_Vertex(const Vector3f* v)
{
    Vertex3(v->x, v->y, v->z);
}

void INTERNAL_CALL_Color(const ColorRGBAf* c)
{
    if (GfxDevice* device = GetCurrentGfxDevice())
        device->ImmediateColor(c->r, c->g, c->b, c->a);
}

// Goes to the device's call for all units; MultiTexCoord3 addresses one unit instead.
void TexCoord3(float x, float y, float z)
{
    if (GfxDevice* device = GetCurrentGfxDevice())
        device->ImmediateTexCoordAll(x, y, z);
}

void INTERNAL_CALL_TexCoord(const Vector3f* v)
{
    TexCoord3(v->x, v->y, v->z);
}

void TexCoord2(float x, float y)
{
    TexCoord3(x, y, 0.0f);
}

void MultiTexCoord3(int32_t unit, float x, float y, float z)
{
    if (GfxDevice* device = GetCurrentGfxDevice())
        device->ImmediateTexCoord(unit, x, y, z);
}

void MultiTexCoord2(int32_t unit, float x, float y)
{
    MultiTexCoord3(unit, x, y, 0.0f);
}

void INTERNAL_CALL_MultiTexCoord(int32_t unit, const Vector3f* v)
{
    MultiTexCoord3(unit, v->x, v->y, v->z);
}

void LoadOrtho()
{
    GfxDevice* device = GetCurrentGfxDevice();
    if (device == nullptr)
        return;
    LoadFullScreenOrtho(*device, -1.0f, 100.0f);
    ResetGLStereoMatrices(*device, true);
}

void LoadPixelMatrix()
{
    GfxDevice* device = GetCurrentGfxDevice();
    Camera* camera = GetRenderManager().GetCurrentCamera();
    if (device == nullptr || camera == nullptr)
        return;
    // The rectangle is the current camera's, so the same script call maps differently from camera
    // to camera.
    LoadGLPixelRect(*device, camera->GetPixelRect());
}

// Turns four edges into origin and size without reordering them. Left 0, right 800, bottom 600,
// top 0 becomes Rectf(0, 600, 800, -600), and that negative height is how a script gets a y axis
// that runs downwards.
void LoadPixelMatrixArgs(float left, float right, float bottom, float top)
{
    if (GfxDevice* device = GetCurrentGfxDevice())
        LoadGLPixelRect(*device, Rectf(left, bottom, right - left, top - bottom));
}

void INTERNAL_CALL_Viewport(const Rectf* pixelRect)
{
    // The device takes whole pixels, so fractional edges are rounded first.
    if (GfxDevice* device = GetCurrentGfxDevice())
        device->SetViewport(RoundToRectInt(*pixelRect));
}

void INTERNAL_CALL_LoadProjectionMatrix(const Matrix4x4f* matrix)
{
    GfxDevice* device = GetCurrentGfxDevice();
    if (device == nullptr)
        return;
    device->SetProjectionMatrix(*matrix);
    // The combined matrix depends on the projection, so it is updated after the new one is in
    // place.
    device->UpdateViewProjectionMatrix();
}

void LoadIdentity()
{
    GfxDevice* device = GetCurrentGfxDevice();
    if (device == nullptr)
        return;
    Matrix4x4f identity;
    identity.SetIdentity();
    device->SetViewMatrix(identity);
    // False, since this call changes the view and leaves the projection of each eye as it is.
    ResetGLStereoMatrices(*device, false);
}

void INTERNAL_get_modelview(Matrix4x4f* result)
{
    GfxDevice* device = GetCurrentGfxDevice();
    // Reads world and view combined, whereas the setter below writes the view matrix.
    if (device != nullptr)
        *result = device->GetWorldViewMatrix();
    else
        result->SetIdentity();
}

void INTERNAL_set_modelview(const Matrix4x4f* matrix)
{
    if (GfxDevice* device = GetCurrentGfxDevice())
        device->SetViewMatrix(*matrix);
}

void INTERNAL_CALL_MultMatrix(const Matrix4x4f* matrix)
{
    // Replaces the world matrix, as scripts have always had it.
    if (GfxDevice* device = GetCurrentGfxDevice())
        device->SetWorldMatrix(*matrix);
}

void PushMatrix()
{
    GLPushMatrix();
}

void PopMatrix()
{
    GLPopMatrix();
}

// Works on a copy, so the input stays unchanged and is returned as it came when no device is
// executing. The last flag is set just when the device does not use OpenGL texture coordinates and
// renderIntoTexture is nonzero; with OpenGL coordinates it is false whatever the script passes.
void INTERNAL_CALL_GetGPUProjectionMatrix(const Matrix4x4f* projection, uint8_t renderIntoTexture,
                                          Matrix4x4f* result)
{
    Matrix4x4f matrix = *projection;
    const bool openGLClipSpace = GetGraphicsCaps().usesOpenGLTextureCoords;
    if (GfxDevice* device = GetExecutingGfxDevice())
        device->CalculateDeviceProjectionMatrix(matrix, openGLClipSpace, !openGLClipSpace && renderIntoTexture != 0);
    *result = matrix;
}

uint8_t get_wireframe()
{
    GfxDevice* device = GetCurrentGfxDevice();
    // Managed booleans cross as one byte, so the answer is made exactly 1 or 0.
    return device != nullptr && device->GetWireframe() ? 1 : 0;
}

void set_wireframe(uint8_t enable)
{
    if (GfxDevice* device = GetCurrentGfxDevice())
        device->SetWireframe(enable != 0);
}

uint8_t get_sRGBWrite()
{
    GfxDevice* device = GetCurrentGfxDevice();
    return device != nullptr && device->GetSRGBWrite() ? 1 : 0;
}

void set_sRGBWrite(uint8_t enable)
{
    if (GfxDevice* device = GetCurrentGfxDevice())
        device->SetSRGBWrite(enable != 0);
}

uint8_t get_invertCulling()
{
    GfxDevice* device = GetCurrentGfxDevice();
    return device != nullptr && device->GetInvertCulling() ? 1 : 0;
}

void set_invertCulling(uint8_t enable)
{
    if (GfxDevice* device = GetCurrentGfxDevice())
        device->SetInvertCulling(enable != 0);
}

// A second managed name for the same device flag, so this and set_invertCulling overwrite each
// other.
void SetRevertBackfacing(uint8_t enable)
{
    set_invertCulling(enable);
}

void Flush()
{
    if (GfxDevice* device = GetCurrentGfxDevice())
        device->Flush();
}

void InvalidateState()
{
    GfxDevice* device = GetCurrentGfxDevice();
    if (device == nullptr)
        return;
    // The push and pop bracket the call so that matrices it may reset come back afterwards. The
    // device test stands before the push, which keeps the two balanced on the early return.
    GLPushMatrix();
    device->InvalidateState();
    GLPopMatrix();
}

void IssuePluginEvent(int32_t eventID)
{
    if (GfxDevice* device = GetCurrentGfxDevice())
        device->IssuePluginEvent(eventID);
}

void IssuePluginEventInternal(void* callback, int32_t eventID)
{
    // The address is cast without a check, so the caller must pass a function with the signature
    // of NativeRenderingEventFunc.
    if (GfxDevice* device = GetCurrentGfxDevice())
        device->IssuePluginEventWithCallback(reinterpret_cast<NativeRenderingEventFunc>(callback), eventID);
}

void RenderTargetBarrier()
{
    if (GfxDevice* device = GetCurrentGfxDevice())
        device->RenderTargetBarrier();
}
} // namespace GLBindings
