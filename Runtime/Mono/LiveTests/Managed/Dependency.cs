// Deployed only at build time: ShimProbe refers to it, the test data folder leaves it out, so
// a signature that names its type cannot be loaded.
namespace ShimProbeDependency
{
    public class Missing
    {
    }
}
