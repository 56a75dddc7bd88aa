/*
 * Values are written to bytes with WriteField, the bytes are compared with literal lists or sizes,
 * and ReadField turns them back into values, partly through the byte-swapping reader. Hand-made
 * byte arrays stand in for the writer where input is damaged or in the other byte order. Refused
 * input is judged by the emptied destination and by the messages a LogCapture counted. The pointer
 * tests need the object model set up first, and two of them use a CountingPersistentManager whose
 * counters show how often it was asked.
 */
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/PersistentManagerTestSupport.h"
#include "Runtime/Serialization/SerializationTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Copies the buffer into a std::vector so that EXPECT_EQ can compare it with a literal list of
// bytes.
std::vector<uint8_t> Bytes(const dynamic_array<uint8_t>& memory)
{
    return std::vector<uint8_t>(memory.begin(), memory.end());
}

TEST(StreamTransfers, ByteOrderOfScalars)
{
    // The expected values assume a little-endian host: 0x01 comes first and lands in the low byte,
    // while the swapped reader makes it the high byte.
    const dynamic_array<uint8_t> four = ToArray({0x01, 0x02, 0x03, 0x04});
    uint32_t value = 0;
    ReadField<StreamReadTransfer>(four, value);
    EXPECT_EQ(value, 0x04030201u);
    ReadField<SwappedStreamReadTransfer>(four, value);
    EXPECT_EQ(value, 0x01020304u);

    const dynamic_array<uint8_t> eight = ToArray({1, 2, 3, 4, 5, 6, 7, 8});
    uint64_t wide = 0;
    ReadField<SwappedStreamReadTransfer>(eight, wide);
    EXPECT_EQ(wide, 0x0102030405060708ull);

    // Read8Bytes is called directly here, with plain bytes as its target: the swapped reader still
    // reverses all eight as one unit.
    MemoryCacheReader source(eight);
    SwappedStreamReadTransfer transfer;
    transfer.SetupRead(source, 0, 8);
    uint8_t out[8];
    transfer.Read8Bytes(out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), (std::vector<uint8_t>{8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(transfer.EndRead(), 8u);
}

TEST(StreamTransfers, StringSizesAndAlignment)
{
    core::string empty;
    dynamic_array<uint8_t> memory = WriteField(empty);
    EXPECT_EQ(Bytes(memory), (std::vector<uint8_t>{0, 0, 0, 0}));
    // Starts non-empty, so the test also shows that a stored length of 0 clears what the string
    // held before.
    core::string readBack = "junk";
    EXPECT_EQ(ReadField<StreamReadTransfer>(memory, readBack), 4u);
    EXPECT_TRUE(readBack.empty());

    core::string five = "hello";
    // The length takes 4 bytes and the text 5; the align flag pads these 9 to 12. The reader gets
    // the same flag so that it too steps over the three padding bytes.
    memory = WriteField(five, 0, kMetaFlagAlignBytes);
    EXPECT_EQ(memory.size(), 12u);
    EXPECT_EQ(Bytes(memory), (std::vector<uint8_t>{5, 0, 0, 0, 'h', 'e', 'l', 'l', 'o', 0, 0, 0}));
    EXPECT_EQ(ReadField<StreamReadTransfer>(memory, readBack, 0, kMetaFlagAlignBytes), 12u);
    EXPECT_EQ(readBack, "hello");

    // The swapped reader reverses only the length.
    const dynamic_array<uint8_t> swapped = ToArray({0, 0, 0, 2, 'o', 'k'});
    EXPECT_EQ(ReadField<SwappedStreamReadTransfer>(swapped, readBack), 6u);
    EXPECT_EQ(readBack, "ok");
}

TEST(StreamTransfers, TypelessDataOfSizeZeroTakesFourBytesAndDoesNotAlign)
{
    dynamic_array<uint8_t> memory(kMemSerialization);
    MemoryCacheWriter sink(memory);
    StreamWriteTransfer writer;
    writer.SetupWrite(sink);
    // One leading byte puts all that follows at an odd offset, so any alignment after the empty
    // block would show in the positions.
    uint8_t lead = 7;
    writer.Transfer(lead, "lead");
    writer.TransferTypelessDataHeader(0);
    writer.TransferTypelessData(0, nullptr);
    writer.TransferTypelessDataHeader(3);
    writer.TransferTypelessData(3, "abc");
    writer.CompleteWriting();
    // 1 + 4 unaligned, then 4 + 3 bytes padded to the next multiple of 4.
    ASSERT_EQ(memory.size(), 12u);

    MemoryCacheReader source(memory);
    StreamReadTransfer reader;
    reader.SetupRead(source, 0, memory.size());
    reader.Transfer(lead, "lead");
    // A value the data does not hold, so the 0 expected below can only come from the header.
    uint32_t size = 99;
    reader.TransferTypelessDataHeader(size);
    EXPECT_EQ(size, 0u);
    reader.TransferTypelessData(size, nullptr);
    // 1 + 4 with no padding. Had the empty block aligned, the position would be 8 and the whole
    // buffer would end at 16 instead of 12.
    EXPECT_EQ(reader.GetCachedReader().GetPosition(), 5u);
    reader.TransferTypelessDataHeader(size);
    ASSERT_EQ(size, 3u);
    char text[3];
    reader.TransferTypelessData(size, text);
    EXPECT_EQ(std::string(text, 3), "abc");
    EXPECT_EQ(reader.EndRead(), 12u);
}

// A sample of scalars, a vector, a string and arrays, whose Transfer serves both writing and
// reading.
struct Record
{
    int16_t small = 0;
    double real = 0;
    Vector3f position{0, 0, 0};
    core::string name;
    dynamic_array<uint16_t> shorts{kMemSerialization};
    dynamic_array<Vector2f> points{kMemSerialization};

    // The order of the calls is the byte layout, and one template for both directions keeps writer
    // and reader in step. Names are passed along but take no bytes in the stream, as the size sum
    // in the round-trip test shows.
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(small, "small");
        // Starts at offset 2, straight after small: fields are not padded to their natural
        // alignment unless a flag asks for it.
        transfer.Transfer(real, "real");
        transfer.Transfer(position, "position");
        // The string ends at 22 + 4 + 3 = 29, and the flag moves the next field to 32. The array
        // after it ends at 38 and is moved to 40 in the same way.
        transfer.Transfer(name, "name", kMetaFlagAlignBytes);
        transfer.Transfer(shorts, "shorts", kMetaFlagAlignBytes);
        transfer.Transfer(points, "points");
    }
};

TEST(StreamTransfers, StructsRoundTripThroughWriteAndRead)
{
    Record record;
    record.small = -3;
    record.real = 2.5;
    record.position = Vector3f(1, 2, 3);
    record.name = "abc";
    record.shorts.push_back(0x1234);
    record.points.push_back(Vector2f(4, 5));
    record.points.push_back(Vector2f(6, 7));
    const dynamic_array<uint8_t> memory = WriteField(record);
    // 2 + 8 + 12 + (4 + 3, aligned to 32) + (4 + 2, aligned to 40) + (4 + 16)
    EXPECT_EQ(memory.size(), 60u);

    Record back;
    EXPECT_EQ(ReadField<StreamReadTransfer>(memory, back), 60u);
    EXPECT_EQ(back.small, -3);
    EXPECT_EQ(back.real, 2.5);
    EXPECT_EQ(back.position.z, 3.0f);
    EXPECT_EQ(back.name, "abc");
    ASSERT_EQ(back.shorts.size(), 1u);
    EXPECT_EQ(back.shorts[0], 0x1234);
    ASSERT_EQ(back.points.size(), 2u);
    EXPECT_EQ(back.points[1].y, 7.0f);
}

TEST(StreamTransfers, CountsThatOverrunTheDataAreRefused)
{
    // The object is the whole buffer, so both the file-length and the end test fail.
    // A huge count, a count one element too many, and a string longer than what follows.
    for (const std::vector<uint8_t>& bytes :
         {std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0x7F}, std::vector<uint8_t>{2, 0, 0, 0, 1, 0, 0, 0}})
    {
        // Made anew for each input, so the count of two messages belongs to this input alone.
        LogCapture log;
        dynamic_array<uint32_t> values(kMemSerialization);
        // The second input claims 2 elements, which need 8 bytes, but only 4 follow the count.
        ReadField<StreamReadTransfer>(ToArray(bytes), values);
        EXPECT_TRUE(values.empty());
        EXPECT_EQ(log.CountContaining("[Position out of bounds!]"), 2u);
    }
    LogCapture log;
    // The old text must be gone afterwards: a refused length of 9 with two characters behind it
    // leaves an empty string, not the former value.
    core::string text = "keep";
    ReadField<StreamReadTransfer>(ToArray({9, 0, 0, 0, 'a', 'b'}), text);
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(log.CountContaining("[Position out of bounds!]"), 2u);
}

