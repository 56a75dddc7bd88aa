// The script of the batch-mode run of the listed modules: in Start it sets a collision plane past
// the list's end and reads before its start, builds the sub-emitter list from the one empty entry
// a new system holds, sets a birth emitter through the older per-kind form, tries an index past
// the list and a missing emitter, and sets a sheet cycle count, logging what it reads back.
using NimboEngine;

public class ParticleListModulesProbe : MonoBehaviour
{
    public ParticleSystem sparks;
    public ParticleSystem burst;
    public ParticleSystem spray;

    void Start()
    {
        ParticleSystem.CollisionModule collision = sparks.collision;
        collision.SetPlane(9, transform);
        Debug.Log("plane " + (collision.GetPlane(5) == transform) + " " + (collision.GetPlane(-3) == null) + " " +
                  collision.maxPlaneCount + " " + sparks.trigger.maxColliderCount);

        ParticleSystem.SubEmittersModule subs = sparks.subEmitters;
        Debug.Log("subs " + subs.subEmittersCount);
        subs.AddSubEmitter(burst, 2, 0);
        Debug.Log("added " + subs.subEmittersCount + " " + subs.GetSubEmitterType(0) + " " + subs.GetSubEmitterSystem(0).name);
        subs.birth0 = spray;
        Debug.Log("birth " + subs.subEmittersCount + " " + subs.birth0.name + " " + (subs.birth1 == null) + " " + subs.death0.name);
        try
        {
            subs.RemoveSubEmitter(2);
            Debug.Log("removed 2");
        }
        catch (System.IndexOutOfRangeException e)
        {
            Debug.Log("remove refused: " + e.Message);
        }
        try
        {
            subs.AddSubEmitter(null, 0, 0);
            Debug.Log("added null");
        }
        catch (System.NullReferenceException e)
        {
            Debug.Log("add refused: " + e.Message);
        }

        ParticleSystem.TextureSheetAnimationModule sheet = sparks.textureSheetAnimation;
        sheet.cycleCount = 3;
        ParticleSystem.TrailModule trails = sparks.trails;
        trails.textureMode = 1;
        ParticleSystem.LightsModule lights = sparks.lights;
        lights.maxLights = 4;
        Debug.Log("sheet " + sheet.cycleCount + " trail " + trails.textureMode + " lights " + lights.maxLights + " " + (lights.light == null));
        Application.Quit();
    }
}
