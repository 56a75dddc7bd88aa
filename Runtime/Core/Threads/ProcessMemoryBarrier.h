#pragma once
// The slow side of an asymmetric fence: once it returns, every other thread of the process has
// passed a full memory barrier since the call began, so a store one of them made before its
// next load is visible to the caller, or that load sees what the caller stored first. The fast
// side is then a plain store and a plain load, with no locked instruction. Available tells
// whether the system has it (registering the process on the first call); without it both
// sides need a fence. False from the barrier: it did not act, so nothing may rely on it.
bool ProcessMemoryBarrierAvailable();
bool ProcessMemoryBarrier();
