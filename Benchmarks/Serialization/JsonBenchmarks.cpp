// JsonWriteTransfer and JsonReadTransfer over one object of 16, 256 and 10^4 int members, beside
// RapidJSON used directly on the same data, each peer producing the same text into a string:
// its SAX Writer straight to a buffer, a DOM built member by member and rendered with its Writer,
// and a parse that then finds each member by name as ours does. Member lookup by name is a
// linear scan on both sides, which the read case shows at the largest size.
#include "Runtime/Serialization/Json/JsonReadTransfer.h"
#include "Runtime/Serialization/Json/JsonWriteTransfer.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr int kMembers = 10000; // the most any run asks for

struct ManyMembers
{
    std::vector<std::string> names;
    std::vector<int> values;

    ManyMembers()
    {
        for (int i = 0; i < kMembers; ++i)
        {
            names.push_back("member" + std::to_string(i));
            values.push_back(i * 7 - 5000);
        }
    }
    int count = kMembers; // the members a run writes and reads: the first ones
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        for (int i = 0; i < count; ++i)
            transfer.Transfer(values[i], names[i].c_str());
    }
};

ManyMembers& Data()
{
    static ManyMembers data;
    return data;
}

// Our writer's compact text of the first count members.
std::string Text(int count)
{
    ManyMembers& data = Data();
    data.count = count;
    JsonWriteTransfer writer;
    data.Transfer(writer);
    core::string out;
    writer.OutputToString(out, false);
    return std::string(out.c_str(), out.size());
}

int Count(benchmark::State& state)
{
    Data().count = static_cast<int>(state.range(0));
    return Data().count;
}

void JsonWriteTransferMembers(benchmark::State& state)
{
    ManyMembers& data = Data();
    const int count = Count(state);
    for (auto _ : state)
    {
        JsonWriteTransfer writer;
        data.Transfer(writer);
        core::string out;
        writer.OutputToString(out, false);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(JsonWriteTransferMembers)->Arg(16)->Arg(256)->Arg(kMembers)->Unit(benchmark::kMicrosecond);

void RapidJsonSaxWriterMembers(benchmark::State& state)
{
    ManyMembers& data = Data();
    const int count = Count(state);
    {
        // The very text ours writes, checked once before timing.
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        writer.StartObject();
        for (int i = 0; i < count; ++i)
        {
            writer.Key(data.names[i].c_str());
            writer.Int(data.values[i]);
        }
        writer.EndObject();
        if (Text(count) != buffer.GetString())
        {
            state.SkipWithError("the peer writes another text");
            return;
        }
    }
    for (auto _ : state)
    {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        writer.StartObject();
        for (int i = 0; i < count; ++i)
        {
            writer.Key(data.names[i].c_str(), static_cast<rapidjson::SizeType>(std::strlen(data.names[i].c_str())));
            writer.Int(data.values[i]);
        }
        writer.EndObject();
        std::string out(buffer.GetString(), buffer.GetSize());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(RapidJsonSaxWriterMembers)->Arg(16)->Arg(256)->Arg(kMembers)->Unit(benchmark::kMicrosecond);

std::string DomText(const ManyMembers& data, int count)
{
    rapidjson::Document document;
    document.SetObject();
    for (int i = 0; i < count; ++i)
    {
        rapidjson::Value name(data.names[i].c_str(), document.GetAllocator());
        document.AddMember(name, rapidjson::Value(data.values[i]), document.GetAllocator());
    }
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

void RapidJsonDomAndWriterMembers(benchmark::State& state)
{
    ManyMembers& data = Data();
    const int count = Count(state);
    if (DomText(data, count) != Text(count))
    {
        state.SkipWithError("the peer writes another text");
        return;
    }
    for (auto _ : state)
    {
        std::string out = DomText(data, count);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(RapidJsonDomAndWriterMembers)->Arg(16)->Arg(256)->Arg(kMembers)->Unit(benchmark::kMicrosecond);

void JsonReadTransferMembers(benchmark::State& state)
{
    const int count = Count(state);
    const std::string text = Text(count);
    ManyMembers target = Data();
    std::fill(target.values.begin(), target.values.end(), -1); // no member holds -1
    for (auto _ : state)
    {
        core::string error;
        JsonReadTransfer* reader = JsonReadTransfer::Parse(text.c_str(), 0, error);
        target.Transfer(*reader);
        JsonReadTransfer::Destroy(reader);
        benchmark::DoNotOptimize(target.values.data());
    }
    if (!std::equal(target.values.begin(), target.values.begin() + count, Data().values.begin()))
        state.SkipWithError("the transfer read other values");
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(JsonReadTransferMembers)->Arg(16)->Arg(256)->Arg(kMembers)->Unit(benchmark::kMicrosecond);

// Each member found by its name, as the transfer finds it.
void RapidJsonParseMembers(benchmark::State& state)
{
    ManyMembers& data = Data();
    const int count = Count(state);
    const std::string text = Text(count);
    std::vector<int> values(kMembers, -1);
    for (auto _ : state)
    {
        rapidjson::Document document;
        document.Parse(text.c_str());
        for (int i = 0; i < count; ++i)
        {
            // Compared by index: the iterators' != is ambiguous under C++20's reversed operators.
            const auto member = document.FindMember(data.names[i].c_str());
            if (member - document.MemberBegin() < static_cast<ptrdiff_t>(document.MemberCount()) &&
                member->value.IsInt())
                values[i] = member->value.GetInt();
        }
        benchmark::DoNotOptimize(values.data());
    }
    if (!std::equal(values.begin(), values.begin() + count, data.values.begin()))
        state.SkipWithError("the peer found other values");
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(RapidJsonParseMembers)->Arg(16)->Arg(256)->Arg(kMembers)->Unit(benchmark::kMicrosecond);
} // namespace
