// The engine's managed assembly "NimboEngine.dll": the tracker of driven rect-transform values
// (RectTransform itself is declared with Transform).
using System;
using System.Runtime.CompilerServices;

namespace NimboEngine
{
    [Flags]
    public enum DrivenTransformProperties
    {
        None = 0,
        All = -1,
        AnchoredPositionX = 2,
        AnchoredPositionY = 4,
        AnchoredPositionZ = 8,
        Rotation = 16,
        ScaleX = 32,
        ScaleY = 64,
        ScaleZ = 128,
        AnchorMinX = 256,
        AnchorMinY = 512,
        AnchorMaxX = 1024,
        AnchorMaxY = 2048,
        SizeDeltaX = 4096,
        SizeDeltaY = 8192,
        PivotX = 16384,
        PivotY = 32768,
        AnchoredPosition = 6,
        AnchoredPosition3D = 14,
        Scale = 224,
        AnchorMin = 768,
        AnchorMax = 3072,
        Anchors = 3840,
        SizeDelta = 12288,
        Pivot = 49152,
    }

    // What the editor records of driven values; the player keeps nothing.
    public struct DrivenRectTransformTracker
    {
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool CanRecordModifications();
        public void Add(Object driver, RectTransform rectTransform, DrivenTransformProperties drivenProperties) {}
        public void Clear() {}
    }
}
