// The script of the first root in "level0": in its first frame it doubles the line's width
// multiplier, reads the line's positions, the LOD group's levels and raises the reflection probe's
// importance, logs what it read back and quits.
using System;
using NimboEngine;

public class LineLODReflectionPlayerProbe : MonoBehaviour
{
    // Hundredths as integers: the player's class library formats no floats without its native part.
    static string F(float v) { return ((int)Math.Round(v * 100f)).ToString(); }
    static string Of(Vector3 v) { return F(v.x) + "," + F(v.y) + "," + F(v.z); }

    void Update()
    {
        LineRenderer line = GameObject.Find("Root 2").GetComponent<LineRenderer>();
        line.widthMultiplier = 2;
        Debug.Log("line: widthMultiplier " + F(line.widthMultiplier) + " startWidth " + F(line.startWidth));
        Vector3[] positions = new Vector3[3];
        int copied = line.GetPositions(positions);
        Debug.Log("line: positions " + copied + " " + Of(positions[0]) + " " + Of(positions[1]) + " " + Of(positions[2]));

        LODGroup group = GameObject.Find("Root 3").GetComponent<LODGroup>();
        LOD[] lods = group.GetLODs();
        string levels = "lods: " + lods.Length;
        foreach (LOD lod in lods)
        {
            levels += " " + F(lod.screenRelativeTransitionHeight);
            foreach (Renderer renderer in lod.renderers)
                levels += " " + (renderer == null ? "null" : renderer.name);
        }
        Debug.Log(levels);

        ReflectionProbe probe = GameObject.Find("Root 6").GetComponent<ReflectionProbe>();
        probe.importance = 2;
        Debug.Log("probe: importance " + probe.importance);
        Application.Quit();
    }
}
