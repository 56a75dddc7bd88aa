// Compiled into a variant of the engine assembly for the component query tests: an engine
// component class that implements an interface scripts implement too.
namespace NimboEngine
{
    public interface IQueryMarker {}
    public partial class Transform : IQueryMarker {}
}
