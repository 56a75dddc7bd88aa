// A game script whose effect needs the scene's normals, as an outline or ambient-occlusion effect
// does: it asks its camera for the depth-normals texture and, after the third frame's render,
// reads the texture's centre and corner pixels back and logs them as bytes; then it quits.
using NimboEngine;

public class DepthNormalsProbe : MonoBehaviour
{
    int renders;

    void Start()
    {
        GetComponent<Camera>().depthTextureMode = DepthTextureMode.DepthNormals;
    }

    static string Bytes(Color c)
    {
        return (int)(c.r * 255f + 0.5f) + " " + (int)(c.g * 255f + 0.5f) + " " + (int)(c.b * 255f + 0.5f) + " " +
               (int)(c.a * 255f + 0.5f);
    }

    void OnPostRender()
    {
        if (++renders != 3)
            return;
        RenderTexture normals = Shader.GetGlobalTexture("_CameraDepthNormalsTexture") as RenderTexture;
        if (normals == null)
        {
            Debug.Log("depth normals none");
            return;
        }
        RenderTexture previous = RenderTexture.active;
        RenderTexture.active = normals;
        Texture2D read = new Texture2D(normals.width, normals.height, TextureFormat.RGBA32, false);
        read.ReadPixels(new Rect(0, 0, normals.width, normals.height), 0, 0);
        RenderTexture.active = previous;
        Debug.Log("depth normals " + normals.name + " centre " + Bytes(read.GetPixel(normals.width / 2, normals.height / 2)) +
                  " corner " + Bytes(read.GetPixel(0, 0)));
    }

    void Update()
    {
        if (renders >= 3)
            Application.Quit();
    }
}