// A stored bool is any byte: in memory it is 0 or 1, alone or in an array, in either byte order.
TEST(StreamTransfers, BoolsReadAsZeroOrOne)
{
    // Looks at the byte in memory. Comparing the bool itself would not show reliably whether a
    // stored 8 was turned into 1 or copied as it was.
    auto raw = [](const bool& value)
    {
        uint8_t byte;
        std::memcpy(&byte, &value, 1);
        return byte;
    };
    for (const uint8_t stored : {uint8_t{0}, uint8_t{1}, uint8_t{8}, uint8_t{109}})
    {
        bool value = false;
        ReadField<StreamReadTransfer>(ToArray({stored}), value);
        EXPECT_EQ(raw(value), stored != 0 ? 1 : 0) << int(stored);
        ReadField<SwappedStreamReadTransfer>(ToArray({stored}), value);
        EXPECT_EQ(raw(value), stored != 0 ? 1 : 0) << int(stored);
    }
    dynamic_array<bool> values(kMemSerialization);
    // A count of 3 followed by one byte per element: 8 and 200 must both become 1.
    ReadField<StreamReadTransfer>(ToArray({3, 0, 0, 0, 8, 0, 200}), values);
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(raw(values[0]), 1);
    EXPECT_EQ(raw(values[1]), 0);
    EXPECT_EQ(raw(values[2]), 1);
}

