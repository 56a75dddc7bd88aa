// An assembly the manager does not list, loaded by name.
namespace FooSpace
{
    public class Bar {}
}
