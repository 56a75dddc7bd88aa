#pragma once
// An animator controller described in a game folder ("Assets/<name>.controller.json"), compiled
// into the controller's stored form: the constant of layers, state machines, states, transitions
// and conditions the player evaluates, its parameter table and defaults, the name table and the
// clips its motions play. The description:
//   {"parameters": [{"name": "Speed", "type": "float", "default": 0}, ...],   float|int|bool|trigger
//    "layers": [{"name": "Base Layer", "weight": 1, "blending": "override", "defaultState": "Idle",
//                "states": [{"name": "Idle", "motion": "IdleClip", "speed": 1, "loop": true, "tag": "",
//                            "transitions": [{"to": "Move", "duration": 0.25, "offset": 0,
//                                             "exitTime": 0.9, "fixedDuration": false,
//                                             "conditions": [{"parameter": "Speed", "mode": "greater",
//                                                             "threshold": 0.1}]}]}],
//                "anyState": [transitions as above]}]}
// A motion is a clip asset's name, or a 1D blend tree {"blend": "Speed", "children": [{"motion":
// "Walk", "threshold": 0}, ...]} over a float parameter. Condition modes: "if" and "ifNot" (bool
// and trigger parameters), "greater" and "less" (float and int), "equals" and "notEqual" (int). A
// transition with "exitTime" waits for that normalized time. Every error names the member's
// position. Main thread.
#include "Runtime/Core/Containers/String.h"
#include "Tools/DataFolderBuilder/GameFolderObjectReader.h"

#include <functional>

class AnimationClip;
class AnimatorController;

// A clip asset by its name (value is the string), or null with the message.
using GameClipResolver = std::function<AnimationClip*(const GameJsonValue& value, core::string& message)>;

// Compiles description into controller (a new, empty one); false with the first error.
bool CompileGameController(AnimatorController& controller, const GameJsonValue& description,
                           const GameClipResolver& clipOf, GameFolderError& error);
