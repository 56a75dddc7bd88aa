/*
 * Keeps a stack of nested clip rectangles and puts the mouse and the drawing projection into the
 * local space of the top one. BeginOnGUI records the absolute mouse and pushes a root, Push and
 * Pop change the top, and EndOnGUI takes an entry off and gives the event its absolute mouse back.
 * Every change that leaves a clip on top finishes in Apply, which rewrites the event and, on
 * repaint, sets up the device. The GUIClip functions forward to the current display's stack. The
 * last part maintains a small alpha texture and the matrix that stretches it over the visible
 * area.
 */
#include "Runtime/IMGUI/GUIClip.h"

#include "Platform/Windows/Screen/ScreenManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Player/InputEvent.h"
#include "Runtime/Shaders/Properties/FastPropertyName.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture2D.h"

#include <cmath>
#include <limits>

namespace
{
// The root every pass starts with: far larger than any screen, offset so its origin is (0, 0).
const GUIClipRecord kRootClip{Rectf(-10000.0f, -10000.0f, 40000.0f, 40000.0f),
                              Rectf(-10000.0f, -10000.0f, 40000.0f, 40000.0f),
                              Vector2f(10000.0f, 10000.0f), Vector2f(0.0f, 0.0f), Vector2f(0.0f, 0.0f)};

Vector2f Position(const Rectf& rect)
{
    return Vector2f(rect.x, rect.y);
}

Matrix4x4f Identity()
{
    Matrix4x4f m;
    m.SetIdentity();
    return m;
}

// One shared record for the process, not one per display, since the texture and its matrix are set
// globally.
struct ClipTextureState
{
    // Created by InitializeGUIClipTexture and deleted by DestroyGUIClipTexture; null before the
    // first and after the second.
    Texture2D* texture = nullptr;
    Rectf lastRect{0.0f, 0.0f, 0.0f, 0.0f};
    // Stays true after the texture is destroyed, so creating it again does not register the
    // clean-up twice.
    bool cleanupRegistered = false;
};

ClipTextureState& ClipTexture()
{
    static ClipTextureState state;
    return state;
}
} // namespace

// Treats p as lying at z = 0 and divides by the resulting w, so perspective terms count. With a
// scale of 2 and a translation of 10, (5, 5) becomes (20, 20). A w too close to zero gives (0, 0)
// instead of a huge or infinite point.
Vector2f GUIClipTransformPoint(const Matrix4x4f& m, const Vector2f& p)
{
    const float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 3);
    if (std::fabs(w) <= 1.0000000116860974e-7f)
        return Vector2f(0.0f, 0.0f);
    return Vector2f((m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 3)) / w,
                    (m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 3)) / w);
}

GUIClipStack::GUIClipStack()
{
    m_Matrix.SetIdentity();
    m_InverseMatrix.SetIdentity();
}

// Expects the event's mouse in absolute coordinates. The previous position is rebuilt from the
// delta here, because Apply overwrites both event fields for each clip. Leftover entries from an
// earlier pass are dropped.
void GUIClipStack::BeginOnGUI(InputEvent& event, float pixelsPerPoint)
{
    m_AbsoluteMousePosition = event.mousePosition;
    m_AbsoluteLastMousePosition = event.mousePosition - event.mouseDelta;
    m_Matrix.SetIdentity();
    m_InverseMatrix.SetIdentity();
    MapAbsoluteMouse();
    m_Entries.clear();
    m_Entries.push_back(kRootClip);
    Apply(event, pixelsPerPoint);
}

