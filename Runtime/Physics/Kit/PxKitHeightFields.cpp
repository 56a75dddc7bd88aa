// Height fields of the kit layer over Bullet's btHeightfieldTerrainShape: the field keeps its 16-bit
// samples laid out as Bullet reads them (x along the rows, z along the columns), and each shape
// scales them. Bullet centres a height field on its bounds; the shape here puts the field's corner
// sample (0, 0) at the shape's origin, as the kit's geometry says. Rays and contacts go through
// Bullet's own height-field tests; sweeps and overlaps skip height fields, as they skip meshes.
#include "Runtime/Physics/Kit/PxKitInternal.h"

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>

#include <algorithm>
#include <cmath>
#include <cstring>

struct PxKitHeightFieldImpl
{
    PxHeightField field;
    PxPhysics* physics = nullptr;
    PxU32 references = 1;
    PxU32 rows = 0, columns = 0;
    // Sample (row r, column c) at c × rows + r: Bullet's x runs fastest.
    pxkit::Vector<short> heights;
    short lowest = 0, highest = 0;
};

namespace
{
// Bullet's field is centred on its bounds (the corner sample at minus half the field); this
// compound holds it shifted by that half, so the corner sample sits at the shape's origin, and
// frees it with itself.
class CornerHeightField final : public btCompoundShape
{
public:
    CornerHeightField(const PxKitHeightFieldImpl& field, const btVector3& scale)
        : btCompoundShape(false, 1),
          m_Field(static_cast<int>(field.rows), static_cast<int>(field.columns), field.heights.data(), 1.0f,
                  static_cast<btScalar>(field.lowest), static_cast<btScalar>(field.highest), 1, PHY_SHORT, false)
    {
        m_Field.setLocalScaling(scale);
        const btVector3 centre(0.5f * static_cast<btScalar>(field.rows - 1), 0.5f * (static_cast<btScalar>(field.lowest) + field.highest),
                               0.5f * static_cast<btScalar>(field.columns - 1));
        addChildShape(btTransform(btQuaternion(0, 0, 0, 1), centre * scale), &m_Field);
    }

private:
    btHeightfieldTerrainShape m_Field;
};

bool PositiveFinite(float value)
{
    return std::isfinite(value) && value > 0.0f;
}

void FreeHeightField(PxKitHeightFieldImpl* impl)
{
    pxkit::Delete(impl);
}
} // namespace

PxHeightField* PxPhysics::createHeightField(const PxHeightFieldDesc& desc)
{
    if (!m_Impl->heightFieldsRegistered)
    {
        pxkit::Report(PxErrorCode::eINVALID_OPERATION, "PxPhysics::createHeightField: height fields are not registered", __FILE__,
                      __LINE__);
        return nullptr;
    }
    if (desc.format != PxHeightFieldFormat::eS16_TM || desc.nbRows < 2 || desc.nbColumns < 2 || desc.nbRows > kPxHeightFieldMaxSide ||
        desc.nbColumns > kPxHeightFieldMaxSide || desc.samples.data == nullptr || desc.samples.stride < sizeof(PxHeightFieldSample))
    {
        pxkit::Report(PxErrorCode::eINVALID_PARAMETER, "PxPhysics::createHeightField: invalid description", __FILE__, __LINE__);
        return nullptr;
    }
    PxKitHeightFieldImpl* impl = pxkit::New<PxKitHeightFieldImpl>("PxHeightField");
    if (impl == nullptr)
        return nullptr;
    impl->field.m_Impl = impl;
    impl->physics = this;
    impl->rows = desc.nbRows;
    impl->columns = desc.nbColumns;
    impl->heights.resize(size_t(desc.nbRows) * desc.nbColumns);
    const uint8_t* bytes = static_cast<const uint8_t*>(desc.samples.data);
    short lowest = 0, highest = 0;
    for (PxU32 r = 0; r < desc.nbRows; ++r)
        for (PxU32 c = 0; c < desc.nbColumns; ++c)
        {
            PxI16 height;
            std::memcpy(&height, bytes + (size_t(r) * desc.nbColumns + c) * desc.samples.stride, sizeof(height));
            impl->heights[size_t(c) * desc.nbRows + r] = height;
            if (r == 0 && c == 0)
                lowest = highest = height;
            lowest = std::min<short>(lowest, height);
            highest = std::max<short>(highest, height);
        }
    impl->lowest = lowest;
    impl->highest = highest;
    m_Impl->heightFields.push_back(&impl->field);
    return &impl->field;
}

PxU32 PxPhysics::getNbHeightFields() const
{
    return static_cast<PxU32>(m_Impl->heightFields.size());
}

PxU32 PxHeightField::getNbRows() const
{
    return m_Impl->rows;
}
PxU32 PxHeightField::getNbColumns() const
{
    return m_Impl->columns;
}
float PxHeightField::getHeight(PxU32 row, PxU32 column) const
{
    if (row >= m_Impl->rows || column >= m_Impl->columns)
        return 0.0f;
    return static_cast<float>(m_Impl->heights[size_t(column) * m_Impl->rows + row]);
}
PxU32 PxHeightField::getReferenceCount() const
{
    return m_Impl->references;
}
void PxHeightField::acquireReference()
{
    ++m_Impl->references;
}
void PxHeightField::release()
{
    PxKitHeightFieldImpl* impl = m_Impl;
    if (--impl->references != 0)
        return;
    auto& list = impl->physics->m_Impl->heightFields;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    FreeHeightField(impl);
}

bool PxKitIsLiveHeightField(const void* field)
{
    PxPhysics* physics = pxkit::GetPhysics();
    if (physics == nullptr || field == nullptr)
        return false;
    const auto& list = physics->m_Impl->heightFields;
    return std::find(list.begin(), list.end(), static_cast<const PxHeightField*>(field)) != list.end();
}

void PxKitReleaseHeightFields(PxKitPhysicsImpl& physics)
{
    for (PxHeightField* field : physics.heightFields)
        FreeHeightField(field->m_Impl);
    physics.heightFields.clear();
}

btCollisionShape* PxKitCreateHeightFieldShape(const PxHeightFieldGeometry& geometry)
{
    if (geometry.heightField == nullptr || !PositiveFinite(geometry.heightScale) || !PositiveFinite(geometry.rowScale) ||
        !PositiveFinite(geometry.columnScale))
        return nullptr;
    return new CornerHeightField(*geometry.heightField->m_Impl,
                                 btVector3(geometry.rowScale, geometry.heightScale, geometry.columnScale));
}

void PxKitTagCollisionShape(btCollisionShape& collisionShape, PxKitShapeImpl& shape)
{
    collisionShape.setUserPointer(&shape);
    collisionShape.setUserIndex(static_cast<int>(shape.id));
    if (shape.type != PxGeometryType::eHEIGHTFIELD)
        return;
    btCompoundShape& holder = static_cast<btCompoundShape&>(collisionShape);
    for (int i = 0; i < holder.getNumChildShapes(); ++i)
    {
        holder.getChildShape(i)->setUserPointer(&shape);
        holder.getChildShape(i)->setUserIndex(static_cast<int>(shape.id));
    }
}
