// The script of the windowed particle renderer run: on the fifth frame it logs whether each of the
// two renderers it finds is visible (one beside a particle system in front of the camera, one
// alone), then quits.
using NimboEngine;

public class ParticleVisibilityProbe : MonoBehaviour
{
    int frames;

    void Update()
    {
        if (++frames != 5)
            return;
        Renderer withSystem = GameObject.Find("Sparks").GetComponent<Renderer>();
        Renderer alone = GameObject.Find("Lonely").GetComponent<Renderer>();
        Debug.Log("with system visible " + withSystem.isVisible);
        Debug.Log("alone visible " + alone.isVisible);
        Application.Quit();
    }
}
