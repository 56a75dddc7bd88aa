// The sub-emitter list: its stored form, version 1's six references turned into entries, reset,
// and the accessors the scripting calls use (by kind, adding over a lone empty entry, removal).
#include "Runtime/ParticleSystem/ParticleSystemLayoutsTestSupport.h"
#include "Runtime/ParticleSystem/ParticleSystemTestSupport.h"
#include "Runtime/ParticleSystem/SubModule.h"
#include "Runtime/Serialization/SerializationTestSupport.h"
#include "Runtime/Serialization/TypeTreeTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
// Drops the properties, so that a whole list compares as pairs of emitter id and kind in one
// expectation; a test that cares about properties reads them from the entry itself.
std::vector<std::pair<int32_t, int32_t>> Entries(const SubModule& m)
{
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const SubEmitterData& e : m.subEmitters)
        out.emplace_back(e.emitter.GetInstanceID(), e.type);
    return out;
}

TEST(SubModule, StoredFormVersionOneConversionAndReset)
{
    SubModule written;
    written.subEmitters.clear();
    written.subEmitters.push_back({PPtr<ParticleSystem>::FromInstanceID(40), kSubEmitterDeath, 6});
    written.subEmitters.push_back({PPtr<ParticleSystem>::FromInstanceID(42), kSubEmitterCollision, 1});
    StoredForm form;
    MakeStoredForm(written, form);
    EXPECT_EQ(form.tree.Root().GetNode().m_Version, 2);
    const TypeTreeIterator list = form.tree.Root().FindChildByPath("subEmitters");
    ASSERT_FALSE(list.IsNull());
    // A new module already holds one empty birth entry, so finding exactly the two written entries
    // also shows that reading replaces the list instead of appending to it.
    SubModule read;
    ASSERT_TRUE(SafeReadStoredForm(form, read));
    EXPECT_EQ(Entries(read), (std::vector<std::pair<int32_t, int32_t>>{{40, kSubEmitterDeath}, {42, kSubEmitterCollision}}));
    EXPECT_EQ(read.subEmitters[0].properties, 6);

    // The six ids are two for birth, two for collision and two for death, in that order, and zeros
    // are skipped. In the last case {0, 3, 4, 5, 0, 6} the id 3 is a birth, 4 and 5 are collisions
    // and 6 is a death.
    struct Case
    {
        int32_t ids[6];
        std::vector<std::pair<int32_t, int32_t>> want;
        const char* what;
    } cases[] = {
        {{7, 0, 0, 0, 9, 0}, {{7, kSubEmitterBirth}, {9, kSubEmitterDeath}}, "birth A, death B"},
        {{0, 0, 0, 0, 0, 0}, {{0, kSubEmitterBirth}}, "all null: one empty birth entry"},
        {{0, 3, 4, 5, 0, 6}, {{3, kSubEmitterBirth}, {4, kSubEmitterCollision}, {5, kSubEmitterCollision}, {6, kSubEmitterDeath}},
         "pairs in order"},
    };
    for (const Case& c : cases)
    {
        OldSubModuleLayout old;
        for (int i = 0; i < 6; ++i)
            old.ids[i] = c.ids[i];
        StoredForm oldForm;
        MakeStoredForm(old, oldForm);
        SubModule converted;
        ASSERT_TRUE(SafeReadStoredForm(oldForm, converted)) << c.what;
        EXPECT_EQ(Entries(converted), c.want) << c.what;
    }

    SubModule fresh;
    EXPECT_EQ(Entries(fresh), (std::vector<std::pair<int32_t, int32_t>>{{0, kSubEmitterBirth}}));
    // Turned on first, so that the check after Reset sees the flag change.
    read.SetEnabled(true);
    read.Reset();
    EXPECT_FALSE(read.GetEnabled());
    EXPECT_EQ(Entries(read), (std::vector<std::pair<int32_t, int32_t>>{{40, kSubEmitterDeath}})) << "keeps the first";
    // Clearing leaves a list without a first entry; the check must put the default one back.
    read.subEmitters.clear();
    read.CheckConsistency();
    EXPECT_EQ(Entries(read), (std::vector<std::pair<int32_t, int32_t>>{{0, kSubEmitterBirth}}));
}

TEST_F(ParticleSystemTest, SubEmitterAccessorsCountByKindAndReplaceALoneEmptyEntry)
{
    ParticleSystem* a = MakeSystem("A");
    ParticleSystem* b = MakeSystem("B");
    ParticleSystem* c = MakeSystem("C");
    SubModule m;
    EXPECT_EQ(m.GetSubEmittersCount(), 0) << "a lone empty entry counts as none";
    // The first add must take the place of the default entry, which resolves to nothing; otherwise
    // the list would hold two entries here.
    m.AddSubEmitter(a, kSubEmitterBirth, 0);
    EXPECT_EQ(Entries(m), (std::vector<std::pair<int32_t, int32_t>>{{a->GetInstanceID(), kSubEmitterBirth}}));
    m.AddSubEmitter(b, kSubEmitterCollision, 2);
    m.AddSubEmitter(c, kSubEmitterCollision, 0);
    EXPECT_EQ(m.GetSubEmittersCount(), 3);
    // The index counts within a kind, not in the list: c is the third entry but number 1 among the
    // collisions.
    EXPECT_EQ(m.GetSubEmitter(kSubEmitterCollision, 1), c->GetInstanceID());
    EXPECT_EQ(m.GetSubEmitter(kSubEmitterCollision, 0), b->GetInstanceID());
    EXPECT_EQ(m.GetSubEmitter(kSubEmitterDeath, 0), 0);
    EXPECT_EQ(m.GetSubEmitter(kSubEmitterCollision, 2), 0);
    // Replaces b in place, so the list stays at three entries and the death entry set next makes
    // four.
    m.SetSubEmitter(kSubEmitterCollision, 0, a);
    EXPECT_EQ(m.GetSubEmitter(kSubEmitterCollision, 0), a->GetInstanceID());
    m.SetSubEmitter(kSubEmitterDeath, 0, b);
    EXPECT_EQ(m.GetSubEmittersCount(), 4) << "no death entry yet: appended";
    EXPECT_EQ(m.GetSubEmitter(kSubEmitterDeath, 0), b->GetInstanceID());
    // Here the index is a position in the whole list, so this takes out a's birth entry. Three
    // entries are left, which puts 7 out of range, and that call must change nothing.
    m.RemoveSubEmitter(0);
    m.RemoveSubEmitter(7);
    EXPECT_EQ(Entries(m), (std::vector<std::pair<int32_t, int32_t>>{{a->GetInstanceID(), kSubEmitterCollision},
                                                                   {c->GetInstanceID(), kSubEmitterCollision},
                                                                   {b->GetInstanceID(), kSubEmitterDeath}}));
}
} // namespace