// The rectangle is given in the parent's local space. It is moved to screen space, cut to the
// parent and stored with the offset that leads back to local coordinates. An empty stack refuses
// the push, as there is no parent to measure from.
void GUIClipStack::Push(InputEvent& event, const Rectf& r, Vector2f scroll, const Vector2f& renderOffset,
                        bool resetOffset, float pixelsPerPoint)
{
    if (m_Entries.empty())
    {
        ErrorString("GUIClip pushing empty stack not allowed.");
        return;
    }
    const GUIClipRecord& parent = m_Entries.back();
    const Rectf& p = parent.screenRect;
    float minX = r.x + p.x + parent.scrollOffset.x;
    float maxX = (r.x + r.width) + p.x + parent.scrollOffset.x;
    float minY = r.y + p.y + parent.scrollOffset.y;
    float maxY = (r.y + r.height) + p.y + parent.scrollOffset.y;
    // Cutting the left or top edge moves the cut-off part into the scroll, so local coordinates
    // still count from the uncut corner. With an unscrolled parent at x 100, pushing x -20 and
    // width 100 gives minX 80; it becomes minX 100, scroll -20 and width 80, and a mouse at 100
    // reads as local 20.
    if (p.x > minX)
    {
        scroll.x += minX - p.x;
        minX = p.x;
    }
    if (p.y > minY)
    {
        scroll.y += minY - p.y;
        minY = p.y;
    }
    if (maxX > p.x + p.width)
        maxX = p.x + p.width;
    if (maxY > p.y + p.height)
        maxY = p.y + p.height;
    // A clip wholly outside its parent collapses to size zero rather than a negative one; Apply
    // then finds no mouse position inside it.
    if (minX >= maxX)
        maxX = minX;
    if (minY >= maxY)
        maxY = minY;
    float width = maxX - minX;
    float height = maxY - minY;

    GUIClipRecord entry;
    entry.pushedRect = r;
    if (!resetOffset)
    {
        entry.screenRect = Rectf(minX, minY, width, height);
        entry.scrollOffset = scroll;
        entry.accumulatedScroll = parent.accumulatedScroll + scroll;
        entry.renderOffset = parent.renderOffset + renderOffset;
    }
    else
    {
        // The small addend avoids dividing by zero at scale 0. A scale of 2 gives a factor of
        // about 0.5, so a clip at x 0 with width 100 becomes x 25, width 50, shrunk about its
        // centre. The scroll offset comes from the matrix translation in this branch, not from the
        // scroll argument.
        const float gx = 1.0f / (m_Matrix.Get(0, 0) + 0.000001f);
        const float gy = 1.0f / (m_Matrix.Get(1, 1) + 0.000001f);
        minX += (1.0f - gx) * width * 0.5f;
        minY += (1.0f - gy) * height * 0.5f;
        width *= gx;
        height *= gy;
        const Vector2f t(m_Matrix.Get(0, 3) * gx, m_Matrix.Get(1, 3) * gy);
        entry.screenRect = Rectf(minX, minY, width, height);
        entry.scrollOffset = t;
        entry.accumulatedScroll = parent.accumulatedScroll + t;
        // Replaces the parent's render offset instead of adding to it. SetupDevice subtracts this
        // value from screenRect, so the clip's own position cancels out and only t and
        // renderOffset move the drawing.
        entry.renderOffset = Vector2f(minX + t.x + renderOffset.x, minY + t.y + renderOffset.y);
    }
    // The parent reference must not be read after this, because adding an entry may move the
    // existing ones.
    m_Entries.push_back(entry);
    Apply(event, pixelsPerPoint);
}

// The root cannot be popped here; only EndOnGUI may remove it, so a successful Pop always leaves
// an entry for Apply.
void GUIClipStack::Pop(InputEvent& event, float pixelsPerPoint)
{
    if (m_Entries.size() < 2)
    {
        ErrorString("Invalid GUIClip stack popping");
        return;
    }
    m_Entries.pop_back();
    Apply(event, pixelsPerPoint);
}

void GUIClipStack::EndOnGUI(InputEvent& event)
{
    // Used and ignored events may end with an unbalanced stack without an error. Only one entry is
    // removed below; any others stay until the next BeginOnGUI clears them.
    if (m_Entries.size() != 1 && event.type != InputEvent::kIgnore && event.type != InputEvent::kUsed)
    {
        if (m_Entries.empty())
        {
            ErrorString("GUI Error: You are popping more GUIClips than you are pushing. Make sure they are balanced)");
            return;
        }
        ErrorString("GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced)");
    }
    if (!m_Entries.empty())
        m_Entries.pop_back();
    // Undoes the mapping done by Apply: position minus last position is the delta the event had at
    // BeginOnGUI.
    event.mousePosition = m_AbsoluteMousePosition;
    event.mouseDelta = m_AbsoluteMousePosition - m_AbsoluteLastMousePosition;
}

void GUIClipStack::Reapply(InputEvent& event, float pixelsPerPoint)
{
    if (!m_Entries.empty())
        Apply(event, pixelsPerPoint);
}

