// Bounds, planes and rays of the engine assembly and the GeometryUtility tests over them; the
// natives are the engine's bounds and plane geometry. Layouts match the native records.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace NimboEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public struct Plane
    {
        public Vector3 m_Normal;
        public float m_Distance;

        public Plane(Vector3 normal, float distance) { m_Normal = normal; m_Distance = distance; }
        public Vector3 normal { get { return m_Normal; } set { m_Normal = value; } }
        public float distance { get { return m_Distance; } set { m_Distance = value; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct Ray
    {
        public Vector3 m_Origin;
        public Vector3 m_Direction;

        public Ray(Vector3 origin, Vector3 direction) { m_Origin = origin; m_Direction = direction; }
        public Vector3 origin { get { return m_Origin; } set { m_Origin = value; } }
        public Vector3 direction { get { return m_Direction; } set { m_Direction = value; } }
    }

    public partial struct Bounds
    {
        public Bounds(Vector3 center, Vector3 size)
        {
            m_Center = center;
            m_Extents = new Vector3 { x = size.x * 0.5f, y = size.y * 0.5f, z = size.z * 0.5f };
        }
        public Vector3 center { get { return m_Center; } set { m_Center = value; } }
        public Vector3 extents { get { return m_Extents; } set { m_Extents = value; } }

        public bool Contains(Vector3 point) { return Internal_Contains(ref this, ref point); }
        public float SqrDistance(Vector3 point) { return Internal_SqrDistance(ref this, ref point); }
        public bool IntersectRay(Ray ray) { float distance; return Internal_IntersectRay(ref ray, ref this, out distance); }
        public bool IntersectRay(Ray ray, out float distance) { return Internal_IntersectRay(ref ray, ref this, out distance); }
        public Vector3 ClosestPoint(Vector3 point)
        {
            Vector3 closest;
            Internal_GetClosestPoint(ref this, ref point, out closest);
            return closest;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool Internal_Contains(ref Bounds bounds, ref Vector3 point);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern float Internal_SqrDistance(ref Bounds bounds, ref Vector3 point);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool Internal_IntersectRay(ref Ray ray, ref Bounds bounds, out float distance);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_GetClosestPoint(ref Bounds bounds, ref Vector3 point, out Vector3 closest);
    }

    public sealed class GeometryUtility
    {
        // Left, right, bottom, top, near, far.
        public static Plane[] CalculateFrustumPlanes(Matrix4x4 worldToProjectionMatrix)
        {
            Plane[] planes = new Plane[6];
            INTERNAL_CALL_Internal_ExtractPlanes(planes, ref worldToProjectionMatrix);
            return planes;
        }

        public static bool TestPlanesAABB(Plane[] planes, Bounds bounds) { return INTERNAL_CALL_TestPlanesAABB(planes, ref bounds); }

        public static Bounds CalculateBounds(Vector3[] positions, Matrix4x4 transform)
        {
            Bounds bounds;
            INTERNAL_CALL_CalculateBounds(positions, ref transform, out bounds);
            return bounds;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_ExtractPlanes(Plane[] planes, ref Matrix4x4 worldToProjectionMatrix);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_TestPlanesAABB(Plane[] planes, ref Bounds bounds);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_CalculateBounds(Vector3[] positions, ref Matrix4x4 transform, out Bounds bounds);
    }
}
