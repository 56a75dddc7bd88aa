// The engine's managed assembly "NimboEngine.dll": the value types with exactly the memory layout of the engine's own.
using System;
using System.Collections;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using System.Text;

// Fields the engine reads and writes from native code look unused to the compiler.
#pragma warning disable 169, 414, 649

namespace NimboEngine
{
    // Records with exactly the memory layout of the engine's own.
    [StructLayout(LayoutKind.Sequential)] public struct Vector2 { public float x, y; }

    [StructLayout(LayoutKind.Sequential)] public struct Vector3 { public float x, y, z; }
    [StructLayout(LayoutKind.Sequential)] public struct Vector4 { public float x, y, z, w; }
    [StructLayout(LayoutKind.Sequential)] public struct Quaternion { public float x, y, z, w; }
    [StructLayout(LayoutKind.Sequential)] public struct Rect { public float m_XMin, m_YMin, m_Width, m_Height; }

    [StructLayout(LayoutKind.Sequential)]
    public struct Matrix4x4
    {
        public float m00, m10, m20, m30, m01, m11, m21, m31, m02, m12, m22, m32, m03, m13, m23, m33;
    }

    [StructLayout(LayoutKind.Sequential)] public partial struct Bounds { public Vector3 m_Center, m_Extents; }
    [StructLayout(LayoutKind.Sequential)] public struct Color { public float r, g, b, a; }
    [StructLayout(LayoutKind.Sequential)] public struct Color32 { public byte r, g, b, a; }
    [StructLayout(LayoutKind.Sequential)] public struct LayerMask { public int m_Mask; }
}
