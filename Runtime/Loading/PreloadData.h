#pragma once
// The list of assets a file's user loads up front (object 1 of a scene's shared-assets file and of
// the global managers' asset file), in load order, with the names of the asset bundles they come
// from. Read on the loading thread; the id list is copied out before anything is loaded.
#include "Runtime/Loading/LoadingClassIDs.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"

#include <vector>

inline constexpr int32_t kPreloadDataClassID = LoadingClassPersistentID("PreloadData");

class PreloadData : public NamedObject
{
public:
    PreloadData(MemoryLabel label, ObjectCreationMode mode);

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void AwakeFromLoad(AwakeFromLoadMode) override {}

    // Resizes out to the number of assets and copies their ids in order.
    void GetAssetInstanceIDs(dynamic_array<InstanceID>& out) const;

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();

    // Makes the class known to the object model's start-up loader.
    static void InitializeClass();

    dynamic_array<PPtr<Object>> m_Assets;
    std::vector<core::string> m_Dependencies;

    static TypeRecord s_TypeRecord;
};
