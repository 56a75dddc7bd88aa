// The camera's script in "level0": in its first Update it blits the folder's "blit/source"
// texture into a render texture named "BlitTarget"; after each rendering of the camera it draws a
// green quad over the middle of the picture with GL, in an unlit material whose colour it sets.
using NimboEngine;

public class GLQuadPlayerProbe : MonoBehaviour
{
    Material unlit;
    RenderTexture target;

    void Update()
    {
        if (target != null)
            return;
        Texture2D source = Resources.Load<Texture2D>("blit/source");
        // The default quality level forces anisotropic filtering on, and llvmpipe's anisotropic
        // filter blends neighbouring texels even where one texel covers one pixel: the copy is
        // compared under the texture's own settings (bilinear, anisotropy 1).
        Texture.anisotropicFiltering = AnisotropicFiltering.Enable;
        target = new RenderTexture(source.width, source.height, 0);
        target.name = "BlitTarget";
        Graphics.Blit(source, target);
        Graphics.SetRenderTarget(null);
        Debug.Log("blit: " + source.width + "x" + source.height);
    }

    void OnPostRender()
    {
        if (unlit == null)
        {
            unlit = new Material(Shader.Find("Test/GLQuadColor"));
            unlit.color = new Color(0, 1, 0, 1);
        }
        if (!unlit.SetPass(0))
            Debug.Log("quad: no pass");
        GL.PushMatrix();
        GL.LoadOrtho();
        GL.Begin(GL.QUADS);
        GL.Vertex3(0.25f, 0.25f, 0);
        GL.Vertex3(0.75f, 0.25f, 0);
        GL.Vertex3(0.75f, 0.75f, 0);
        GL.Vertex3(0.25f, 0.75f, 0);
        GL.End();
        GL.PopMatrix();
    }
}
