// Puts its object's renderer on a directional lightmap made at start: a 2 x 2 colour texture and a
// 2 x 2 direction texture (texels "r g b a" in 0-255 separated by '|', lower left, lower right,
// upper left, upper right), both point-filtered and clamped, as the scene's one lightmap in the
// mode lightmapsMode (1 combined directional); the mesh's first texture coordinates serve as its
// lightmap coordinates, at scale 1 and offset 0.
using NimboEngine;

public class DirectionalLightmapper : MonoBehaviour
{
    public string colourTexels = "";
    public string directionTexels = "";
    public int lightmapsMode = 1;

    static Texture2D MakeTexture(string text)
    {
        string[] texels = text.Split('|');
        Texture2D texture = new Texture2D(2, 2, TextureFormat.RGBA32, false);
        for (int i = 0; i < 4; ++i)
        {
            string[] rgba = texels[i].Trim().Split(' ');
            texture.SetPixel(i % 2, i / 2, new Color32(byte.Parse(rgba[0]), byte.Parse(rgba[1]), byte.Parse(rgba[2]),
                                                       byte.Parse(rgba[3])));
        }
        texture.filterMode = FilterMode.Point;
        texture.wrapMode = TextureWrapMode.Clamp;
        texture.Apply();
        return texture;
    }

    void Start()
    {
        Mesh mesh = ((MeshFilter)GetComponent(typeof(MeshFilter))).sharedMesh;
        mesh.uv2 = mesh.uv;
        LightmapData data = new LightmapData();
        data.lightmapColor = MakeTexture(colourTexels);
        data.lightmapDir = MakeTexture(directionTexels);
        LightmapSettings.lightmapsMode = (LightmapsMode)lightmapsMode;
        LightmapSettings.lightmaps = new LightmapData[] { data };
        Renderer renderer = (Renderer)GetComponent(typeof(Renderer));
        renderer.lightmapIndex = 0;
        renderer.lightmapScaleOffset = new Vector4(1, 1, 0, 0);
    }
}
