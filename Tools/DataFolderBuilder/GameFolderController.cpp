/*
 * Turns the JSON description of an animator controller into the controller's built constant, in
 * two stages. ControllerTextReader first checks the text and gathers it into plain structs, with
 * names resolved to CRC32 ids, slots and indices, and stops at the first error with its position.
 * The Build functions then copy those structs into arena records and do no checking of their own,
 * so they rely on a reader whose Read succeeded. The clip list and name table collected while
 * reading go to the controller beside the constant, because clip leaves hold indices into that
 * list. CompileGameController runs the stages in order and has the finished constant validated.
 */
#include "Tools/DataFolderBuilder/GameFolderController.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Controller/AnimatorController.h"
#include "Runtime/Core/Math/CRC32.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Tools/DataFolderBuilder/AnimatorControllerBuilder.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace
{
// The description read and checked, before anything is built.
struct ControllerTextParameter
{
    core::string name;
    // CRC32 of the name. Conditions and blend trees refer to a parameter by this id, not by its
    // place in the list.
    uint32_t id = 0;
    uint32_t type = kValueTypeFloat;
    // Index into the default values of its own kind. Floats and ints are counted separately, while
    // bools and triggers share one count.
    uint32_t slot = 0;
    // Holds the default of any type: a bool or trigger is 1.0 or 0.0, and a double keeps a 32-bit
    // whole number exact. Without a 'default' it stays 0.
    double value = 0.0;
};

// One test of a transition, with its mode as the stored number from ReadCondition's table and its
// parameter as a CRC32 id. The initial mode 1 is "if".
struct ControllerTextCondition
{
    uint32_t mode = 1;
    uint32_t parameter = 0;
    float threshold = 0.0f;
};

// A transition as written, from a state or from a layer's 'anyState'. The initial values here are
// what a member left out of the text means, for example a duration of 0.25.
struct ControllerTextTransition
{
    // Points into the parsed JSON, which therefore has to outlive the reading. ReadLayer uses it
    // to find the destination and to place the error when there is no such state.
    const GameJsonValue* to = nullptr;
    // Index into the layer's states. It means nothing until ReadLayer has resolved 'to', since a
    // transition may name a state listed further down.
    uint32_t destination = 0;
    float duration = 0.25f;
    float offset = 0.0f;
    float exitTime = 0.0f;
    bool hasExitTime = false;
    bool fixedDuration = false;
    std::vector<ControllerTextCondition> conditions;
};

// What a state plays: nothing, a clip or a one-level blend tree. 'present' is tested first, then
// 'blend' tells whether 'clip' or 'children' holds the content.
struct ControllerTextMotion
{
    bool present = false;
    bool blend = false;
    uint32_t blendParameter = 0;
    // An index into the reader's clip list, as are the first numbers of the children below.
    uint32_t clip = 0;                                  // a clip
    std::vector<std::pair<uint32_t, float>> children;   // a blend tree's clips and thresholds
};

struct ControllerTextState
{
    core::string name;
    // CRC32 of the state's name, of "layer.state" and of the tag; the tag's id is 0 when there is
    // no tag or it is empty.
    uint32_t nameID = 0, pathID = 0, tagID = 0;
    float speed = 1.0f;
    bool loop = true;
    ControllerTextMotion motion;
    std::vector<ControllerTextTransition> transitions;
};

// A layer with its own states. State indices, in 'defaultState' and in transitions, count within
// this layer, so a transition cannot lead into another one.
struct ControllerTextLayer
{
    core::string name;
    uint32_t binding = 0;
    float weight = 1.0f;
    // 0 is "override" and 1 is "additive".
    int32_t blending = 0;
    uint32_t defaultState = 0;
    std::vector<ControllerTextState> states;
    std::vector<ControllerTextTransition> anyState;
};

// Reads one description into the public lists below. Read appends to them and does not clear them,
// so a reader serves a single description. The resolver and the error are held by reference and
// have to outlive it.
class ControllerTextReader
{
public:
    ControllerTextReader(const GameClipResolver& clipOf, GameFolderError& error) : m_ClipOf(clipOf), m_Error(error) {}

    bool Read(const GameJsonValue& root);

    std::vector<ControllerTextParameter> parameters;
    std::vector<ControllerTextLayer> layers;
    // Distinct clips in the order they were first named. Motions store indices into this list, so
    // its order has to reach the controller unchanged.
    std::vector<AnimationClip*> clips;
    // The text behind each id made by Hash, so that the names can be looked up from the built
    // controller.
    AnimatorController::NameTable names;
    uint32_t floatCount = 0, intCount = 0, boolCount = 0;

private:
    // Records the error and returns false, so a check can end with "return Fail(...)". The callers
    // stop on false, which keeps the first error from being overwritten.
    bool Fail(const GameJsonPosition& at, const core::string& message)
    {
        m_Error.position = at;
        m_Error.message = message;
        return false;
    }
    bool Members(const GameJsonValue& value, std::initializer_list<const char*> allowed, const char* what);
    bool Kind(const GameJsonValue& value, GameJsonValue::Kind kind, const char* name);
    bool Name(const GameJsonValue& owner, const char* what, core::string& out);
    bool Number(const GameJsonValue& owner, const char* name, float& out);
    bool Flag(const GameJsonValue& owner, const char* name, bool& out);
    // Makes the id for a name and enters its text in the name table in one step. An id computed
    // without it would be missing from the table.
    uint32_t Hash(const core::string& text)
    {
        const uint32_t id = ComputeCRC32OfString(text.c_str());
        names.emplace(id, text);
        return id;
    }
    const ControllerTextParameter* Parameter(const GameJsonValue& value);
    bool Clip(const GameJsonValue& value, uint32_t& index);
    bool ReadParameters(const GameJsonValue& list);
    bool ReadLayer(const GameJsonValue& value);
    bool ReadState(const ControllerTextLayer& layer, const GameJsonValue& value, ControllerTextState& state);
    bool ReadMotion(const GameJsonValue& value, ControllerTextMotion& motion);
    bool ReadTransitions(const GameJsonValue& owner, std::vector<ControllerTextTransition>& out);
    bool ReadCondition(const GameJsonValue& value, ControllerTextCondition& condition);

    const GameClipResolver& m_ClipOf;
    GameFolderError& m_Error;
};

// Checks that the value is an object and that its member names are among those allowed, so a
// misspelt optional member is an error instead of silently leaving the default. The readers call
// it before they rely on the object's members.
bool ControllerTextReader::Members(const GameJsonValue& value, std::initializer_list<const char*> allowed, const char* what)
{
    if (!Kind(value, GameJsonValue::kObject, what))
        return false;
    for (const GameJsonValue::Member& member : value.members)
    {
        if (std::any_of(allowed.begin(), allowed.end(), [&](const char* name) { return member.name == name; }))
            continue;
        const core::string nearest = NearestName(member.name, std::vector<core::string>(allowed.begin(), allowed.end()));
        // The inner Format's temporary string lives until the end of this whole expression, so its
        // c_str() is still valid while the outer message is made.
        return Fail(member.position, Format("'%s' is not a member of %s%s", member.name.c_str(), what,
                                            nearest.empty() ? "" : Format(" (did you mean '%s'?)", nearest.c_str()).c_str()));
    }
    return true;
}

bool ControllerTextReader::Kind(const GameJsonValue& value, GameJsonValue::Kind kind, const char* name)
{
    if (value.kind == kind)
        return true;
    return Fail(value.position, Format("'%s' takes %s; got %s", name, GameJsonKindName(kind), GameJsonKindName(value.kind)));
}

// Requires a non-empty string. A wrong name is reported at its own position and a missing one at
// its owner's. After success, owner.Find("name") is not null, which the checks for duplicate names
// rely on.
bool ControllerTextReader::Name(const GameJsonValue& owner, const char* what, core::string& out)
{
    const GameJsonValue* name = owner.Find("name");
    if (name == nullptr || !name->IsString() || name->text.empty())
        return Fail(name != nullptr ? name->position : owner.position, Format("a %s has a 'name'", what));
    out = name->text;
    return true;
}

// An absent member is no error: 'out' keeps the default the caller's struct gave it. False means a
// member is there but is unusable.
bool ControllerTextReader::Number(const GameJsonValue& owner, const char* name, float& out)
{
    const GameJsonValue* value = owner.Find(name);
    if (value == nullptr)
        return true;
    if (!Kind(*value, GameJsonValue::kNumber, name))
        return false;
    // The test is on the narrowed value, because a finite double such as 1e39 becomes infinite as
    // a float.
    if (!std::isfinite(static_cast<float>(value->number)))
        return Fail(value->position, Format("'%s' is out of a float's range", name));
    out = static_cast<float>(value->number);
    return true;
}

// Works as Number does: an absent member leaves 'out' as it was and succeeds.
bool ControllerTextReader::Flag(const GameJsonValue& owner, const char* name, bool& out)
{
    const GameJsonValue* value = owner.Find(name);
    if (value == nullptr)
        return true;
    if (!Kind(*value, GameJsonValue::kBool, name))
        return false;
    out = value->boolean;
    return true;
}

// Finds a declared parameter by its exact name, or records the error and returns null. The pointer
// is into 'parameters', so it holds as long as that vector does not grow; the list is complete
// before the first layer is read.
const ControllerTextParameter* ControllerTextReader::Parameter(const GameJsonValue& value)
{
    if (!Kind(value, GameJsonValue::kString, "parameter"))
        return nullptr;
    for (const ControllerTextParameter& parameter : parameters)
        if (parameter.name == value.text)
            return &parameter;
    // The names are gathered only after the search has failed, to offer the nearest one in the
    // message.
    std::vector<core::string> known;
    for (const ControllerTextParameter& parameter : parameters)
        known.push_back(parameter.name);
    const core::string nearest = NearestName(value.text, known);
    Fail(value.position, Format("'%s' is no parameter of the controller%s", value.text.c_str(),
                                nearest.empty() ? "" : Format(" (did you mean '%s'?)", nearest.c_str()).c_str()));
    return nullptr;
}

// Resolves a clip's name and gives its index in 'clips', adding the clip on its first use. A clip
// used by several states thus takes one entry.
bool ControllerTextReader::Clip(const GameJsonValue& value, uint32_t& index)
{
    if (!Kind(value, GameJsonValue::kString, "motion"))
        return false;
    core::string message;
    AnimationClip* clip = m_ClipOf(value, message);
    if (clip == nullptr)
        return Fail(value.position, message);
    const auto found = std::find(clips.begin(), clips.end(), clip);
    // Taken before push_back, which may invalidate 'found'. For a new clip the distance equals the
    // present size, the very index it is about to get: with two clips listed, a third gets 2,
    // while naming the first again gives 0.
    index = static_cast<uint32_t>(found - clips.begin());
    if (found == clips.end())
        clips.push_back(clip);
    return true;
}

// Parameters come before layers because conditions and blend trees look them up while the layers
// are read. Parameters may be left out, but at least one layer is required.
bool ControllerTextReader::Read(const GameJsonValue& root)
{
    if (!Members(root, {"parameters", "layers"}, "a controller"))
        return false;
    if (const GameJsonValue* list = root.Find("parameters"); list != nullptr && !ReadParameters(*list))
        return false;
    const GameJsonValue* list = root.Find("layers");
    if (list == nullptr || !list->IsArray() || list->elements.empty())
        return Fail(list != nullptr ? list->position : root.position, "'layers' lists the controller's layers, at least one");
    for (const GameJsonValue& layer : list->elements)
        if (!ReadLayer(layer))
            return false;
    return true;
}

bool ControllerTextReader::ReadParameters(const GameJsonValue& list)
{
    if (!Kind(list, GameJsonValue::kArray, "parameters"))
        return false;
    for (const GameJsonValue& value : list.elements)
    {
        ControllerTextParameter parameter;
        if (!Members(value, {"name", "type", "default"}, "a parameter") || !Name(value, "parameter", parameter.name))
            return false;
        // Names are compared without regard to type, so a float and a bool cannot share one. Their
        // ids are made from the name alone and would be equal.
        for (const ControllerTextParameter& other : parameters)
            if (other.name == parameter.name)
                return Fail(value.Find("name")->position, Format("the parameter '%s' is named twice", parameter.name.c_str()));
        const GameJsonValue* type = value.Find("type");
        static const std::pair<const char*, uint32_t> kTypes[] = {
            {"float", kValueTypeFloat}, {"int", kValueTypeInt}, {"bool", kValueTypeBool}, {"trigger", kValueTypeTrigger}};
        // A missing 'type' or one that is no string takes the same end value as an unknown word,
        // so a single test below covers the three cases.
        const auto known = type != nullptr && type->IsString()
                               ? std::find_if(std::begin(kTypes), std::end(kTypes),
                                              [&](const auto& entry) { return type->text == entry.first; })
                               : std::end(kTypes);
        if (known == std::end(kTypes))
            return Fail(type != nullptr ? type->position : value.position,
                        "a parameter's 'type' is \"float\", \"int\", \"bool\" or \"trigger\"");
        parameter.type = known->second;
        // Triggers count with the bools. For float "Speed", bool "Grounded", trigger "Jump", float
        // "Turn" the slots are 0, 0, 1, 1, leaving floatCount and boolCount at 2.
        // BuildControllerFromText sizes its default arrays from these counts.
        uint32_t& count = parameter.type == kValueTypeFloat ? floatCount : parameter.type == kValueTypeInt ? intCount : boolCount;
        parameter.slot = count++;
        if (const GameJsonValue* initial = value.Find("default"))
        {
            const bool boolean = parameter.type == kValueTypeBool || parameter.type == kValueTypeTrigger;
            // Bools and triggers take true or false, not 0 or 1. An int has to be whole and within
            // 2147483647 either way, which makes the later cast to int32_t lossless; a float has
            // to stay finite when narrowed.
            if (boolean ? initial->kind != GameJsonValue::kBool
                        : !initial->IsNumber() || (parameter.type == kValueTypeInt &&
                                                   (!initial->integer || std::fabs(initial->number) > 2147483647.0)) ||
                              !std::isfinite(static_cast<float>(initial->number)))
                return Fail(initial->position, Format("the %s parameter '%s' takes %s as its default", type->text.c_str(),
                                                      parameter.name.c_str(),
                                                      boolean ? "true or false"
                                                      : parameter.type == kValueTypeInt ? "a whole number"
                                                                                        : "a number"));
            parameter.value = boolean ? (initial->boolean ? 1.0 : 0.0) : initial->number;
        }
        parameter.id = Hash(parameter.name);
        parameters.push_back(parameter);
    }
    return true;
}

// Reads the layer in two steps: first the states and transitions with destinations still as names,
// then the names as indices. The layer joins 'layers' only when it is complete.
bool ControllerTextReader::ReadLayer(const GameJsonValue& value)
{
    ControllerTextLayer layer;
    if (!Members(value, {"name", "weight", "blending", "defaultState", "states", "anyState"}, "a layer") ||
        !Name(value, "layer", layer.name) || !Number(value, "weight", layer.weight))
        return false;
    for (const ControllerTextLayer& other : layers)
        if (other.name == layer.name)
            return Fail(value.Find("name")->position, Format("the layer '%s' is named twice", layer.name.c_str()));
    if (const GameJsonValue* blending = value.Find("blending"))
    {
        if (!blending->IsString() || (blending->text != "override" && blending->text != "additive"))
            return Fail(blending->position, "a layer's 'blending' is \"override\" or \"additive\"");
        layer.blending = blending->text == "additive" ? 1 : 0;
    }
    layer.binding = Hash(layer.name);
    const GameJsonValue* states = value.Find("states");
    if (states == nullptr || !states->IsArray() || states->elements.empty())
        return Fail(states != nullptr ? states->position : value.position, "'states' lists the layer's states, at least one");
    for (const GameJsonValue& state : states->elements)
    {
        // The state is added first and filled in place. The reference stays valid because
        // ReadState gets the layer as const and does not grow its states.
        layer.states.emplace_back();
        if (!ReadState(layer, state, layer.states.back()))
            return false;
    }
    // Reads the layer's 'anyState' list; the Members check above has already refused a
    // 'transitions' member on a layer.
    if (!ReadTransitions(value, layer.anyState))
        return false;
    // Destinations by name once every state is known.
    const auto resolve = [&](ControllerTextTransition& transition) {
        // Collects the names passed over, for the suggestion when none matches. With states Idle,
        // Run and Jump, 'to' "Jump" gives destination 2.
        std::vector<core::string> known;
        for (uint32_t i = 0; i < layer.states.size(); ++i)
        {
            if (layer.states[i].name == transition.to->text)
            {
                transition.destination = i;
                return true;
            }
            known.push_back(layer.states[i].name);
        }
        const core::string nearest = NearestName(transition.to->text, known);
        return Fail(transition.to->position,
                    Format("'%s' is no state of the layer '%s'%s", transition.to->text.c_str(), layer.name.c_str(),
                           nearest.empty() ? "" : Format(" (did you mean '%s'?)", nearest.c_str()).c_str()));
    };
    for (ControllerTextState& state : layer.states)
        for (ControllerTextTransition& transition : state.transitions)
            if (!resolve(transition))
                return false;
    for (ControllerTextTransition& transition : layer.anyState)
        if (!resolve(transition))
            return false;
    // Without 'defaultState' the index stays 0, the first state listed.
    if (const GameJsonValue* initial = value.Find("defaultState"))
    {
        // A temporary transition lets the default state go through the same lookup and error
        // message as a destination.
        ControllerTextTransition named;
        named.to = initial;
        // The kind is checked first because resolve reads the value's text.
        if (!Kind(*initial, GameJsonValue::kString, "defaultState") || !resolve(named))
            return false;
        layer.defaultState = named.destination;
    }
    layers.push_back(std::move(layer));
    return true;
}

// Fills a state that is already the last one in the layer. Its transitions keep their destinations
// as names until ReadLayer resolves them.
bool ControllerTextReader::ReadState(const ControllerTextLayer& layer, const GameJsonValue& value, ControllerTextState& state)
{
    if (!Members(value, {"name", "motion", "speed", "loop", "tag", "transitions"}, "a state") ||
        !Name(value, "state", state.name) || !Number(value, "speed", state.speed) || !Flag(value, "loop", state.loop))
        return false;
    // The state is in layer.states itself, so it has to be skipped by address or it would be
    // reported as its own duplicate.
    for (const ControllerTextState& other : layer.states)
        if (&other != &state && other.name == state.name)
            return Fail(value.Find("name")->position,
                        Format("the layer '%s' has two states named '%s'", layer.name.c_str(), state.name.c_str()));
    state.nameID = Hash(state.name);
    // State "Run" of layer "Base" gets the id of "Base.Run". Two layers may both have a "Run": the
    // name ids are then equal and the paths tell them apart.
    state.pathID = Hash(layer.name + "." + state.name);
    if (const GameJsonValue* tag = value.Find("tag"))
    {
        if (!Kind(*tag, GameJsonValue::kString, "tag"))
            return false;
        // An empty tag counts as none and leaves no entry in the name table.
        state.tagID = tag->text.empty() ? 0 : Hash(tag->text);
    }
    if (const GameJsonValue* motion = value.Find("motion"); motion != nullptr && !ReadMotion(*motion, state.motion))
        return false;
    return ReadTransitions(value, state.transitions);
}

// Takes a clip's name, a blend tree object or null. Null leaves 'present' false, the same as a
// state with no 'motion' at all.
bool ControllerTextReader::ReadMotion(const GameJsonValue& value, ControllerTextMotion& motion)
{
    if (value.kind == GameJsonValue::kNull)
        return true;
    motion.present = true;
    if (value.IsString())
        return Clip(value, motion.clip);
    if (!value.IsObject())
        return Fail(value.position, Format("a 'motion' is a clip's name or a blend tree object; got %s", GameJsonKindName(value.kind)));
    if (!Members(value, {"blend", "children"}, "a blend tree"))
        return false;
    motion.blend = true;
    const GameJsonValue* blend = value.Find("blend");
    if (blend == nullptr)
        return Fail(value.position, "a blend tree names the float parameter it 'blend's over");
    const ControllerTextParameter* parameter = Parameter(*blend);
    if (parameter == nullptr)
        return false;
    // The built tree refers to the parameter by id alone, so its type is checked here, where the
    // error can point at the name.
    if (parameter->type != kValueTypeFloat)
        return Fail(blend->position, Format("a blend tree blends over a float parameter; '%s' is not one", blend->text.c_str()));
    motion.blendParameter = parameter->id;
    const GameJsonValue* children = value.Find("children");
    if (children == nullptr || !children->IsArray() || children->elements.empty())
        return Fail(children != nullptr ? children->position : value.position, "a blend tree lists its 'children', at least one");
    for (const GameJsonValue& child : children->elements)
    {
        float threshold = 0.0f;
        // This lookup runs before Members has checked the child, hence the test for an object. A
        // child of another kind is then reported by Members.
        const GameJsonValue* clip = child.IsObject() ? child.Find("motion") : nullptr;
        if (!Members(child, {"motion", "threshold"}, "a blend tree child") || !Number(child, "threshold", threshold))
            return false;
        if (clip == nullptr)
            return Fail(child.position, "a blend tree child names its clip as its 'motion'");
        uint32_t index = 0;
        // Children go through Clip, which accepts a string only, so a blend tree cannot hold
        // another blend tree.
        if (!Clip(*clip, index))
            return false;
        // Equal thresholds pass and a falling one is refused: 0, 0.5, 0.5 is accepted, 0.5 then
        // 0.2 is not. A child without 'threshold' counts as 0, so it fails after a positive one.
        if (!motion.children.empty() && threshold < motion.children.back().second)
            return Fail(child.position, "a blend tree's children are listed by rising 'threshold'");
        motion.children.emplace_back(index, threshold);
    }
    return true;
}

// Serves both a state's 'transitions' and a layer's 'anyState'. The owner's Members check allows
// just one of the two names, so the search order cannot pick the wrong list. With neither present,
// the transitions stay empty.
bool ControllerTextReader::ReadTransitions(const GameJsonValue& owner, std::vector<ControllerTextTransition>& out)
{
    const GameJsonValue::Member* member = owner.FindMember("transitions");
    if (member == nullptr)
        member = owner.FindMember("anyState");
    if (member == nullptr)
        return true;
    if (!Kind(member->value, GameJsonValue::kArray, member->name.c_str()))
        return false;
    for (const GameJsonValue& value : member->value.elements)
    {
        ControllerTextTransition transition;
        if (!Members(value, {"to", "duration", "offset", "exitTime", "fixedDuration", "conditions"}, "a transition") ||
            !Number(value, "duration", transition.duration) || !Number(value, "offset", transition.offset) ||
            !Flag(value, "fixedDuration", transition.fixedDuration))
            return false;
        transition.to = value.Find("to");
        if (transition.to == nullptr)
            return Fail(value.position, "a transition names the state it goes 'to'");
        if (!Kind(*transition.to, GameJsonValue::kString, "to"))
            return false;
        // A negative value can only come from the text, as the default is 0.25, so the Find below
        // is sure to return a member.
        if (transition.duration < 0.0f)
            return Fail(value.Find("duration")->position, "a transition's 'duration' is not negative");
        // The member's presence is what counts, not its value: "exitTime": 0 is an exit time at 0,
        // while leaving it out means there is none.
        transition.hasExitTime = value.Find("exitTime") != nullptr;
        if (!Number(value, "exitTime", transition.exitTime))
            return false;
        if (const GameJsonValue* conditions = value.Find("conditions"))
        {
            if (!Kind(*conditions, GameJsonValue::kArray, "conditions"))
                return false;
            for (const GameJsonValue& condition : conditions->elements)
            {
                transition.conditions.emplace_back();
                if (!ReadCondition(condition, transition.conditions.back()))
                    return false;
            }
        }
        out.push_back(std::move(transition));
    }
    return true;
}

// Turns a condition into a stored mode number and a parameter id, refusing a mode that does not
// suit the parameter's type. A missing threshold is 0.
bool ControllerTextReader::ReadCondition(const GameJsonValue& value, ControllerTextCondition& condition)
{
    if (!Members(value, {"parameter", "mode", "threshold"}, "a condition") || !Number(value, "threshold", condition.threshold))
        return false;
    const GameJsonValue* name = value.Find("parameter");
    if (name == nullptr)
        return Fail(value.position, "a condition names its 'parameter'");
    const ControllerTextParameter* parameter = Parameter(*name);
    if (parameter == nullptr)
        return false;
    condition.parameter = parameter->id;
    const bool boolean = parameter->type == kValueTypeBool || parameter->type == kValueTypeTrigger;
    const GameJsonValue* mode = value.Find("mode");
    // The modes by their stored numbers, and the parameter types each compares.
    static const struct
    {
        const char* name;
        uint32_t mode;
        bool booleans, floats, ints;
    } kModes[] = {{"if", 1, true, false, false},       {"ifNot", 2, true, false, false},
                  {"greater", 3, false, true, true},   {"less", 4, false, true, true},
                  {"equals", 6, false, false, true},   {"notEqual", 7, false, false, true}};
    // A bool or trigger without a 'mode' is tested for being true. An int or float has no such
    // default: it passes through the loop unmatched and reaches the error at the end.
    if (mode == nullptr && boolean)
    {
        condition.mode = 1;
        return true;
    }
    for (const auto& entry : kModes)
    {
        if (mode == nullptr || !mode->IsString() || mode->text != entry.name)
            continue;
        // Triggers are judged as bools. "equals" therefore fits an int but not a float, and
        // "greater" fits both but not a bool.
        const bool fits = boolean ? entry.booleans : parameter->type == kValueTypeInt ? entry.ints : entry.floats;
        if (!fits)
            return Fail(mode->position, Format("the mode '%s' does not compare the %s parameter '%s'", entry.name,
                                               boolean ? "bool" : parameter->type == kValueTypeInt ? "int" : "float",
                                               parameter->name.c_str()));
        condition.mode = entry.mode;
        return true;
    }
    return Fail(mode != nullptr ? mode->position : value.position,
                "a condition's 'mode' is \"if\", \"ifNot\", \"greater\", \"less\", \"equals\" or \"notEqual\"");
}

// Makes the node that plays a clip; the clip is an index into the controller's clip list.
BlendTreeNodeConstant* NewControllerClipLeaf(RuntimeAllocator& arena, uint32_t clip)
{
    BlendTreeNodeConstant* leaf = NewControllerRecord<BlendTreeNodeConstant>(arena);
    leaf->m_ClipID = clip;
    leaf->m_Duration = 1.0f;
    return leaf;
}

// Builds the flat node array of a motion, with the root at index 0. A plain clip is a tree of one
// leaf. The motion has to be present; the caller handles a state without one.
BlendTreeConstant* BuildControllerMotion(RuntimeAllocator& arena, const ControllerTextMotion& motion)
{
    BlendTreeConstant* tree = NewControllerRecord<BlendTreeConstant>(arena);
    if (!motion.blend)
    {
        tree->m_NodeArray.Resize(arena, 1)[0].Set(NewControllerClipLeaf(arena, motion.clip));
        return tree;
    }
    const uint32_t count = static_cast<uint32_t>(motion.children.size());
    // One node more than there are children: node 0 is the blend and the leaves follow it. Three
    // children give four nodes, with child indices 1, 2 and 3.
    OffsetPtr<BlendTreeNodeConstant>* nodes = tree->m_NodeArray.Resize(arena, count + 1);
    BlendTreeNodeConstant* blend = NewControllerRecord<BlendTreeNodeConstant>(arena);
    blend->m_BlendType = kBlendTreeSimple1D;
    blend->m_BlendEventID = motion.blendParameter;
    blend->m_Duration = 1.0f;
    uint32_t* children = blend->m_ChildIndices.Resize(arena, count);
    Blend1dDataConstant* data = NewControllerRecord<Blend1dDataConstant>(arena);
    float* thresholds = data->m_ChildThresholdArray.Resize(arena, count);
    blend->m_Blend1dData.Set(data);
    nodes[0].Set(blend);
    for (uint32_t i = 0; i < count; ++i)
    {
        // The child's index, its threshold and its leaf have to stay in step: entry i of both
        // arrays describes node i + 1.
        children[i] = i + 1;
        thresholds[i] = motion.children[i].second;
        nodes[i + 1].Set(NewControllerClipLeaf(arena, motion.children[i].first));
    }
    return tree;
}

// Copies read transitions into records, for a state's own list and for a layer's any-state list.
// 'sourcePath' is the path id of the state they leave, or 0 for any state. Destinations have to be
// resolved already.
void BuildControllerTransitions(RuntimeAllocator& arena, BlobArray<OffsetPtr<TransitionConstant>>& array,
                                const std::vector<ControllerTextTransition>& transitions, uint32_t sourcePath)
{
    OffsetPtr<TransitionConstant>* records = array.Resize(arena, static_cast<uint32_t>(transitions.size()));
    for (size_t i = 0; i < transitions.size(); ++i)
    {
        const ControllerTextTransition& described = transitions[i];
        TransitionConstant* transition = NewControllerRecord<TransitionConstant>(arena);
        transition->m_DestinationState = described.destination;
        transition->m_FullPathID = sourcePath;
        transition->m_TransitionDuration = described.duration;
        transition->m_TransitionOffset = described.offset;
        transition->m_ExitTime = described.exitTime;
        transition->m_HasExitTime = described.hasExitTime;
        transition->m_HasFixedDuration = described.fixedDuration;
        OffsetPtr<ConditionConstant>* conditions =
            transition->m_ConditionConstantArray.Resize(arena, static_cast<uint32_t>(described.conditions.size()));
        for (size_t c = 0; c < described.conditions.size(); ++c)
        {
            ConditionConstant* condition = NewControllerRecord<ConditionConstant>(arena);
            condition->m_ConditionMode = described.conditions[c].mode;
            condition->m_EventID = described.conditions[c].parameter;
            condition->m_EventThreshold = described.conditions[c].threshold;
            conditions[c].Set(condition);
        }
        records[i].Set(transition);
    }
}

// Builds the whole constant from a successful read. The slots, counts and indices are used as they
// stand, without further checks.
ControllerConstant* BuildControllerFromText(RuntimeAllocator& arena, const ControllerTextReader& text)
{
    ControllerConstant* root = NewControllerRecord<ControllerConstant>(arena);
    ValueArrayConstant* values = NewControllerRecord<ValueArrayConstant>(arena);
    root->m_Values.Set(values);
    // The entries keep the order of the description. Each gives the id, the type and the slot
    // where its default lies in the array of that type.
    ValueConstant* entries = values->m_ValueArray.Resize(arena, static_cast<uint32_t>(text.parameters.size()));
    ValueArray* defaults = NewControllerRecord<ValueArray>(arena);
    root->m_DefaultValues.Set(defaults);
    float* floats = defaults->m_FloatValues.Resize(arena, text.floatCount);
    int32_t* ints = defaults->m_IntValues.Resize(arena, text.intCount);
    bool* bools = defaults->m_BoolValues.Resize(arena, text.boolCount);
    for (size_t i = 0; i < text.parameters.size(); ++i)
    {
        const ControllerTextParameter& parameter = text.parameters[i];
        entries[i] = ValueConstant{parameter.id, parameter.type, parameter.slot};
        if (parameter.type == kValueTypeFloat)
            floats[parameter.slot] = static_cast<float>(parameter.value);
        else if (parameter.type == kValueTypeInt)
            ints[parameter.slot] = static_cast<int32_t>(parameter.value);
        else
            bools[parameter.slot] = parameter.value != 0.0;
    }

    const uint32_t layerCount = static_cast<uint32_t>(text.layers.size());
    OffsetPtr<LayerConstant>* layers = root->m_LayerArray.Resize(arena, layerCount);
    OffsetPtr<StateMachineConstant>* machines = root->m_StateMachineArray.Resize(arena, layerCount);
    for (uint32_t l = 0; l < layerCount; ++l)
    {
        const ControllerTextLayer& described = text.layers[l];
        LayerConstant* layer = NewControllerRecord<LayerConstant>(arena);
        // Layers and state machines are built in pairs, so layer l uses machine l.
        layer->m_StateMachineIndex = l;
        // The same mask goes to each layer, as the description has no member for one.
        layer->m_BodyMask = HumanPoseMask{0xFFFFFFFFu, 0xFFFFFFFFu, 0x3u};
        layer->m_Binding = described.binding;
        layer->m_LayerBlendingMode = described.blending;
        layer->m_DefaultWeight = described.weight;
        layers[l].Set(layer);

        StateMachineConstant* machine = NewControllerRecord<StateMachineConstant>(arena);
        machine->m_MotionSetCount = 1;
        machine->m_DefaultState = described.defaultState;
        OffsetPtr<StateConstant>* states = machine->m_StateConstantArray.Resize(arena, static_cast<uint32_t>(described.states.size()));
        for (size_t s = 0; s < described.states.size(); ++s)
        {
            const ControllerTextState& from = described.states[s];
            StateConstant* state = NewControllerRecord<StateConstant>(arena);
            state->m_NameID = from.nameID;
            state->m_PathID = from.pathID;
            state->m_FullPathID = from.pathID;
            state->m_TagID = from.tagID;
            state->m_Speed = from.speed;
            state->m_Loop = from.loop;
            // Index 0 refers to the state's only tree and -1 marks a state without a motion, whose
            // tree array is left alone.
            if (from.motion.present)
            {
                FillControllerArray(arena, state->m_BlendTreeConstantIndexArray, {0});
                state->m_BlendTreeConstantArray.Resize(arena, 1)[0].Set(BuildControllerMotion(arena, from.motion));
            }
            else
                FillControllerArray(arena, state->m_BlendTreeConstantIndexArray, {-1});
            BuildControllerTransitions(arena, state->m_TransitionConstantArray, from.transitions, from.pathID);
            states[s].Set(state);
        }
        BuildControllerTransitions(arena, machine->m_AnyStateTransitionConstantArray, described.anyState, 0);
        machines[l].Set(machine);
    }
    return root;
}
} // namespace