// Records of 32-bit values take their full size each: a count the bytes back only at one byte
// per element is refused before the array is sized.
TEST(StreamTransfers, CountsOfRecordsAreCheckedAtTheRecordSize)
{
    LogCapture log;
    dynamic_array<Vector3f> points(kMemSerialization);
    // Three points need 36 bytes and only 12 follow the count. A check at one byte per element
    // would let this pass, since 3 is less than 12.
    ReadField<StreamReadTransfer>(ToArray({3, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0}), points);
    EXPECT_TRUE(points.empty());
    EXPECT_GE(log.CountContaining("[Position out of bounds!]"), 1u);
}

// An empty array writes its count and nothing else (its buffer is null).
TEST(StreamTransfers, AnEmptyArrayWritesOnlyItsCount)
{
    dynamic_array<int32_t> empty(kMemSerialization);
    ASSERT_EQ(empty.data(), nullptr);
    EXPECT_EQ(Bytes(WriteField(empty)), (std::vector<uint8_t>{0, 0, 0, 0}));
}

class PPtrTransfer : public ::testing::Test
{
protected:
    // GoogleTest runs this before each test of the fixture, so the object model is ready before
    // the test body creates or follows a pointer.
    void SetUp() override { EnsureObjectModelInitialized(); }
};

TEST_F(PPtrTransfer, WithoutTheFileFlagItIsTheInstanceIdThenEightZeroBytes)
{
    PPtr<Object> pointer = PPtr<Object>::FromInstanceID(0x01020304);
    const dynamic_array<uint8_t> memory = WriteField(pointer);
    EXPECT_EQ(Bytes(memory), (std::vector<uint8_t>{4, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
    PPtr<Object> back;
    EXPECT_EQ(ReadField<StreamReadTransfer>(memory, back), 12u);
    EXPECT_EQ(back.GetInstanceID(), 0x01020304);
}

TEST_F(PPtrTransfer, WithTheFileFlagThePairGoesThroughThePersistentManager)
{
    CountingPersistentManager manager;
    // The local identifier needs more than 32 bits, so both halves show in the output: file index
    // 3 in four bytes, then 5 in the low half and 1 in the high half.
    manager.identifiers[42] = SerializedObjectIdentifier{3, 0x100000005ll};
    PPtr<Object> pointer = PPtr<Object>::FromInstanceID(42);
    const dynamic_array<uint8_t> memory = WriteField(pointer, kReadWriteFromSerializedFile);
    EXPECT_EQ(Bytes(memory), (std::vector<uint8_t>{3, 0, 0, 0, 5, 0, 0, 0, 1, 0, 0, 0}));
    PPtr<Object> back;
    ReadField<StreamReadTransfer>(memory, back, kReadWriteFromSerializedFile);
    EXPECT_EQ(back.GetInstanceID(), 42);
    // Both counters cover the write and the read together: each kind of lookup is needed once for
    // the round trip.
    EXPECT_EQ(manager.identifierCalls, 1);
    EXPECT_EQ(manager.localIdentifierCalls, 1);
}

TEST_F(PPtrTransfer, DereferenceLoadsPositiveIdsAndChecksTheClass)
{
    CountingPersistentManager manager;
    Object* object =
        Object::Produce(TypeOf<Transform>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(static_cast<Object*>(PPtr<Object>(object)), object);
    // A Transform is a Component, so this id resolves; the same id asked for as a GameObject must
    // give null although the object exists.
    EXPECT_EQ(static_cast<Component*>(PPtr<Component>::FromInstanceID(object->GetInstanceID())), object);
    EXPECT_EQ(static_cast<GameObject*>(PPtr<GameObject>::FromInstanceID(object->GetInstanceID())), nullptr);
    EXPECT_EQ(static_cast<Object*>(PPtr<Object>()), nullptr);
    EXPECT_EQ(static_cast<Object*>(PPtr<Object>::FromInstanceID(1000)), nullptr);
    // The one expected load is for id 1000, which has no object in memory. The null pointer and
    // the ids of the live object must not add to it.
    EXPECT_EQ(manager.loadObjectCalls, 1);
    // The test produced the object itself, so it also has to delete it.
    DeleteObjectImmediate(object);
}
} // namespace