// The inverse is computed first, so a matrix that cannot be inverted leaves the old pair in use.
// The mouse must be mapped again before Apply, which reads only the mapped positions. Clips
// already on the stack keep their rectangles.
void GUIClipStack::SetMatrix(InputEvent& event, const Matrix4x4f& matrix, float pixelsPerPoint)
{
    Matrix4x4f inverse;
    if (!InvertMatrix4x4Full(matrix, inverse))
    {
        ErrorString("Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. Did you "
                    "scale by 0 on Z-axis?");
        return;
    }
    m_Matrix = matrix;
    m_InverseMatrix = inverse;
    MapAbsoluteMouse();
    if (!m_Entries.empty())
        Apply(event, pixelsPerPoint);
}

void GUIClipStack::MapAbsoluteMouse()
{
    m_MappedMousePosition = GUIClipTransformPoint(m_InverseMatrix, m_AbsoluteMousePosition);
    m_MappedLastMousePosition = GUIClipTransformPoint(m_InverseMatrix, m_AbsoluteLastMousePosition);
}

// Needs a non-empty stack, which every caller ensures, and mapped mouse positions that match the
// current matrix.
void GUIClipStack::Apply(InputEvent& event, float pixelsPerPoint)
{
    const GUIClipRecord& top = m_Entries.back();
    const Rectf& s = top.screenRect;
    const Vector2f p = m_MappedMousePosition;
    // Right and bottom edges are outside: a clip at x 100 with width 200 contains 100 but not 300,
    // so adjoining clips do not both claim the mouse.
    m_Enabled = p.x >= s.x && p.x < s.x + s.width && p.y >= s.y && p.y < s.y + s.height;
    event.mousePosition = p - top.scrollOffset - Position(s);
    // A scroll-wheel event keeps its mouseDelta, which holds the wheel movement and not a distance
    // between two mouse positions.
    if (event.type != InputEvent::kScrollWheel)
    {
        const Vector2f last = m_MappedLastMousePosition - top.scrollOffset - Position(s);
        event.mouseDelta = event.mousePosition - last;
    }
    // The visible part in local coordinates: a scroll of -20 and a width of 80 show local 20 to
    // 100. Set before SetupDevice, which hands it to SetGUIClipMatrix.
    m_VisibleRect = Rectf(-top.scrollOffset.x, -top.scrollOffset.y, s.width, s.height);
    if (event.type == InputEvent::kRepaint)
        SetupDevice(top, pixelsPerPoint);
}

// The viewport stays the whole target; the clip is placed through the projection alone. Take a
// clip at x 100, width 200, on an 800-wide target, with identity matrix, no offsets and one pixel
// per point. Then a is 0.25, local 0 moves to 25, and 25 of the 0 to 200 range is one eighth of
// the target, pixel 100.
void GUIClipStack::SetupDevice(const GUIClipRecord& top, float pixelsPerPoint) const
{
    GfxDevice* device = GetCurrentGfxDevice();
    if (device == nullptr)
        return;
    Rectf rect = top.screenRect;
    rect.width = std::max(rect.width, 0.0f);
    rect.height = std::max(rect.height, 0.0f);
    rect.x -= top.renderOffset.x;
    rect.y -= top.renderOffset.y;

    int width = 0;
    int height = 0;
    // An active render texture takes precedence over the screen, since that is where the drawing
    // goes.
    if (RenderTexture* target = RenderTexture::GetActive())
    {
        width = target->GetWidth();
        height = target->GetHeight();
    }
    else if (ScreenManager* screen = GetScreenManager())
    {
        width = screen->GetWidth();
        height = screen->GetHeight();
    }
    const float a = rect.width / static_cast<float>(width);
    const float b = rect.height / static_cast<float>(height);
    const Vector2f cd = GUIClipTransformPoint(m_Matrix, Position(rect));
    Matrix4x4f m1;
    m1.SetScale(Vector3f(a, b, 1.0f));
    m1.Get(0, 3) = a * cd.x;
    m1.Get(1, 3) = b * cd.y;

    device->SetViewport(RectInt{0, 0, width, height});
    const Vector2f xy = GUIClipTransformPoint(m_Matrix, Vector2f(-top.scrollOffset.x, -top.scrollOffset.y));
    const float x = xy.x * a;
    const float y = xy.y * b;
    Matrix4x4f projection;
    projection.SetOrtho(x, x + top.screenRect.width / pixelsPerPoint, y + top.screenRect.height / pixelsPerPoint, y,
                        -1.0f, 100.0f);
    Matrix4x4f transform = m1;
    transform *= m_Matrix;
    projection *= transform;
    device->SetProjectionMatrix(projection);
    device->SetViewMatrix(Identity());
    SetGUIClipMatrix(m_VisibleRect);
}

