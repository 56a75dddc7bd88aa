// The built-in shader scenes' script: it sets the quality level's pixel light count, optionally
// gives every spot and directional light a cookie that masks the quarter of positive u and v, logs what
// Shader.Find answers for each name of findNames ('|' between names), optionally adds a tinted
// sprite, tiles the plane's texture, makes it metallic or sets a grey custom reflection, captures
// frame captureFrame into screenshotPath and quits in the next frame: the capture is taken at the
// end of its own frame, and the quit waits for its file to be written, so no later frame is drawn
// for nothing.
using NimboEngine;

public class LitSceneProbe : MonoBehaviour
{
    public string screenshotPath = "Frame.png";
    public int captureFrame = 3;
    public int pixelLightCount = 4;
    public int quarterCookie;
    public string findNames = "";
    // Above 0: a 4 x 4 unit white sprite at the origin, one unit up, lying flat, added at run time
    // (so it takes the sprite renderers' default material) and tinted red with this alpha.
    public float spriteAlpha;
    // Above 0: the plane's material tiles its main texture this many times across u, moved by
    // textureOffset.
    public float textureTiling;
    public float textureOffset;
    // Above 0: the plane's "_Metallic"; the default reflection a custom 4 x 4 cubemap of this grey.
    public float planeMetallic;
    public float reflectionGrey;
    int frames;

    void Start()
    {
        QualitySettings.pixelLightCount = pixelLightCount;
        if (planeMetallic > 0)
            ((Renderer)GetComponent(typeof(Renderer))).sharedMaterial.SetFloat("_Metallic", planeMetallic);
        if (reflectionGrey > 0)
        {
            Cubemap sky = new Cubemap(4, TextureFormat.RGBA32, false);
            for (int face = 0; face < 6; ++face)
                for (int y = 0; y < 4; ++y)
                    for (int x = 0; x < 4; ++x)
                        sky.SetPixel((CubemapFace)face, x, y, new Color(reflectionGrey, reflectionGrey, reflectionGrey, 1));
            sky.Apply();
            RenderSettings.defaultReflectionMode = NimboEngine.Rendering.DefaultReflectionMode.Custom;
            RenderSettings.customReflection = sky;
        }
        if (textureTiling > 0)
        {
            Material material = ((Renderer)GetComponent(typeof(Renderer))).sharedMaterial;
            material.SetTextureScale("_MainTex", new Vector2(textureTiling, 1));
            material.SetTextureOffset("_MainTex", new Vector2(textureOffset, 0));
        }
        if (findNames.Length > 0)
            foreach (string name in findNames.Split('|'))
                Debug.Log("Shader.Find '" + name + "': " + (Shader.Find(name) != null ? "found" : "null"));
        if (spriteAlpha > 0)
        {
            Texture2D white = new Texture2D(4, 4, TextureFormat.RGBA32, false);
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                    white.SetPixel(x, y, new Color(1, 1, 1, 1));
            white.Apply();
            GameObject holder = new GameObject("Sprite");
            holder.transform.position = new Vector3(0, 1, 0);
            holder.transform.rotation = Quaternion.Euler(90, 0, 0);
            SpriteRenderer sprite = (SpriteRenderer)holder.AddComponent(typeof(SpriteRenderer));
            sprite.sprite = Sprite.Create(white, new Rect(0, 0, 4, 4), new Vector2(0.5f, 0.5f), 1.0f);
            sprite.color = new Color(1, 0, 0, spriteAlpha);
        }
        if (quarterCookie != 0)
        {
            Texture2D cookie = new Texture2D(16, 16, TextureFormat.RGBA32, false);
            cookie.wrapMode = TextureWrapMode.Clamp;
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x)
                    cookie.SetPixel(x, y, new Color(1, 1, 1, x >= 8 && y >= 8 ? 0 : 1));
            cookie.Apply();
            foreach (Object found in FindObjectsOfType(typeof(Light)))
            {
                Light light = (Light)found;
                if (light.type == LightType.Spot || light.type == LightType.Directional)
                    light.cookie = cookie;
            }
        }
    }

    void Update()
    {
        ++frames;
        if (frames == captureFrame)
            Application.CaptureScreenshot(screenshotPath);
        else if (frames == captureFrame + 1)
            Application.Quit();
    }
}
