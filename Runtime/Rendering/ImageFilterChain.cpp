// The camera's image filter lists and the chain that runs them over temporary targets.
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Shaders/ImageFilters.h"
#include "Runtime/Textures/RenderTexture.h"

#include <algorithm>

namespace
{
// Gives -1 for null, for an object that is not a component and for a component without a game
// object, so such filters sort ahead of those with a place on an object.
int ComponentIndexOf(Object* object)
{
    Component* component = dynamic_cast<Component*>(object);
    if (component == nullptr)
        return -1;
    const GameObject* owner = component->GetGameObjectPtr();
    return owner != nullptr ? owner->GetComponentIndex(component) : -1;
}

// Temporary targets need render textures of any size.
bool DeviceRendersToTextures()
{
    return GetCurrentGfxDevice() != nullptr && GetGraphicsCaps().npotRenderTextureLevel > 0;
}

bool SurfaceIsMultisampled(const RenderSurfaceHandle& surface)
{
    return surface.IsValid() && surface.object->samples > 1;
}
} // namespace

void Camera::AddImageFilter(const ImageFilter& filter)
{
    m_RenderLoop->imageFilters->AddImageFilter(filter);
}

void Camera::RemoveImageFilter(const ImageFilter& filter)
{
    m_RenderLoop->imageFilters->RemoveImageFilter(filter);
}

// Keeps each list ordered by component index. An equal filter is taken out first, so adding it
// twice moves it instead of running it twice.
void ImageFilters::AddImageFilter(const ImageFilter& filter)
{
    RemoveImageFilter(filter);
    std::vector<ImageFilter>& list = filter.opaque ? m_OpaqueFilters : m_Filters;
    const int index = ComponentIndexOf(filter.component);
    // Behind the last entry that does not come later on the game object.
    auto at = list.begin();
    // Searching from the back puts a filter behind others of the same index: with 1, 2, 2, 5 a new
    // 2 goes before the 5. If every entry comes later, at stays at the beginning.
    for (auto it = list.end(); it != list.begin(); --it)
    {
        if (ComponentIndexOf((it - 1)->component) <= index)
        {
            at = it;
            break;
        }
    }
    list.insert(at, filter);
}

// Both lists are searched, and a filter in neither changes nothing.
void ImageFilters::RemoveImageFilter(const ImageFilter& filter)
{
    std::erase(m_OpaqueFilters, filter);
    std::erase(m_Filters, filter);
}

// Null means there is no pool or it gave no buffer. The texture is the pool's and has to go back
// through ReleaseTarget. A sample count of 0 is raised to 1.
RenderTexture* ImageFilters::MakeTarget(bool depth, bool hdr, int antiAliasing) const
{
    TempBufferManager* pool = GetTempBufferManager();
    if (pool == nullptr)
        return nullptr;
    TempBufferDesc desc;
    desc.width = -1;
    desc.height = -1;
    desc.depthFormat = depth ? kDepthFormat24 : kDepthFormatNone;
    desc.colorFormat = hdr ? kRTFormatDefaultHDR : kRTFormatDefault;
    desc.antiAliasing = std::max(1, antiAliasing);
    RenderTexture* texture = pool->GetTempBuffer(desc);
    if (texture == nullptr)
        return nullptr;
    texture->SetName("ImageEffects Temp");
    texture->CorrectVerticalTexelSize(true);
    return texture;
}

// Takes null, so callers need no test. It does not clear members that still point at the texture;
// that is left to the caller.
void ImageFilters::ReleaseTarget(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    if (TempBufferManager* pool = GetTempBufferManager())
        pool->ReleaseTempBuffer(texture);
}

// Makes the two targets that DoRender passes the picture between. They stay as they were when
// there is no filter and no forced intermediate, or when the device cannot render to textures.
void ImageFilters::Prepare(bool forceIntermediate, bool hdr, int antiAliasing)
{
    if (!HasFilters() && !forceIntermediate)
        return;
    if (!DeviceRendersToTextures())
    {
        static bool s_Logged = false;
        if (!s_Logged)
            ErrorString("can't use image filters (npot-RT are not supported or RT are disabled completely)");
        s_Logged = true;
        return;
    }
    m_FirstTarget = MakeTarget(true, hdr, antiAliasing);
    // The opaque filters write their result to the second target, so one filter among them that
    // converts to LDR is enough to make that target LDR. The first target keeps the caller's
    // format.
    const bool opaqueToLDR = std::any_of(m_OpaqueFilters.begin(), m_OpaqueFilters.end(),
                                         [](const ImageFilter& f) { return f.transformsToLDR; });
    m_SecondTarget = MakeTarget(false, hdr && !opaqueToLDR, antiAliasing);
}

