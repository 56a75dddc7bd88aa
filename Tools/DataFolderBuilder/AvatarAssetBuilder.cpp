#include "Tools/DataFolderBuilder/AvatarAssetBuilder.h"

#include "Runtime/Animation/Human/AvatarBuilder.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <string>

namespace
{
// The further game objects from index begin on whose parent is named parentName (or left out,
// under the first root), after the node of parentNode, in the order the description gives them. A
// parent comes before its children, so each level looks only past its parent: no name loops. The
// name is a copy: it may be a node's, and the nodes grow.
void AddChildren(const std::vector<DescribedGameObject>& objects, size_t begin, core::string parentName,
                 bool firstRoot, int32_t parentNode, std::vector<BuilderAvatarNode>& nodes)
{
    for (size_t i = begin; i < objects.size(); ++i)
    {
        const DescribedGameObject& object = objects[i];
        if (!(object.parent == parentName || (firstRoot && object.parent.empty())))
            continue;
        BuilderAvatarNode node;
        node.name = object.name;
        node.parent = parentNode;
        node.position = object.localPosition;
        node.rotation = object.localRotation;
        nodes.push_back(node);
        AddChildren(objects, i + 1, object.name, false, static_cast<int32_t>(nodes.size() - 1), nodes);
    }
}

} // namespace

std::vector<BuilderAvatarNode> BuilderAvatarNodesOf(const DataFolderDescription& description, int32_t root)
{
    std::vector<BuilderAvatarNode> nodes(1);
    nodes[0].name = root == 0 ? description.rootName
                              : (std::string(description.rootName.c_str()) + " " + std::to_string(root)).c_str();
    // Only the objects before the first that does not read; the write itself names that one.
    std::vector<DescribedGameObject> objects;
    for (const core::string& text : description.gameObjects)
    {
        core::string error;
        if (!ReadDescribedGameObject(text, objects.emplace_back(), error))
        {
            objects.pop_back();
            break;
        }
    }
    AddChildren(objects, 0, nodes[0].name, root == 0, 0, nodes);
    return nodes;
}

namespace
{
// The hierarchy as live game objects for the engine's own avatar builder, gone afterwards.
Avatar* BuildOverLiveNodes(const char* name, const std::vector<BuilderAvatarNode>& nodes,
                           const HumanDescription& description, AvatarBuildKind kind)
{
    Avatar* avatar = static_cast<Avatar*>(
        Object::Produce(TypeOf<Avatar>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    avatar->SetName(name);
    if (nodes.empty())
        return avatar;
    std::vector<GameObject*> objects;
    std::vector<Transform*> transforms;
    for (const BuilderAvatarNode& node : nodes)
    {
        GameObject* object = CreateGameObjectWithComponents(node.name.c_str(), "Transform", nullptr);
        Transform* transform = static_cast<Transform*>(object->FindTransform());
        if (node.parent >= 0 && size_t(node.parent) < transforms.size())
            transform->SetParent(transforms[size_t(node.parent)], Transform::kLocalPositionStays);
        transform->SetLocalPosition(node.position);
        transform->SetLocalRotation(node.rotation);
        transform->SetLocalScale(node.scale);
        objects.push_back(object);
        transforms.push_back(transform);
    }
    const core::string refused =
        AvatarBuilder::BuildAvatar(*avatar, *objects[0], description, kind, kind == kAvatarBuildHumanoid);
    if (!refused.empty())
        ErrorString(refused.c_str());
    DestroyObjectChecked(objects[0], true);
    return avatar;
}
} // namespace

Avatar* MakeBuilderAvatar(const char* name, const std::vector<BuilderAvatarNode>& nodes, const char* rootMotionBone)
{
    HumanDescription description;
    if (rootMotionBone != nullptr)
        description.m_RootMotionBoneName = rootMotionBone;
    return BuildOverLiveNodes(name, nodes, description, kAvatarBuildGeneric);
}

Avatar* MakeBuilderHumanoidAvatar(const char* name, const std::vector<BuilderAvatarNode>& nodes,
                                  const HumanDescription& description)
{
    return BuildOverLiveNodes(name, nodes, description, kAvatarBuildHumanoid);
}
