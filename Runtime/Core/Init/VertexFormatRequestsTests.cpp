#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Meshes/VertexData/VertexFormatRequests.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace
{
// Hands out one distinct fake format per mask, remembering each mask it was asked for.
struct OneStreamFormatsDouble
{
    OneStreamFormatsDouble()
    {
        Asked().clear();
        m_Saved = GetVertexFormatRuntime();
        GetVertexFormatRuntime().oneStreamFormat = [](uint32_t mask)
        {
            Asked().push_back(mask);
            return reinterpret_cast<const VertexFormat*>(&Formats()[mask]);
        };
    }
    ~OneStreamFormatsDouble() { GetVertexFormatRuntime() = m_Saved; }
    static std::vector<uint32_t>& Asked()
    {
        static std::vector<uint32_t> asked;
        return asked;
    }
    static std::map<uint32_t, int>& Formats()
    {
        static std::map<uint32_t, int> formats;
        return formats;
    }
    static const VertexFormat* FormatOf(uint32_t mask)
    {
        return reinterpret_cast<const VertexFormat*>(&Formats()[mask]);
    }
    VertexFormatRuntime m_Saved;
};
} // namespace

TEST(VertexFormatRequests, FillGivesEveryRequestTheSharedFormatOfItsMask)
{
    auto list = std::make_unique<VertexFormatRequestList>();
    // The engine's masks: 13 (eight records), 15 (two), 2, 159, 141, 143.
    const uint32_t masks[] = {13, 13, 13, 13, 13, 13, 13, 13, 15, 15, 2, 159, 141, 143};
    std::vector<VertexFormatRequest> records;
    for (uint32_t mask : masks)
        records.push_back({mask, nullptr});
    for (VertexFormatRequest& r : records)
        EXPECT_TRUE(list->Add(r));
    EXPECT_EQ(list->GetCount(), 14);

    list->Fill(); // nothing installed: still null
    for (const VertexFormatRequest& r : records)
        EXPECT_EQ(r.format, nullptr);

    OneStreamFormatsDouble formats;
    list->Fill();
    EXPECT_EQ(OneStreamFormatsDouble::Asked(), std::vector<uint32_t>(std::begin(masks), std::end(masks)));
    for (const VertexFormatRequest& r : records)
        EXPECT_EQ(r.format, OneStreamFormatsDouble::FormatOf(r.channelMask));
    EXPECT_EQ(records[0].format, records[7].format);
    EXPECT_NE(records[0].format, records[8].format);
}

TEST(VertexFormatRequests, The21stRequestIsRefusedWithAnError)
{
    auto list = std::make_unique<VertexFormatRequestList>();
    std::vector<VertexFormatRequest> records(VertexFormatRequestList::kMaxRequests + 1, {13, nullptr});
    LogCapture capture;
    for (int i = 0; i < VertexFormatRequestList::kMaxRequests; ++i)
        EXPECT_TRUE(list->Add(records[i]));
    EXPECT_FALSE(list->Add(records.back()));
    ASSERT_EQ(capture.Count(), 1u);
    EXPECT_EQ(capture.Entries()[0].type, LogType_Error);
    EXPECT_EQ(capture.Entries()[0].text,
              "Too many vertex format requests before start-up (20); the request is ignored");

    OneStreamFormatsDouble formats;
    list->Fill();
    EXPECT_NE(records[19].format, nullptr);
    EXPECT_EQ(records.back().format, nullptr);
}
