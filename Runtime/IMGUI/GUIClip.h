#pragma once
// The GUI clip stack of one display: the rectangles scroll views, groups and windows push, the
// GUI matrix and its inverse. While a rectangle is on top the event's mouse position is in its
// coordinates and `enabled` says whether the mouse lies inside it; in a repaint every apply also
// sets the current device's viewport, projection, view and GUI clip texture matrix, so drawing
// lands in the rectangle and is cut at its border. Pushing on an empty stack, popping the root
// and an unbalanced end are logged and change nothing further; a matrix without an inverse is
// refused. All arithmetic is single-precision, each sum rounded before the next operation.
// Main thread only; the device calls go to the main thread's current device.
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"

#include <cstdint>
#include <vector>

class InputEvent;
class Texture2D;

struct GUIClipRecord
{
    Rectf screenRect;         // clipped, absolute GUI coordinates
    Rectf pushedRect;         // as pushed, in the parent's coordinates
    Vector2f scrollOffset;    // after clipping
    Vector2f accumulatedScroll;
    Vector2f renderOffset;
};

class GUIClipStack
{
public:
    GUIClipStack();

    // Start of a pass: the event's position (and its position minus its delta) become the
    // absolute ones, the matrix identity, and the root entry alone is applied.
    void BeginOnGUI(InputEvent& event, float pixelsPerPoint);
    void Push(InputEvent& event, const Rectf& screenRect, Vector2f scrollOffset, const Vector2f& renderOffset,
              bool resetOffset, float pixelsPerPoint);
    void Pop(InputEvent& event, float pixelsPerPoint);
    void EndOnGUI(InputEvent& event);
    void Reapply(InputEvent& event, float pixelsPerPoint);
    void SetMatrix(InputEvent& event, const Matrix4x4f& matrix, float pixelsPerPoint);
    const Matrix4x4f& GetMatrix() const { return m_Matrix; }
    // Cuts the entries to none without a message (a pass ended by an exception).
    void Clear() { m_Entries.clear(); }

    Vector2f UnclipPoint(const Vector2f& point) const;
    Vector2f ClipPoint(const Vector2f& point) const;
    Rectf UnclipRect(const Rectf& rect) const;
    Rectf ClipRect(const Rectf& rect) const;
    Rectf GetTopRect() const;
    Rectf GetTopmostRect() const;
    Rectf GetVisibleRect() const { return m_VisibleRect; }
    bool GetEnabled() const { return m_Enabled != 0; }
    Vector2f GetAbsoluteMousePosition() const { return m_AbsoluteMousePosition; }
    size_t GetCount() const { return m_Entries.size(); }
    const GUIClipRecord& GetTop() const { return m_Entries.back(); }

private:
    void Apply(InputEvent& event, float pixelsPerPoint);
    void SetupDevice(const GUIClipRecord& top, float pixelsPerPoint) const;
    void MapAbsoluteMouse();

    std::vector<GUIClipRecord> m_Entries;
    Matrix4x4f m_Matrix;
    Matrix4x4f m_InverseMatrix;
    Vector2f m_AbsoluteMousePosition{0.0f, 0.0f};
    Vector2f m_AbsoluteLastMousePosition{0.0f, 0.0f};
    // The two absolute positions under the inverse matrix: they change only with the matrix or a
    // new pass, so every apply in between reads them instead of transforming again.
    Vector2f m_MappedMousePosition{0.0f, 0.0f};
    Vector2f m_MappedLastMousePosition{0.0f, 0.0f};
    Rectf m_VisibleRect{0.0f, 0.0f, 0.0f, 0.0f};
    int32_t m_Enabled = 0;
};

// The matrix applied to (x, y, 0, 1) with the perspective divide; (0, 0) when |w| is below the
// float epsilon of 1e-7.
Vector2f GUIClipTransformPoint(const Matrix4x4f& matrix, const Vector2f& point);

// The operations on the current display's stack and current event (GetCurrentGUIState); they do
// nothing while the module's display states do not exist.
namespace GUIClip
{
void BeginOnGUI(InputEvent& event);
void EndOnGUI(InputEvent& event);
void Push(InputEvent& event, const Rectf& screenRect, const Vector2f& scrollOffset, const Vector2f& renderOffset,
          bool resetOffset);
void Pop(InputEvent& event);
void Reapply(InputEvent& event);
void SetMatrix(InputEvent& event, const Matrix4x4f& matrix);
Matrix4x4f GetMatrix();
Vector2f ClipPoint(const Vector2f& point);
Vector2f UnclipPoint(const Vector2f& point);
Rectf ClipRect(const Rectf& rect);
Rectf UnclipRect(const Rectf& rect);
Rectf GetTopRect();
Rectf GetTopmostRect();
Rectf GetVisibleRect();
bool GetEnabled();
Vector2f GetAbsoluteMousePosition();
void Clear();
} // namespace GUIClip

// Stores the matrix mapping r onto texels 1 to 15 of the clip texture in the current device's
// built-in GUI clip texture matrix (positive infinity on an axis whose size is not positive).
void SetGUIClipMatrix(const Rectf& r);
// The rectangle last given to SetGUIClipMatrix.
Rectf GetLastGUIClipRect();
// Makes the 16 x 16 alpha texture "NimboGUIClip" (255 inside, 0 on its one-texel border; point
// filter, clamp) once and publishes it as the global "_GUIClipTexture". It lives until the
// engine's clean-up.
void InitializeGUIClipTexture();
// Null before InitializeGUIClipTexture.
Texture2D* GetGUIClipTexture();
