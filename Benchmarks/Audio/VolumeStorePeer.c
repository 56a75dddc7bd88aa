/* The P/Invoke peer of the volume store: the same clamp and store into a native record, entered
   through the runtime's marshalling instead of an internal call. */
void VolumeStorePeerSet(float* record, float volume)
{
    if (record == 0)
        return;
    *record = volume < 0.0f ? 0.0f : volume > 1.0f ? 1.0f : volume;
}
