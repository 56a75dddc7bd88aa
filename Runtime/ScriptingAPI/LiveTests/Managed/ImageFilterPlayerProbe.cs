// The camera's script in "level0": an image filter that inverts the camera's picture on its way
// to the screen.
using NimboEngine;

public class ImageFilterPlayerProbe : MonoBehaviour
{
    Material invert;

    void OnRenderImage(RenderTexture source, RenderTexture destination)
    {
        if (invert == null)
            invert = new Material(Shader.Find("Test/Invert"));
        Graphics.Blit(source, destination, invert);
    }
}
