using NimboEngine;

// The game: with a fixed seed, every half second of game time for five seconds a crate is dropped
// from 5 to 10 units above the ground, each over its own cell of a 5 x 2 grid so that none lands on
// another. Each crate's first touch of the ground (Impact.cs) moves the sparks to the contact
// point and emits a burst, and counts on the screen. At frame 240 the game logs where every crate
// rests and the count, captures the frame and quits. The frame of each burst and the frame a
// second later are captured too ("Burst<frame>.png", "Calm<frame>.png"). Each impact plays the
// tick once on the camera's source. Frames run as fast as they can be made; with "paced" each
// waits for its own moment of real time, so that what is heard lines up with what is shown.
public class Spawner : MonoBehaviour
{
    public GameObject crate;
    public ParticleSystem sparks;
    public GUIText counter;
    public AudioSource sound;
    public bool paced;
    public int seed = 7;
    public int crates = 10;
    public int framesPerCrate = 15;
    public int lastFrame = 240;
    public int burst = 30;
    public string capture = "ImpactsFrame.png";

    GameObject[] dropped;
    int[] calmFrames;
    int frames;
    int landed;
    bool burstShown;
    float realStart;

    void Awake()
    {
        Time.captureFramerate = 30;
        Random.InitState(seed);
        dropped = new GameObject[crates];
        calmFrames = new int[crates];
        counter.text = "Landed: 0";
        realStart = Time.realtimeSinceStartup;
    }

    void Update()
    {
        ++frames;
        // Asleep between looks at the clock: a spin would hold a whole processor for the run.
        if (paced)
            while (Time.realtimeSinceStartup - realStart < Time.time)
                System.Threading.Thread.Sleep(1);
        int next = frames / framesPerCrate - 1;
        if (frames % framesPerCrate == 0 && next < crates)
            Drop(next);
        if (burstShown)
        {
            burstShown = false;
            Application.CaptureScreenshot("Burst" + frames + ".png");
            calmFrames[landed - 1] = frames + 30;
        }
        for (int i = 0; i < landed; ++i)
            if (calmFrames[i] == frames)
                Application.CaptureScreenshot("Calm" + frames + ".png");
        if (frames == lastFrame)
        {
            for (int i = 0; i < crates; ++i)
            {
                Transform t = dropped[i].transform;
                Vector3 p = t.position;
                // How far up each of the crate's own axes points.
                Debug.Log("rest " + i + " " + Exact(p.x) + " " + Exact(p.y) + " " + Exact(p.z) + " up " +
                          Exact(t.right.y) + " " + Exact(t.up.y) + " " + Exact(t.forward.y));
            }
            Debug.Log("landed " + landed);
            Debug.Log("counter " + counter.text);
            Application.CaptureScreenshot(capture);
        }
        else if (frames == lastFrame + 2)
            Application.Quit();
    }

    void Drop(int i)
    {
        float x = -8.0f + 4.0f * (i % 5) + Random.Range(-1.0f, 1.0f);
        float z = -4.0f + 8.0f * (i / 5) + Random.Range(-1.0f, 1.0f);
        float y = Random.Range(5.0f, 10.0f);
        GameObject made = (GameObject)Instantiate(crate);
        made.name = "Crate" + i;
        made.transform.position = new Vector3(x, y, z);
        made.GetComponent<Impact>().Arm(this, i);
        made.SetActive(true);
        dropped[i] = made;
        Debug.Log("drop " + i + " frame " + frames + " time " + Exact(Time.time) + " at " + Exact(x) + " " + Exact(y) + " " + Exact(z));
    }

    public void Landed(int i, Vector3 point)
    {
        ++landed;
        sparks.transform.position = point;
        sparks.Emit(burst);
        counter.text = "Landed: " + landed;
        burstShown = true;
        // The output clock on both sides of the play: the mixer runs on its own thread and may
        // mix a block in between.
        double dspBefore = AudioSettings.dspTime;
        sound.PlayOneShot(sound.clip);
        double dspAfter = AudioSettings.dspTime;
        // The physics step runs before this frame's Update: the burst is drawn in the next count.
        Debug.Log("impact " + i + " frame " + (frames + 1) + " time " + Exact(Time.time) + " at " + Exact(point.x) + " " +
                  Exact(point.y) + " " + Exact(point.z));
        Debug.Log("tick " + i + " dsp " + ExactDouble(dspBefore) + " after " + ExactDouble(dspAfter) + " time " +
                  Exact(Time.time) + " real " + Exact(Time.realtimeSinceStartup - realStart));
    }

    // Round-trips a float exactly.
    static string Exact(float value)
    {
        return value.ToString("R");
    }

    static string ExactDouble(double value)
    {
        return value.ToString("R", System.Globalization.CultureInfo.InvariantCulture);
    }
}
