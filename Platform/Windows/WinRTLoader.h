#pragma once
// Binding of the speech runtime at start-up. The runtime is whatever speech engine the host has
// registered (none on this system), bound once by the player's main routine; without one every
// forwarding routine answers E_UNEXPECTED, so speech recognition reports itself unsupported.
// Main thread only, except that the bound engine may be asked from any thread.
#include "Platform/Host/HostSpeech.h"

#include <cstdint>

inline constexpr const char* kSpeechRecognizerClassName = "Windows.Media.SpeechRecognition.SpeechRecognizer";
inline constexpr const char* kSpeechListConstraintClassName =
    "Windows.Media.SpeechRecognition.SpeechRecognitionListConstraint";
inline constexpr const char* kSpeechGrammarFileConstraintClassName =
    "Windows.Media.SpeechRecognition.SpeechRecognitionGrammarFileConstraint";
inline constexpr const char* kSpeechTopicConstraintClassName =
    "Windows.Media.SpeechRecognition.SpeechRecognitionTopicConstraint";
inline constexpr const char* kStorageFileClassName = "Windows.Storage.StorageFile";

// Binds the engine registered with the host (a later call binds again, so a test can bind and
// unbind one) and initializes it once per bound engine.
void LoadWindowsRuntimeLibraries();
bool IsWindowsRuntimeBound();

int32_t RoInitialize(int32_t apartmentType);
// The factory of a class: the bound engine when it offers the class.
int32_t RoGetActivationFactory(const char* className, host::SpeechEngine** factory);
// A new recognizer; only the recognizer class is activatable.
int32_t RoActivateInstance(const char* className, host::SpeechRecognizer** instance);
