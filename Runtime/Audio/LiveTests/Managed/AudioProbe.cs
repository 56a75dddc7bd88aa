// What the audio live test reads of the managed side: the configuration-changed notifications a
// script hears through AudioSettings.OnAudioConfigurationChanged.
using NimboEngine;

public class AudioIdle : MonoBehaviour {}

public static class AudioProbe
{
    static int s_False;
    static int s_True;

    public static void Listen()
    {
        AudioSettings.OnAudioConfigurationChanged += Heard;
    }

    static void Heard(bool deviceWasChanged)
    {
        if (deviceWasChanged)
            ++s_True;
        else
            ++s_False;
    }

    // Notifications heard with false, plus 1000 for each heard with true.
    public static int Count()
    {
        return s_False + 1000 * s_True;
    }
}