Vector2f GUIClipStack::UnclipPoint(const Vector2f& point) const
{
    if (m_Entries.empty())
        return Vector2f(0.0f, 0.0f);
    const GUIClipRecord& top = m_Entries.back();
    return GUIClipTransformPoint(m_Matrix, point) + top.scrollOffset + Position(top.screenRect);
}

Vector2f GUIClipStack::ClipPoint(const Vector2f& point) const
{
    if (m_Entries.empty())
        return Vector2f(0.0f, 0.0f);
    const GUIClipRecord& top = m_Entries.back();
    return GUIClipTransformPoint(m_InverseMatrix, point) - top.scrollOffset - Position(top.screenRect);
}

// Moves the rectangle by the top clip's offsets only; unlike UnclipPoint, it does not apply the
// matrix.
Rectf GUIClipStack::UnclipRect(const Rectf& rect) const
{
    if (m_Entries.empty())
        return Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    const GUIClipRecord& top = m_Entries.back();
    return Rectf(rect.x + top.scrollOffset.x + top.screenRect.x, rect.y + top.scrollOffset.y + top.screenRect.y,
                 rect.width, rect.height);
}

// Subtracts the scroll summed down the stack by Push, not just the top clip's own scrollOffset.
// The matrix is not applied.
Rectf GUIClipStack::ClipRect(const Rectf& rect) const
{
    if (m_Entries.empty())
        return Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    const GUIClipRecord& top = m_Entries.back();
    return Rectf(rect.x - top.accumulatedScroll.x - top.screenRect.x,
                 rect.y - top.accumulatedScroll.y - top.screenRect.y, rect.width, rect.height);
}

// The rectangle as it was passed to Push, in the parent's space and before cutting; GetTopmostRect
// gives the cut one in screen space.
Rectf GUIClipStack::GetTopRect() const
{
    return m_Entries.empty() ? Rectf(0.0f, 0.0f, 0.0f, 0.0f) : m_Entries.back().pushedRect;
}

Rectf GUIClipStack::GetTopmostRect() const
{
    return m_Entries.empty() ? Rectf(0.0f, 0.0f, 0.0f, 0.0f) : m_Entries.back().screenRect;
}

// ---- the current display's stack

namespace GUIClip
{
namespace
{
// May be null; the functions below then do nothing, or return zero, false or the identity matrix.
DisplayGUIState* Current()
{
    return GetCurrentGUIState();
}
} // namespace

void BeginOnGUI(InputEvent& event)
{
    if (DisplayGUIState* state = Current())
        state->clip.BeginOnGUI(event, state->pixelsPerPoint);
}

void EndOnGUI(InputEvent& event)
{
    if (DisplayGUIState* state = Current())
        state->clip.EndOnGUI(event);
}

void Push(InputEvent& event, const Rectf& screenRect, const Vector2f& scrollOffset, const Vector2f& renderOffset,
          bool resetOffset)
{
    if (DisplayGUIState* state = Current())
        state->clip.Push(event, screenRect, scrollOffset, renderOffset, resetOffset, state->pixelsPerPoint);
}

void Pop(InputEvent& event)
{
    if (DisplayGUIState* state = Current())
        state->clip.Pop(event, state->pixelsPerPoint);
}

void Reapply(InputEvent& event)
{
    if (DisplayGUIState* state = Current())
        state->clip.Reapply(event, state->pixelsPerPoint);
}

void SetMatrix(InputEvent& event, const Matrix4x4f& matrix)
{
    if (DisplayGUIState* state = Current())
        state->clip.SetMatrix(event, matrix, state->pixelsPerPoint);
}

Matrix4x4f GetMatrix()
{
    DisplayGUIState* state = Current();
    return state != nullptr ? state->clip.GetMatrix() : Identity();
}

Vector2f ClipPoint(const Vector2f& point)
{
    DisplayGUIState* state = Current();
    return state != nullptr ? state->clip.ClipPoint(point) : Vector2f(0.0f, 0.0f);
}

Vector2f UnclipPoint(const Vector2f& point)
{
    DisplayGUIState* state = Current();
    return state != nullptr ? state->clip.UnclipPoint(point) : Vector2f(0.0f, 0.0f);
}

Rectf ClipRect(const Rectf& rect)
{
    DisplayGUIState* state = Current();
    return state != nullptr ? state->clip.ClipRect(rect) : Rectf(0.0f, 0.0f, 0.0f, 0.0f);
}

Rectf UnclipRect(const Rectf& rect)
{
    DisplayGUIState* state = Current();
    return state != nullptr ? state->clip.UnclipRect(rect) : Rectf(0.0f, 0.0f, 0.0f, 0.0f);
}

Rectf GetTopRect()
{
    DisplayGUIState* state = Current();
    return state != nullptr ? state->clip.GetTopRect() : Rectf(0.0f, 0.0f, 0.0f, 0.0f);
}

Rectf GetTopmostRect()
{
    DisplayGUIState* state = Current();
    return state != nullptr ? state->clip.GetTopmostRect() : Rectf(0.0f, 0.0f, 0.0f, 0.0f);
}

Rectf GetVisibleRect()
{
    DisplayGUIState* state = Current();
    return state != nullptr ? state->clip.GetVisibleRect() : Rectf(0.0f, 0.0f, 0.0f, 0.0f);
}

bool GetEnabled()
{
    DisplayGUIState* state = Current();
    return state != nullptr && state->clip.GetEnabled();
}

Vector2f GetAbsoluteMousePosition()
{
    DisplayGUIState* state = Current();
    return state != nullptr ? state->clip.GetAbsoluteMousePosition() : Vector2f(0.0f, 0.0f);
}

void Clear()
{
    if (DisplayGUIState* state = Current())
        state->clip.Clear();
}
} // namespace GUIClip

