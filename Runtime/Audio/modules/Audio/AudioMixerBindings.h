#pragma once
// Registers the internal calls of the managed mixer, snapshot and group classes, in that order.
void RegisterAudioMixerInternalCalls();
