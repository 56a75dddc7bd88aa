// Script classes for the per-class method records: one class per slot rule, compiled against the
// engine assembly.
using System;
using System.Collections;
using NimboEngine;

public class BaseUpdater : MonoBehaviour { public void Update() {} public void LateUpdate() {} }
public class DerivedUpdater : BaseUpdater { public new void Update() {} }
public class StaticUpdate : MonoBehaviour { public static void Update() {} public void FixedUpdate() {} }
public class CoroutineStart : MonoBehaviour { IEnumerator Start() { yield break; } }
public class PlainStart : MonoBehaviour { void Start() {} }
public class StartWithParameter : MonoBehaviour { void Start(int frame) {} }
public class CoroutineUpdate : MonoBehaviour { IEnumerator Update() { yield break; } }
public class StreamOnly : MonoBehaviour { void OnSerializeNetworkView(BitStream stream) {} }
public class StreamAndInfo : MonoBehaviour { void OnSerializeNetworkView(BitStream stream, NetworkMessageInfo info) {} }
public class StreamAndTwoMore : MonoBehaviour { void OnSerializeNetworkView(BitStream stream, NetworkMessageInfo info, int extra) {} }
public class IntRenderImage : MonoBehaviour { void OnRenderImage(int source, int destination) {} }
public class TextureRenderImage : MonoBehaviour { void OnRenderImage(RenderTexture source, RenderTexture destination) {} }
public class AudioFilter : MonoBehaviour { void OnAudioFilterRead(float[] data, int channels) {} }
public class CollisionWithout : MonoBehaviour { void OnCollisionEnter() {} }
public class CollisionAsObject : MonoBehaviour { void OnCollisionEnter(object collision) {} }
public class CollisionTyped : MonoBehaviour { void OnCollisionEnter(Collision collision) {} }
public class CollisionAndInt : MonoBehaviour { void OnCollisionEnter(Collision collision, int extra) {} }
public class CollisionAsInt : MonoBehaviour { void OnCollisionEnter(int collision) {} }
public class NativeOnlyMessages : MonoBehaviour { void OnLayersChanged() {} void OnTransformChanged(int mask) {} }
public class LevelListener : MonoBehaviour { void OnLevelWasLoaded(int level) {} }
public class StateListener : MonoBehaviour { void OnStateEnter() {} }
public abstract class AbstractScript : MonoBehaviour { [RPC] void Remote() {} void Update() {} }
public class GenericScript<T> : MonoBehaviour { void Update() {} }
public class PlainClass { void Update() {} }
public class Settings : ScriptableObject { void OnEnable() {} }
public class RemoteBase : MonoBehaviour { [RPC] void BaseRemote() {} [RPC] static void StaticRemote() {} }
public class RemoteDerived : RemoteBase { [RPC] void DerivedRemote() {} void Local() {} }
[DefaultExecutionOrder(42)] public class Ordered : MonoBehaviour {}
public class Unordered : MonoBehaviour {}
public class MachineState : StateMachineBehaviour {}
[SharedBetweenAnimatorsAttribute] public class SharedMachineState : StateMachineBehaviour {}
