// The batch-mode font run's script: it hears Font.textureRebuilt, loads a dynamic font without
// names and a static font from the resources, logs their names and asks the player to quit.
using NimboEngine;

public class FontProbe : MonoBehaviour
{
    void Awake()
    {
        Font.textureRebuilt += Rebuilt;
    }

    void Rebuilt(Font font)
    {
        Debug.Log("rebuilt " + font.name);
    }

    void Start()
    {
        Font noNames = Resources.Load<Font>("Fonts/NoNames");
        Font fixedFont = Resources.Load<Font>("Fonts/Static");
        Debug.Log("loaded " + (noNames != null ? noNames.name : "none") + " " +
                  (fixedFont != null ? fixedFont.name : "none"));
        Font.textureRebuilt -= Rebuilt;
        Application.Quit();
    }
}
