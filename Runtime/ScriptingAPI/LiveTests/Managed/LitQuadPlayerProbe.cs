// The script of "level0" in the batch-mode player: builds a quad from arrays into the empty mesh
// filter beside it, turns the scene's directional light green, logs the mesh's vertex count and
// bounds and the light's colour, and quits.
using System;
using NimboEngine;

public class LitQuadPlayerProbe : MonoBehaviour
{
    // Three decimals from whole numbers: the player's class library formats no floats without its
    // native part.
    static string F(float v)
    {
        int milli = (int)Math.Round(v * 1000f);
        string sign = milli < 0 ? "-" : "";
        milli = Math.Abs(milli);
        string fraction = (milli % 1000).ToString();
        while (fraction.Length < 3)
            fraction = "0" + fraction;
        return sign + (milli / 1000) + "." + fraction;
    }
    static string F(Vector3 v) { return "(" + F(v.x) + ", " + F(v.y) + ", " + F(v.z) + ")"; }
    static Vector3 P(float x, float y) { return new Vector3 { x = x, y = y, z = 0 }; }

    void Start()
    {
        var mesh = new Mesh();
        mesh.vertices = new Vector3[] { P(-1, -1), P(1, -1), P(1, 1), P(-1, 1) };
        mesh.triangles = new int[] { 0, 2, 1, 0, 3, 2 };
        mesh.RecalculateNormals();
        GetComponent<MeshFilter>().mesh = mesh;

        Light[] lights = Light.GetLights(LightType.Directional, 0);
        Light light = lights[0];
        light.color = Color.green;

        Debug.Log("vertexCount: " + mesh.vertexCount);
        Bounds bounds = mesh.bounds;
        Debug.Log("bounds: center " + F(bounds.m_Center) + " extents " + F(bounds.m_Extents));
        Color color = light.color;
        Debug.Log("light: " + F(color.r) + " " + F(color.g) + " " + F(color.b) + " " + F(color.a) + " of " +
                  lights.Length + " directional");
        Debug.Log("normal: " + F(mesh.normals[0]) + " filter: " + GetComponent<MeshFilter>().sharedMesh.vertexCount);
        Application.Quit();
    }
}
