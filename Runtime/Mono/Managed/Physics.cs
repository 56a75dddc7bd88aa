// The engine's managed assembly "NimboEngine.dll": the collision records.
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
    // A 3D body and its colliders; the engine hands them to scripts in collision and trigger
    // messages.
    public sealed class Rigidbody : Component {}
    public class Collider : Component {}
    public sealed class BoxCollider : Collider {}
    public sealed class SphereCollider : Collider {}
    public sealed class CapsuleCollider : Collider {}

#if !ENGINE_WITHOUT_COLLISION
    // What a collision message gives the receiving script: the other side's rigidbody (null
    // without one) and collider, the summed impulse, the relative velocity (the other side's minus
    // the receiver's) and the contact points; filled by the engine through the fields' offsets.
    public class Collision
    {
        internal Vector3 m_Impulse;
        internal Vector3 m_RelativeVelocity;
        internal Rigidbody m_Rigidbody;
        internal Collider m_Collider;
#if ENGINE_MALFORMED_COLLISION
        // A wrong-typed field: the engine must refuse to fill this class.
        internal int m_Contacts;
#else
        internal ContactPoint[] m_Contacts;
#endif

        public Vector3 relativeVelocity { get { return m_RelativeVelocity; } }
        public Vector3 impulse { get { return m_Impulse; } }
        public Rigidbody rigidbody { get { return m_Rigidbody; } }
        public Collider collider { get { return m_Collider; } }
        public Transform transform { get { return m_Rigidbody != null ? m_Rigidbody.transform : (m_Collider != null ? m_Collider.transform : null); } }
        public GameObject gameObject { get { return m_Rigidbody != null ? m_Rigidbody.gameObject : (m_Collider != null ? m_Collider.gameObject : null); } }
#if !ENGINE_MALFORMED_COLLISION
        public ContactPoint[] contacts { get { return m_Contacts; } }
#endif
    }

    // One point of a collision: where, the normal towards the receiving collider, the two
    // colliders (kept as instance ids) and the separation.
    public struct ContactPoint
    {
        internal Vector3 m_Point;
        internal Vector3 m_Normal;
#if ENGINE_MALFORMED_COLLISION
        internal long m_ThisColliderInstanceID;
#else
        internal int m_ThisColliderInstanceID;
#endif
        internal int m_OtherColliderInstanceID;
        internal float m_Separation;

        public Vector3 point { get { return m_Point; } }
        public Vector3 normal { get { return m_Normal; } }
        public float separation { get { return m_Separation; } }
        public Collider thisCollider { get { return ColliderFromInstanceId((int)m_ThisColliderInstanceID); } }
        public Collider otherCollider { get { return ColliderFromInstanceId(m_OtherColliderInstanceID); } }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern Collider ColliderFromInstanceId(int instanceID);
    }

#endif

    // What "OnControllerColliderHit" gives a script.
    public class ControllerColliderHit
    {
        internal Component m_Controller;
        internal Collider m_Collider;
        internal Vector3 m_Point;
        internal Vector3 m_Normal;
        internal Vector3 m_MoveDirection;
        internal float m_MoveLength;
        internal int m_Push;

        public Collider collider { get { return m_Collider; } }
        public GameObject gameObject { get { return m_Collider != null ? m_Collider.gameObject : null; } }
        public Vector3 point { get { return m_Point; } }
        public Vector3 normal { get { return m_Normal; } }
        public Vector3 moveDirection { get { return m_MoveDirection; } }
        public float moveLength { get { return m_MoveLength; } }
    }

    // One ray or sweep hit, laid out as the engine's own hit record, the collider a reference.
    public struct RaycastHit
    {
        internal Vector3 m_Point;
        internal Vector3 m_Normal;
        internal int m_FaceID;
        internal float m_Distance;
        internal Vector2 m_UV;
        internal Collider m_Collider;

        public Vector3 point { get { return m_Point; } }
        public Vector3 normal { get { return m_Normal; } }
        public float distance { get { return m_Distance; } }
        public Collider collider { get { return m_Collider; } }
    }

    // The scene queries; the engine registers the internal calls with its queries.
    public class Physics
    {
#if !ENGINE_WITHOUT_COLLISION
        public static bool Raycast(Vector3 origin, Vector3 direction, float maxDistance)
        {
            RaycastHit hit;
            return INTERNAL_CALL_Internal_Raycast(ref origin, ref direction, out hit, maxDistance, -5, 0);
        }
#endif
        public static RaycastHit[] RaycastAll(Vector3 origin, Vector3 direction, float maxDistance)
        {
            return INTERNAL_CALL_RaycastAll(ref origin, ref direction, maxDistance, -5, 0);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_Internal_Raycast(ref Vector3 origin, ref Vector3 direction, out RaycastHit hit, float maxDistance, int layerMask, int queryTriggerInteraction);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern RaycastHit[] INTERNAL_CALL_RaycastAll(ref Vector3 origin, ref Vector3 direction, float maxDistance, int layerMask, int queryTriggerInteraction);
    }

    // What a 2D collision message gives the receiving script: the other side's rigidbody (null
    // without one) and collider, the contact points, and the relative velocity; filled by the
    // engine, which writes these fields through their offsets.
    public class Collision2D
    {
        internal Rigidbody2D m_Rigidbody;
        internal Collider2D m_Collider;
        internal ContactPoint2D[] m_Contacts;
        internal Vector2 m_RelativeVelocity;
        internal bool m_Enabled;

        public bool enabled { get { return m_Enabled; } }
        public Rigidbody2D rigidbody { get { return m_Rigidbody; } }
        public Collider2D collider { get { return m_Collider; } }
        public Transform transform { get { return m_Rigidbody != null ? m_Rigidbody.transform : (m_Collider != null ? m_Collider.transform : null); } }
        public GameObject gameObject { get { return m_Rigidbody != null ? m_Rigidbody.gameObject : (m_Collider != null ? m_Collider.gameObject : null); } }
        public ContactPoint2D[] contacts { get { return m_Contacts; } }
        public Vector2 relativeVelocity { get { return m_RelativeVelocity; } }
    }

    // One point of a 2D collision: where, the normal towards the receiving collider, the collider
    // touched and the receiving one.
    public struct ContactPoint2D
    {
        internal Vector2 m_Point;
        internal Vector2 m_Normal;
        internal Collider2D m_Collider;
        internal Collider2D m_OtherCollider;

        public Vector2 point { get { return m_Point; } }
        public Vector2 normal { get { return m_Normal; } }
        public Collider2D collider { get { return m_Collider; } }
        public Collider2D otherCollider { get { return m_OtherCollider; } }
    }
}
