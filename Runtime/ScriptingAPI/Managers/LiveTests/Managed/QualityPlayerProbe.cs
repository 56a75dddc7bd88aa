// The script of the batch-mode player runs: its first Update logs the quality level the player
// started on, switches to level 2 without the expensive changes, logs the level and the scene's
// fog density (in thousandths: formatting a float needs a native library the data folder lacks)
// and asks the player to quit.
using System;
using NimboEngine;

public class QualityPlayerProbe : MonoBehaviour
{
    bool logged;

    void Update()
    {
        if (logged)
            return;
        logged = true;
        int started = QualitySettings.GetQualityLevel();
        QualitySettings.SetQualityLevel(2, false);
        int fog = (int)Math.Round(RenderSettings.fogDensity * 1000.0);
        Debug.Log("quality: started " + started + " of " + QualitySettings.names.Length + ", now " +
                  QualitySettings.GetQualityLevel() + ", fog " + fog);
        Application.Quit();
    }
}
