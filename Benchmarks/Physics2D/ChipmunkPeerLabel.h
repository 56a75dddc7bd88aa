#pragma once
// Which Chipmunk a peer row measures, set as the row's label. Debian's library keeps its
// assertions compiled in (it prints "Debug Enabled" when a space is made); the world benchmarks'
// second peer executable and the narrow-phase NDEBUG one use the same release built from
// Debian's source with NDEBUG.
inline const char* ChipmunkPeerLabel()
{
#ifdef CHIPMUNK_PEER_NDEBUG
    return "Chipmunk2D 7.0.3 from Debian's source, NDEBUG (no assertions)";
#else
    return "Debian's Chipmunk2D 7.0.3, assertions compiled in (Debug Enabled)";
#endif
}
