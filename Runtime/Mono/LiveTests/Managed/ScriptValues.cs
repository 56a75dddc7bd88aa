// Script classes with fields of the engine's value structs and references to engine objects,
// compiled against the engine assembly.
#pragma warning disable 0649, 0169, 0414
using System.Collections.Generic;
using NimboEngine;

public class Values : MonoBehaviour
{
    public Vector2 v2;
    public Vector3 v3;
    public Vector4 v4;
    public Rect rect;
    public Quaternion rotation;
    public Matrix4x4 matrix;
    public Bounds bounds;
    public Color color;
    public Color32 color32;
    public LayerMask mask;
}

public class ValueArrays : MonoBehaviour
{
    public Vector3[] points;
    public Bounds[] boxes;
    public Color32[] tints;
    public Matrix4x4[] matrices;
    public List<Color> colors;
    public Color[] colorArray;
}

public class Other : MonoBehaviour {}

public class References : MonoBehaviour
{
    public Transform transformField;
    public Texture2D texture;
    public References script;
    public GameObject owner;
    public Transform[] transforms;
    public List<GameObject> objects;
}

public class AllValues : MonoBehaviour
{
    public Vector3 position;
    public Color tint;
    public Vector3[] path;
}

[System.Serializable] public struct Float2 { public float x, y; }

// What Tolerant's data looked like when other types were stored.
public class StoredAsOther : MonoBehaviour
{
    public Float2 position;
    public Camera reference;
}

public class Tolerant : MonoBehaviour
{
    public Vector3 position;
    public Color tint;
    public Vector3[] path;
    public Vector3[] nothing;
    public Transform reference;
    public Transform[] kept;
}

public class Unknown { public int x; }

public class NoKind : MonoBehaviour
{
    public System.Version version;
    public Unknown unknown;
}
