#pragma once
// The per-thread loading state: what a thread that reads objects keeps while it loads. The
// awake-from-load calls made outside loading save it, clear it for the call and restore it.
// Header-only, so the scripting host reads it without linking the loader.
inline void*& LoadingStateSlotRef()
{
    thread_local void* slot = nullptr;
    return slot;
}
inline void* GetLoadingStateSlot()
{
    return LoadingStateSlotRef();
}
inline void SetLoadingStateSlot(void* value)
{
    LoadingStateSlotRef() = value;
}
