// Gives reflection probes custom cubemaps of solid face colours, made at start: each probe's
// faces are six colours "r g b" separated by '|', in the cubemap face order (+X, -X, +Y, -Y, +Z,
// -Z); a single colour fills every face.
using NimboEngine;

public class ProbeCubemaps : MonoBehaviour
{
    public ReflectionProbe first;
    public string firstFaces = "";
    public ReflectionProbe second;
    public string secondFaces = "";

    static Color[] ParseFaces(string text)
    {
        string[] faces = text.Split('|');
        Color[] colours = new Color[6];
        for (int face = 0; face < 6; ++face)
        {
            string[] rgb = faces[faces.Length == 1 ? 0 : face].Trim().Split(' ');
            colours[face] = new Color(float.Parse(rgb[0]), float.Parse(rgb[1]), float.Parse(rgb[2]), 1);
        }
        return colours;
    }

    static void Give(ReflectionProbe probe, string text)
    {
        if (probe == null || text.Length == 0)
            return;
        Color[] colours = ParseFaces(text);
        Cubemap cube = new Cubemap(4, TextureFormat.RGBA32, false);
        for (int face = 0; face < 6; ++face)
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                    cube.SetPixel((CubemapFace)face, x, y, colours[face]);
        cube.Apply();
        probe.mode = NimboEngine.Rendering.ReflectionProbeMode.Custom;
        probe.customBakedTexture = cube;
    }

    void Start()
    {
        Give(first, firstFaces);
        Give(second, secondFaces);
    }
}
