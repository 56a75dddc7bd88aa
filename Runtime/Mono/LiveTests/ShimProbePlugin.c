/* A native plug-in that managed code reaches only through the plug-in lookup callback. */
__attribute__((visibility("default"))) int NimboShimProbeAnswer(void)
{
    return 42;
}
