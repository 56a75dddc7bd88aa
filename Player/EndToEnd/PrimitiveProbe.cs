// A game script that builds its level from the ready-made shapes: it creates one of each, logs
// the mesh each got, its size and its renderer's bounds, and quits.
using NimboEngine;

public class PrimitiveProbe : MonoBehaviour
{
    void Start()
    {
        PrimitiveType[] types = { PrimitiveType.Sphere, PrimitiveType.Capsule, PrimitiveType.Cylinder,
                                  PrimitiveType.Cube, PrimitiveType.Plane, PrimitiveType.Quad };
        foreach (PrimitiveType type in types)
        {
            GameObject shape = GameObject.CreatePrimitive(type);
            Mesh mesh = shape.GetComponent<MeshFilter>().sharedMesh;
            if (mesh == null)
            {
                Debug.Log("primitive " + type + " without mesh");
                continue;
            }
            Debug.Log("primitive " + type + " mesh " + mesh.name + " vertices " + (mesh.vertexCount > 0) +
                      " size " + mesh.bounds.size.ToString("F2") + " drawn " + shape.GetComponent<Renderer>().bounds.size.ToString("F2"));
        }
        Application.Quit();
    }
}
