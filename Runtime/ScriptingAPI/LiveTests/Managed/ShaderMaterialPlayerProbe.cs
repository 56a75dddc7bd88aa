// The script of "level0": in its first frame it finds the scene's shader by name, makes a
// material of it, sets its first pass, reads the pass count, the id of "_Color" and the active
// colour buffer, logs what it got and quits.
using System;
using NimboEngine;

public class ShaderMaterialPlayerProbe : MonoBehaviour
{
    void Update()
    {
        Shader shader = Shader.Find("Test/PlayerPasses");
        Debug.Log("shader: " + (shader != null ? shader.name : "null"));
        int colorId = Shader.PropertyToID("_Color");
        Debug.Log("shader: null id " + Shader.PropertyToID(null));
        if (shader != null)
        {
            var material = new Material(shader);
            // The id names the colour the shader declares.
            Debug.Log("shader: _Color id declared " + (colorId >= 0 && material.HasProperty(colorId)));
            Debug.Log("material: passCount " + material.passCount);
            Debug.Log("material: SetPass(0) " + material.SetPass(0));
        }
        RenderBuffer buffer = Graphics.activeColorBuffer;
        Debug.Log("graphics: activeColorBuffer read " + (buffer.GetType().Name));
        Application.Quit();
    }
}
