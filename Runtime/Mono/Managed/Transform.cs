// The engine's managed assembly "NimboEngine.dll": transforms.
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
    public partial class Transform : Component, IEnumerable
    {
        const float kDegToRad = (float)(Math.PI * 2.0 / 360.0);
        // The engine's default rotation order: z first, then x, then y.
        const int kOrderZXY = 4;
        static Vector3 V(float x, float y, float z) { Vector3 v; v.x = x; v.y = y; v.z = z; return v; }
        static Vector3 Sum(Vector3 a, Vector3 b) { return V(a.x + b.x, a.y + b.y, a.z + b.z); }
        static Vector3 Difference(Vector3 a, Vector3 b) { return V(a.x - b.x, a.y - b.y, a.z - b.z); }

        // World and local pose; struct values cross by pointer.
        public Vector3 position { get { Vector3 v; INTERNAL_get_position(out v); return v; } set { INTERNAL_set_position(ref value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_position(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_position(ref Vector3 value);
        public Vector3 localPosition { get { Vector3 v; INTERNAL_get_localPosition(out v); return v; } set { INTERNAL_set_localPosition(ref value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_localPosition(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_localPosition(ref Vector3 value);
        // Degrees, in the engine's default order.
        public Vector3 localEulerAngles { get { Vector3 v; INTERNAL_CALL_GetLocalEulerAngles(this, kOrderZXY, out v); return v; } set { INTERNAL_CALL_SetLocalEulerAngles(this, ref value, kOrderZXY); } }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetLocalEulerAngles(Transform self, int order, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetLocalEulerAngles(Transform self, ref Vector3 euler, int order);
        public Quaternion rotation { get { Quaternion q; INTERNAL_get_rotation(out q); return q; } set { INTERNAL_set_rotation(ref value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_rotation(out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_rotation(ref Quaternion value);
        public Quaternion localRotation { get { Quaternion q; INTERNAL_get_localRotation(out q); return q; } set { INTERNAL_set_localRotation(ref value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_localRotation(out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_localRotation(ref Quaternion value);
        public Vector3 localScale { get { Vector3 v; INTERNAL_get_localScale(out v); return v; } set { INTERNAL_set_localScale(ref value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_localScale(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_localScale(ref Vector3 value);
        public Vector3 lossyScale { get { Vector3 v; INTERNAL_get_lossyScale(out v); return v; } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_lossyScale(out Vector3 value);
        public Matrix4x4 worldToLocalMatrix { get { Matrix4x4 m; INTERNAL_get_worldToLocalMatrix(out m); return m; } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_worldToLocalMatrix(out Matrix4x4 value);
        public Matrix4x4 localToWorldMatrix { get { Matrix4x4 m; INTERNAL_get_localToWorldMatrix(out m); return m; } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_localToWorldMatrix(out Matrix4x4 value);

        // Directions, vectors and points between local and world space.
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_LookAt(Transform self, ref Vector3 worldPosition, ref Vector3 worldUp);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_TransformDirection(Transform self, ref Vector3 direction, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_InverseTransformDirection(Transform self, ref Vector3 direction, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_TransformVector(Transform self, ref Vector3 vector, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_InverseTransformVector(Transform self, ref Vector3 vector, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_TransformPoint(Transform self, ref Vector3 position, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_InverseTransformPoint(Transform self, ref Vector3 position, out Vector3 value);
        public Vector3 TransformDirection(Vector3 direction) { Vector3 v; INTERNAL_CALL_TransformDirection(this, ref direction, out v); return v; }
        public Vector3 TransformDirection(float x, float y, float z) { return TransformDirection(V(x, y, z)); }
        public Vector3 InverseTransformDirection(Vector3 direction) { Vector3 v; INTERNAL_CALL_InverseTransformDirection(this, ref direction, out v); return v; }
        public Vector3 InverseTransformDirection(float x, float y, float z) { return InverseTransformDirection(V(x, y, z)); }
        public Vector3 TransformVector(Vector3 vector) { Vector3 v; INTERNAL_CALL_TransformVector(this, ref vector, out v); return v; }
        public Vector3 TransformVector(float x, float y, float z) { return TransformVector(V(x, y, z)); }
        public Vector3 InverseTransformVector(Vector3 vector) { Vector3 v; INTERNAL_CALL_InverseTransformVector(this, ref vector, out v); return v; }
        public Vector3 InverseTransformVector(float x, float y, float z) { return InverseTransformVector(V(x, y, z)); }
        public Vector3 TransformPoint(Vector3 position) { Vector3 v; INTERNAL_CALL_TransformPoint(this, ref position, out v); return v; }
        public Vector3 TransformPoint(float x, float y, float z) { return TransformPoint(V(x, y, z)); }
        public Vector3 InverseTransformPoint(Vector3 position) { Vector3 v; INTERNAL_CALL_InverseTransformPoint(this, ref position, out v); return v; }
        public Vector3 InverseTransformPoint(float x, float y, float z) { return InverseTransformPoint(V(x, y, z)); }

        // The world axes of the transform.
        public Vector3 right { get { return TransformDirection(V(1, 0, 0)); } }
        public Vector3 up { get { return TransformDirection(V(0, 1, 0)); } }
        public Vector3 forward { get { return TransformDirection(V(0, 0, 1)); } }

        // Moves by translation, along the transform's own axes (Self) or the world's.
        public void Translate(Vector3 translation) { Translate(translation, Space.Self); }
        public void Translate(Vector3 translation, Space relativeTo)
        {
            position = Sum(position, relativeTo == Space.World ? translation : TransformDirection(translation));
        }
        public void Translate(float x, float y, float z) { Translate(V(x, y, z), Space.Self); }
        public void Translate(float x, float y, float z, Space relativeTo) { Translate(V(x, y, z), relativeTo); }
        // Along relativeTo's axes; the world's when it is null.
        public void Translate(Vector3 translation, Transform relativeTo)
        {
            position = Sum(position, relativeTo ? relativeTo.TransformDirection(translation) : translation);
        }
        public void Translate(float x, float y, float z, Transform relativeTo) { Translate(V(x, y, z), relativeTo); }

        // Euler angles in degrees, z first, then x, then y, after the local rotation (Self) or
        // before the world rotation (World). Turns about the own axes compose on the right, so y
        // is turned first there; world turns compose on the left, so z is turned first.
        public void Rotate(Vector3 eulerAngles) { Rotate(eulerAngles, Space.Self); }
        public void Rotate(Vector3 eulerAngles, Space relativeTo)
        {
            if (relativeTo == Space.Self)
            {
                TurnLocal(V(0, 1, 0), eulerAngles.y);
                TurnLocal(V(1, 0, 0), eulerAngles.x);
                TurnLocal(V(0, 0, 1), eulerAngles.z);
            }
            else
            {
                TurnWorld(V(0, 0, 1), eulerAngles.z);
                TurnWorld(V(1, 0, 0), eulerAngles.x);
                TurnWorld(V(0, 1, 0), eulerAngles.y);
            }
        }
        public void Rotate(float xAngle, float yAngle, float zAngle) { Rotate(V(xAngle, yAngle, zAngle), Space.Self); }
        public void Rotate(float xAngle, float yAngle, float zAngle, Space relativeTo) { Rotate(V(xAngle, yAngle, zAngle), relativeTo); }
        // angle degrees about axis, an axis of the transform's own (Self) or of the world.
        public void Rotate(Vector3 axis, float angle) { Rotate(axis, angle, Space.Self); }
        public void Rotate(Vector3 axis, float angle, Space relativeTo)
        {
            Vector3 worldAxis = relativeTo == Space.Self ? TransformDirection(axis) : axis;
            INTERNAL_CALL_RotateAroundInternal(this, ref worldAxis, angle * kDegToRad);
        }
        // About an own axis as it stands after the turns before it.
        void TurnLocal(Vector3 axis, float degrees)
        {
            if (degrees != 0)
                Rotate(axis, degrees, Space.Self);
        }
        void TurnWorld(Vector3 axis, float degrees)
        {
            if (degrees != 0)
                INTERNAL_CALL_RotateAroundInternal(this, ref axis, degrees * kDegToRad);
        }

        // Turns by angle degrees about the world axis through point, moving the position along.
        public void RotateAround(Vector3 point, Vector3 axis, float angle)
        {
            // The offset held in the transform's own frame turns with it.
            Vector3 offset = InverseTransformDirection(Difference(position, point));
            INTERNAL_CALL_RotateAroundInternal(this, ref axis, angle * kDegToRad);
            position = Sum(point, TransformDirection(offset));
        }
        // Radians, about the world axis through the own position.
        [Obsolete("use Transform.Rotate instead.")]
        public void RotateAround(Vector3 axis, float angle) { INTERNAL_CALL_RotateAround(this, ref axis, angle); }
        // Radians, about an axis of the transform's own.
        [Obsolete("use Transform.Rotate instead.")]
        public void RotateAroundLocal(Vector3 axis, float angle) { INTERNAL_CALL_RotateAroundLocal(this, ref axis, angle); }
        // Radians.
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_RotateAround(Transform self, ref Vector3 axis, float angle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_RotateAroundInternal(Transform self, ref Vector3 axis, float angle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_RotateAroundLocal(Transform self, ref Vector3 axis, float angle);

        // Points the forward axis at a target, its up axis leaning to worldUp (the world's up by default).
        public void LookAt(Transform target) { LookAt(target, V(0, 1, 0)); }
        public void LookAt(Transform target, Vector3 worldUp)
        {
            if (target)
                LookAt(target.position, worldUp);
        }
        public void LookAt(Vector3 worldPosition) { LookAt(worldPosition, V(0, 1, 0)); }
        public void LookAt(Vector3 worldPosition, Vector3 worldUp) { INTERNAL_CALL_LookAt(this, ref worldPosition, ref worldUp); }

        // The hierarchy.
        public Transform parent { get { return parentInternal; } set { parentInternal = value; } }
        internal extern Transform parentInternal { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetParent(Transform parent, bool worldPositionStays);
        public void SetParent(Transform parent) { SetParent(parent, true); }
        public extern Transform root { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int childCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetChildCount();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Transform GetChild(int index);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void DetachChildren();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetAsFirstSibling();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetAsLastSibling();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetSiblingIndex(int index);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetSiblingIndex();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Transform Find(string name);
        [Obsolete("FindChild has been deprecated. Use Find instead.")]
        public Transform FindChild(string name) { return Find(name); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool IsChildOf(Transform parent);
        public extern bool hasChanged { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int hierarchyCapacity { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int hierarchyCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // The children in order; the count is read again at each step, so children detached on
        // the way end the walk early instead of raising.
        public IEnumerator GetEnumerator() { return new Enumerator(this); }

        sealed class Enumerator : IEnumerator
        {
            readonly Transform m_Outer;
            int m_Index = -1;
            internal Enumerator(Transform outer) { m_Outer = outer; }
            public object Current { get { return m_Outer.GetChild(m_Index); } }
            public bool MoveNext() { return ++m_Index < m_Outer.childCount; }
            public void Reset() { m_Index = -1; }
        }
    }

    public class RectTransform : Transform
    {
        static void SendReapplyDrivenProperties(RectTransform driven) {}

        public Rect rect { get { Rect r; INTERNAL_get_rect(out r); return r; } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_rect(out Rect value);
        public Vector2 anchorMin { get { Vector2 v; INTERNAL_get_anchorMin(out v); return v; } set { INTERNAL_set_anchorMin(ref value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_anchorMin(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_anchorMin(ref Vector2 value);
        public Vector2 anchorMax { get { Vector2 v; INTERNAL_get_anchorMax(out v); return v; } set { INTERNAL_set_anchorMax(ref value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_anchorMax(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_anchorMax(ref Vector2 value);
        public Vector2 anchoredPosition { get { Vector2 v; INTERNAL_get_anchoredPosition(out v); return v; } set { INTERNAL_set_anchoredPosition(ref value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_anchoredPosition(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_anchoredPosition(ref Vector2 value);
        public Vector2 sizeDelta { get { Vector2 v; INTERNAL_get_sizeDelta(out v); return v; } set { INTERNAL_set_sizeDelta(ref value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_sizeDelta(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_sizeDelta(ref Vector2 value);
        public Vector2 pivot { get { Vector2 v; INTERNAL_get_pivot(out v); return v; } set { INTERNAL_set_pivot(ref value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_pivot(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_pivot(ref Vector2 value);
        internal extern Object drivenByObject { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        internal extern int drivenProperties { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }
}