// Reads the description, then gives the controller its clips, constant and names. A reading error
// returns before the controller is touched, whereas a failed validation comes after these have
// been set, so on false the caller should not count on the controller's former content.
bool CompileGameController(AnimatorController& controller, const GameJsonValue& description,
                           const GameClipResolver& clipOf, GameFolderError& error)
{
    ControllerTextReader text(clipOf, error);
    if (!text.Read(description))
        return false;
    dynamic_array<InstanceID> clips(kMemDynamicArray);
    // Keeps the order of text.clips, since the clip leaves hold positions in it.
    for (AnimationClip* clip : text.clips)
        clips.push_back(clip->GetInstanceID());
    controller.SetAnimationClips(clips);
    controller.BuildConstant([&text](BlobAllocator& arena) { return BuildControllerFromText(arena, text); });
    controller.GetNameTable() = text.names;
    core::string reason;
    // The null test has to come first, as the validator takes the constant by reference. It also
    // gets the number of clips, the bound for the leaves' indices.
    if (controller.GetControllerConstant(false) == nullptr ||
        !ValidateControllerConstant(*controller.GetControllerConstant(false), static_cast<uint32_t>(clips.size()), reason))
    {
        // Validation works on the built records, which carry no text positions, so the error is
        // placed at the description as a whole.
        error.position = description.position;
        error.message = "the controller does not compile: " + reason;
        return false;
    }
    return true;
}