// ---- the clip texture and its matrix

void SetGUIClipMatrix(const Rectf& r)
{
    ClipTextureState& clip = ClipTexture();
    clip.lastRect = r;
    const float infinity = std::numeric_limits<float>::infinity();
    Matrix4x4f m;
    for (float& value : m.m_Data)
        value = 0.0f;
    m.Get(0, 0) = r.width > 0.0f ? 0.875f / r.width : infinity;
    m.Get(1, 1) = r.height > 0.0f ? 0.875f / r.height : infinity;
    m.Get(0, 3) = 0.0625f - r.x * m.Get(0, 0);
    m.Get(1, 3) = 0.0625f - r.y * m.Get(1, 1);
    m.Get(2, 2) = 0.0f;
    m.Get(2, 3) = 1.0f;
    m.Get(3, 3) = 1.0f;
    if (GfxDevice* device = GetCurrentGfxDevice())
        device->GetBuiltinParamValues().SetMatrixParam(kShaderMatGUIClipTextureMatrix, m);
}

Rectf GetLastGUIClipRect()
{
    return ClipTexture().lastRect;
}

namespace
{
// Opaque except for a one-texel border: at 16 by 16, texels 1 to 14 are 255, and 0 and 15 are 0.
// SetGUIClipMatrix depends on this border and size, so change them together.
void ClipTexel(Texture2D*, uint8_t* out, int x, int y, int width, int height)
{
    *out = x > 0 && x < width - 1 && y > 0 && y < height - 1 ? 255 : 0;
}

void DestroyGUIClipTexture()
{
    ClipTextureState& clip = ClipTexture();
    if (clip.texture != nullptr)
        DeleteObjectImmediate(clip.texture);
    // Clearing the pointer lets InitializeGUIClipTexture build the texture again later.
    clip.texture = nullptr;
}
} // namespace

// Does nothing while the texture exists. If creation fails the pointer stays null, so a later call
// tries again.
void InitializeGUIClipTexture()
{
    ClipTextureState& clip = ClipTexture();
    if (clip.texture != nullptr)
        return;
    clip.texture = CreateBuiltinTexture2D("NimboGUIClip", 16, 16, kTexFormatAlpha8, &ClipTexel, 0, false);
    if (clip.texture == nullptr)
        return;
    clip.texture->SetFilterMode(0);
    clip.texture->SetWrapMode(1);
    clip.texture->ApplySettings();
    if (!clip.cleanupRegistered)
        GetEngineEventCallbacks().engineCleanup.Register(&DestroyGUIClipTexture);
    clip.cleanupRegistered = true;
    static FastPropertyName s_ClipTextureName;
    if (!s_ClipTextureName.IsValid())
        s_ClipTextureName.Init("_GUIClipTexture");
    SetGlobalTexture(s_ClipTextureName.index, clip.texture);
}

Texture2D* GetGUIClipTexture()
{
    return ClipTexture().texture;
}
