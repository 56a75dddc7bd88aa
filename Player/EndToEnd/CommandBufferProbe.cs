// A game script that hooks a command buffer into its camera, as post effects do: the buffer takes
// a temporary render texture, draws nothing into it and gives it back, and it runs both before
// the opaque objects and before the image effects. The script counts the render textures that
// exist at frame 10 and at frame 100, then quits.
using NimboEngine;
using NimboEngine.Rendering;

public class CommandBufferProbe : MonoBehaviour
{
    int frames;

    void Start()
    {
        CommandBuffer buffer = new CommandBuffer();
        buffer.name = "Audit";
        int id = Shader.PropertyToID("_AuditTemporary");
        buffer.GetTemporaryRT(id, 256, 256, 0);
        buffer.SetRenderTarget(id);
        buffer.ClearRenderTarget(true, true, Color.black);
        buffer.ReleaseTemporaryRT(id);
        Camera camera = GetComponent<Camera>();
        camera.AddCommandBuffer(CameraEvent.BeforeForwardOpaque, buffer);
        camera.AddCommandBuffer(CameraEvent.BeforeImageEffects, buffer);
    }

    void Update()
    {
        ++frames;
        if (frames == 10 || frames == 100)
            Debug.Log("render textures at frame " + frames + ": " + Resources.FindObjectsOfTypeAll(typeof(RenderTexture)).Length);
        if (frames == 100)
            Application.Quit();
    }
}