// Tells the later pass where the opaque pass left the picture. The condition has to match the
// choice of output in DoRender: the second target is used only if opaque filters exist and either
// the intermediate is forced or other filters follow and the camera does not draw directly to the
// screen.
RenderTexture* ImageFilters::GetSourceAfterOpaque(bool forceIntermediate, bool directToScreen) const
{
    if (m_OpaqueFilters.empty() || (m_Filters.empty() && !forceIntermediate) ||
        (directToScreen && !forceIntermediate))
        return m_FirstTarget;
    return m_SecondTarget;
}

RenderTexture* ImageFilters::ReplaceWithLDRTarget(RenderTexture* old)
{
    if (old == nullptr)
        return nullptr;
    // The new target is taken while the old one is still held, so the pool cannot hand the same
    // texture back. Members that named the old texture then follow to the new one.
    RenderTexture* fresh = MakeTarget(false, false, 1);
    ReleaseTarget(old);
    if (old == m_FirstTarget)
        m_FirstTarget = fresh;
    if (old == m_SecondTarget)
        m_SecondTarget = fresh;
    return fresh;
}

void ImageFilters::DoRender(ShaderStateContext& context, RenderTexture* destination, bool forceIntermediate,
                            bool opaque, bool directToScreen, bool hdr)
{
    if (!DeviceRendersToTextures())
        return;
    GfxDevice& device = *GetCurrentGfxDevice();
    const GraphicsCaps& caps = GetGraphicsCaps();
    Camera* camera = GetRenderManager().GetCurrentCameraPtr();
    m_LastTarget = RenderTexture::GetActive(0);

    RenderTexture* source = nullptr;
    RenderTexture* output = destination;
    if (opaque)
    {
        source = m_FirstTarget;
        if ((!m_Filters.empty() && !directToScreen) || forceIntermediate)
            output = m_SecondTarget;
    }
    else
    {
        source = GetSourceAfterOpaque(forceIntermediate, directToScreen);
    }

    ImageFilterChainState& chain = GetImageFilterChainState();
    // The chain state is global. The copy is put back at the end, so a chain started inside a
    // callback leaves the outer one as it was.
    const ImageFilterChainState saved = chain;
    chain.insideChain = false;
    chain.chainSource = source;
    chain.chainDestination = output;

    // The first and second targets are exempt, since they have to last until the non-opaque pass
    // is over.
    const auto releaseTemporary = [this](RenderTexture* texture) {
        if (texture != nullptr && texture != m_FirstTarget && texture != m_SecondTarget)
            ReleaseTarget(texture);
    };
    // Callbacks may change the lists: the chain runs the lists as they were.
    const std::vector<ImageFilter> filters = opaque ? m_OpaqueFilters : m_Filters;
    // Tells whether the picture is still HDR at this step, while hdr keeps what the caller asked
    // for.
    bool hdrActive = hdr;
    RenderTexture* spare = nullptr;
    bool ran = false;
    for (size_t i = 0; i < filters.size(); ++i)
    {
        const ImageFilter& filter = filters[i];
        RenderTexture* target = output;
        // Every filter but the last writes to a spare. With three filters the first reads the
        // source and writes a new temporary, the second writes back into the old source, and the
        // third writes to output.
        if (i + 1 < filters.size())
        {
            // From here on the picture is LDR, so an HDR spare is exchanged. If there is no spare
            // yet, the one made below is LDR already.
            if (filter.transformsToLDR && hdrActive)
            {
                hdrActive = false;
                spare = ReplaceWithLDRTarget(spare);
            }
            if (spare == nullptr)
                spare = MakeTarget(false, hdrActive, 1);
            target = spare;
        }

        chain.insideChain = true;
        RenderSurfaceHandle color;
        RenderSurfaceHandle depth;
        if (GetTargetSurfaces(target, color, depth))
        {
            if (forceIntermediate && target == output && caps.hasMultiSampleAutoResolve &&
                SurfaceIsMultisampled(color))
            {
                device.SetSurfaceFlags(color, 4, 4);
                if (depth.IsValid())
                    device.SetSurfaceFlags(depth, 4, 4);
            }
            const bool backBufferColor = color.object == device.GetBackBufferColorSurface().object;
            // Whatever the target held is dropped before the filter draws, so a filter that leaves
            // pixels unwritten leaves them undefined. The back buffer's colour is kept.
            if (color.IsValid() && !backBufferColor)
                device.DiscardContents(color);
            // Depth shared with the source or the back buffer may still be needed, so it is not
            // discarded like a depth surface of the target's own.
            const bool sharedDepth =
                (source != nullptr && depth.object == source->GetDepthSurface().object && depth.IsValid()) ||
                depth.object == device.GetBackBufferDepthSurface().object;
            if (sharedDepth)
                device.ClearSurfaceLoadFlag(depth);
            else if (depth.IsValid())
                device.DiscardContents(depth);
            if (filter.callback != nullptr)
                filter.callback(filter.component, source, target);
            ran = true;
        }
        chain.insideChain = false;

        if (filter.transformsToLDR && hdr && !hdrActive)
        {
            // The HDR picture is not read again: back to the pool at once.
            if (source == m_FirstTarget)
                m_FirstTarget = nullptr;
            if (source == m_SecondTarget)
                m_SecondTarget = nullptr;
            ReleaseTarget(source);
            source = nullptr;
        }
        else if (source != nullptr)
        {
            source->CorrectVerticalTexelSize(true);
        }
        // A spare the step did not write is dropped by the swap: back to the pool with it.
        if (spare != nullptr && spare != target && spare != source)
            releaseTemporary(spare);
        // The texture just read becomes the next one to write, and the one just written the next
        // to read. After an HDR source was released the spare is null, and the next step makes an
        // LDR one.
        spare = source;
        source = target;
    }

    bool copied = false;
    // With a forced intermediate and no filter to move it, the picture still has to reach the
    // destination, so it is copied.
    if (!opaque && filters.empty() && forceIntermediate)
    {
        if (caps.hasMultiSampleAutoResolve && camera != nullptr)
            camera->PrepareResolveTarget(destination);
        BlitCopy(context, source, destination);
        copied = true;
    }

    RenderSurfaceHandle activeDepth = device.GetActiveRenderDepthSurface();
    // Binds the chain source's depth beside the active colour, so that later drawing tests against
    // that depth. Size and sample count have to match, as colour and depth are used together.
    if (chain.chainSource != nullptr && chain.chainDestination != nullptr && chain.chainSource->IsCreated())
    {
        RenderSurfaceHandle sourceDepth = chain.chainSource->GetDepthSurface();
        if (sourceDepth.IsValid() && sourceDepth.object != activeDepth.object && activeDepth.IsValid() &&
            sourceDepth.object->samples == activeDepth.object->samples &&
            sourceDepth.object->width == activeDepth.object->width &&
            sourceDepth.object->height == activeDepth.object->height)
        {
            RenderSurfaceHandle activeColor = device.GetActiveRenderColorSurface(0);
            RenderTexture* owners[1] = {RenderTexture::GetActive(0)};
            RenderTexture::SetActiveSurfaces(1, &activeColor, sourceDepth, owners, 0, -1, 0, 0);
        }
    }

    if (ran || copied)
        m_LastTarget = destination;

    // After the loop source is the last texture written and spare the last one read. Temporaries
    // go back to the pool, but never the destination or the output.
    if (spare != source)
        releaseTemporary(spare);
    if (source != destination && source != output)
        releaseTemporary(source);
    // The opaque pass keeps both targets for the pass that follows. The non-opaque one returns
    // them and clears the pointers, so a released texture is not used in the next frame.
    if (!opaque)
    {
        // m_LastTarget must not go on naming a texture that is about to return to the pool.
        if (m_LastTarget == m_SecondTarget && m_SecondTarget != destination)
            m_LastTarget = nullptr;
        ReleaseTarget(m_FirstTarget);
        ReleaseTarget(m_SecondTarget);
        m_FirstTarget = nullptr;
        m_SecondTarget = nullptr;
    }
    chain = saved;
}
