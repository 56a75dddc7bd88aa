// A marker interface on the engine's Sprite, so that a load by path can be shown to match on what
// a class implements.
namespace NimboEngine
{
    public interface IProbeMarker {}
    public sealed partial class Sprite : IProbeMarker {}
}
