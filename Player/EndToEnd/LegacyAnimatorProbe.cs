// The script of the legacy animator run: it sits beside a one-shot emitter whose animator
// destroys its game object when the burst has died. It logs the animator's stored settings, the
// errors of bad colour assignments, a particle's colour after its keys were set to pure green,
// and the frame the burst's game object is gone, then quits.
using NimboEngine;

public class LegacyAnimatorProbe : MonoBehaviour
{
    int frames;

    // Frames of 0.05 s: the half-second burst dies within a dozen frames.
    void Awake() { Time.captureFramerate = 20; }

    void Update()
    {
        ++frames;
        GameObject flash = GameObject.Find("Flash");
        if (frames == 1)
        {
            ParticleAnimator animator = flash.GetComponent<ParticleAnimator>();
            Debug.Log("animator autodestruct " + animator.autodestruct + " damping " + animator.damping.ToString("F2") +
                      " force " + animator.force.y.ToString("F1") + " keys " + animator.colorAnimation.Length +
                      " alpha " + animator.colorAnimation[2].a.ToString("F2"));
            try { animator.colorAnimation = new Color[4]; }
            catch (System.Exception e) { Debug.Log("four colors: " + e.GetType().Name + ":" + e.Message + "|"); }
            try { animator.colorAnimation = null; }
            catch (System.NullReferenceException e) { Debug.Log("null colors: " + e.Message); }
            animator.colorAnimation = new Color[] { Color.green, Color.green, Color.green, Color.green, Color.green };
            animator.damping = 3;
            Debug.Log("script damping " + animator.damping.ToString("F1"));
            animator.damping = 1;
            return;
        }
        if (frames == 3 && flash != null)
        {
            Particle[] particles = flash.GetComponent<ParticleEmitter>().particles;
            Debug.Log("animated " + particles.Length + " color " + particles[0].color.r.ToString("F2") + " " +
                      particles[0].color.g.ToString("F2") + " " + particles[0].color.b.ToString("F2"));
        }
        if (flash == null)
        {
            Debug.Log("flash gone at frame " + frames);
            Application.Quit();
        }
        else if (frames > 600)
        {
            Debug.Log("flash never went; it holds " + flash.GetComponent<ParticleEmitter>().particleCount +
                      " particles after " + Time.time.ToString("F2") + " s");
            Application.Quit();
        }
    }
}
