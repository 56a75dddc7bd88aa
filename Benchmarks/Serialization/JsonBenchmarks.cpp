// JsonWriteTransfer and JsonReadTransfer over one object of 10^4 int members, beside RapidJSON
// used directly on the same data: a DOM built member by member and rendered with its Writer,
// and a parse that visits every member. Member lookup while reading is a linear scan by
// design, which the read case shows at this size.
#include "Runtime/Serialization/Json/JsonReadTransfer.h"
#include "Runtime/Serialization/Json/JsonWriteTransfer.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string>
#include <vector>

namespace
{
constexpr int kMembers = 10000;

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
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        for (int i = 0; i < kMembers; ++i)
            transfer.Transfer(values[i], names[i].c_str());
    }
};

ManyMembers& Data()
{
    static ManyMembers data;
    return data;
}

const std::string& Text()
{
    static const std::string text = []
    {
        JsonWriteTransfer writer;
        Data().Transfer(writer);
        core::string out;
        writer.OutputToString(out, false);
        return std::string(out.c_str(), out.size());
    }();
    return text;
}

void JsonWriteTransferMembers(benchmark::State& state)
{
    ManyMembers& data = Data();
    for (auto _ : state)
    {
        JsonWriteTransfer writer;
        data.Transfer(writer);
        core::string out;
        writer.OutputToString(out, false);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kMembers);
}
BENCHMARK(JsonWriteTransferMembers)->Unit(benchmark::kMillisecond);

void RapidJsonDomAndWriterMembers(benchmark::State& state)
{
    ManyMembers& data = Data();
    for (auto _ : state)
    {
        rapidjson::Document document;
        document.SetObject();
        for (int i = 0; i < kMembers; ++i)
        {
            rapidjson::Value name(data.names[i].c_str(), document.GetAllocator());
            document.AddMember(name, rapidjson::Value(data.values[i]), document.GetAllocator());
        }
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        document.Accept(writer);
        benchmark::DoNotOptimize(buffer.GetString());
    }
    state.SetItemsProcessed(state.iterations() * kMembers);
}
BENCHMARK(RapidJsonDomAndWriterMembers)->Unit(benchmark::kMillisecond);

void JsonReadTransferMembers(benchmark::State& state)
{
    const std::string& text = Text();
    ManyMembers target = Data();
    for (auto _ : state)
    {
        core::string error;
        JsonReadTransfer* reader = JsonReadTransfer::Parse(text.c_str(), 0, error);
        target.Transfer(*reader);
        JsonReadTransfer::Destroy(reader);
        benchmark::DoNotOptimize(target.values.data());
    }
    state.SetItemsProcessed(state.iterations() * kMembers);
}
BENCHMARK(JsonReadTransferMembers)->Unit(benchmark::kMillisecond);

void RapidJsonParseMembers(benchmark::State& state)
{
    const std::string& text = Text();
    std::vector<int> values(kMembers);
    for (auto _ : state)
    {
        rapidjson::Document document;
        document.Parse(text.c_str());
        int i = 0;
        for (auto it = document.MemberBegin(); it != document.MemberEnd() && i < kMembers; ++it)
            values[i++] = it->value.GetInt();
        benchmark::DoNotOptimize(values.data());
    }
    state.SetItemsProcessed(state.iterations() * kMembers);
}
BENCHMARK(RapidJsonParseMembers)->Unit(benchmark::kMillisecond);
} // namespace
