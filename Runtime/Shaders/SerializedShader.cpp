/*
 * Fills and converts the parts of a parsed shader that differ between memory and storage. The Add
 * methods build a sub-program's records by name, while BuildNameIndices turns those names and the
 * enabled keywords into numbers of a table held by the pass, and ResolveNameIndices turns them
 * back. Both directions use the same walk over the records and skip slots outside the program
 * mask. The tag functions do the same kind of conversion between registry ids and names.
 */
#include "Runtime/Shaders/SerializedShader.h"

#include <algorithm>
#include <cstring>

// Bind(0, 2) followed by Bind(1, 2) leaves one channel, 1 to 2, but m_SourceMap is 3, since the
// bit of a replaced source is not cleared. The mask with 31 keeps the shift below the width of the
// map.
void ParserBindChannels::Bind(int32_t source, int32_t target)
{
    m_SourceMap |= 1u << (static_cast<uint32_t>(source) & 31u);
    if (target == -1)
        return;
    for (ShaderBindChannel& channel : m_Channels)
        if (channel.target == target)
        {
            channel.source = source;
            return;
        }
    m_Channels.push_back({source, target});
}

void SerializedSubProgram::AddConstantBuffer(const char* name, int32_t size)
{
    // From here on, vector and matrix parameters land in this buffer, until another one is added.
    ConstantBuffer buffer;
    buffer.m_Name = name;
    buffer.m_Size = size;
    m_ConstantBuffers.push_back(std::move(buffer));
}

void SerializedSubProgram::AddVectorParam(const char* name, int32_t index, int32_t arraySize, int32_t type,
                                          int32_t dim)
{
    // Parameters meant for the sub-program's own lists must be added before the first constant
    // buffer; afterwards these methods no longer reach those lists.
    std::vector<VectorParameter>& list =
        m_ConstantBuffers.empty() ? m_VectorParams : m_ConstantBuffers.back().m_VectorParams;
    list.push_back({name, -1, index, arraySize, type, dim});
}

void SerializedSubProgram::AddMatrixParam(const char* name, int32_t index, int32_t arraySize, int32_t type,
                                          int32_t rowCount)
{
    std::vector<MatrixParameter>& list =
        m_ConstantBuffers.empty() ? m_MatrixParams : m_ConstantBuffers.back().m_MatrixParams;
    list.push_back({name, -1, index, arraySize, type, rowCount});
}

void SerializedSubProgram::AddTextureParam(const char* name, int32_t index, int32_t samplerIndex, int32_t dim)
{
    m_TextureParams.push_back({name, -1, index, samplerIndex, dim});
}

void SerializedSubProgram::AddConstantBufferBinding(const char* name, int32_t index)
{
    m_ConstantBufferBindings.push_back({name, -1, index});
}

void SerializedSubProgram::AddBufferParam(const char* name, int32_t index)
{
    m_BufferParams.push_back({name, -1, index});
}

void SerializedSubProgram::AddUAVParam(const char* name, int32_t index, int32_t originalIndex)
{
    m_UAVParams.push_back({name, -1, index, originalIndex});
}

namespace
{
// Every named record of a sub-program, in the order names are numbered when writing.
template <typename Visit>
void VisitNamedRecords(SerializedSubProgram& program, Visit&& visit)
{
    // The visitor gets name and index by reference, so one walk serves both numbering and
    // resolving. Changing the order changes the numbers written.
    for (VectorParameter& p : program.m_VectorParams)
        visit(p.m_Name, p.m_NameIndex);
    for (MatrixParameter& p : program.m_MatrixParams)
        visit(p.m_Name, p.m_NameIndex);
    for (SerializedTextureParameter& p : program.m_TextureParams)
        visit(p.m_Name, p.m_NameIndex);
    for (UAVParameter& p : program.m_UAVParams)
        visit(p.m_Name, p.m_NameIndex);
    for (ConstantBuffer& b : program.m_ConstantBuffers)
        visit(b.m_Name, b.m_NameIndex);
    // A second walk over the buffers: all buffer names are visited before the first parameter
    // inside a buffer.
    for (ConstantBuffer& b : program.m_ConstantBuffers)
    {
        for (VectorParameter& p : b.m_VectorParams)
            visit(p.m_Name, p.m_NameIndex);
        for (MatrixParameter& p : b.m_MatrixParams)
            visit(p.m_Name, p.m_NameIndex);
    }
    for (BufferBinding& b : program.m_ConstantBufferBindings)
        visit(b.m_Name, b.m_NameIndex);
    for (BufferBinding& b : program.m_BufferParams)
        visit(b.m_Name, b.m_NameIndex);
}
} // namespace

// Inverts the name table and writes names into the records. It needs the table, the mask and the
// programs already read. The pointers to map keys stay valid because the table is not changed
// meanwhile.
void SerializedPass::ResolveNameIndices()
{
    // The map iterates in name order, so of two names with one index the first one stays.
    std::map<int32_t, const core::string*> names;
    for (const auto& [name, index] : m_NameIndices)
        names.emplace(index, &name);
    ShaderKeywordMap* keywords = GetShaderKeywordMap();

    for (int slot = 0; slot < kShaderProgramSlotCount; ++slot)
    {
        if (!HasProgram(slot))
            continue;
        for (SerializedSubProgram& program : m_Programs[slot].m_SubPrograms)
        {
            VisitNamedRecords(program,
                              [&](core::string& name, int32_t index)
                              {
                                  // A record with index -1 was named directly and keeps that name,
                                  // as does one whose index is not in the table.
                                  if (index == -1)
                                      return;
                                  auto found = names.find(index);
                                  if (found != names.end())
                                      name = *found->second;
                              });
            // Reset comes before the test for the keyword map, so no keyword of an earlier read
            // survives when the map is missing.
            program.m_KeywordSet.Reset();
            if (keywords == nullptr)
                continue;
            for (uint16_t index : program.m_KeywordIndices)
            {
                auto found = names.find(index);
                if (found == names.end())
                    continue;
                // A negative result means the keyword got no number; it is then left out of the
                // set and the rest go on.
                const int keyword = keywords->CreateOrReportOverflow(found->second->c_str());
                if (keyword >= 0)
                    program.m_KeywordSet.Enable(keyword);
            }
        }
    }
}

// Starts from an empty table, so names no longer used disappear. Slots outside the mask are not
// numbered and keep their old indices.
void SerializedPass::BuildNameIndices()
{
    m_NameIndices.clear();
    const auto indexOf = [this](const core::string& name)
    {
        // A new name gets the table's size before insertion, and a known name keeps its number.
        // The sequence A, B, A, C gives 0, 1, 0, 2, so numbers have no gaps.
        auto inserted = m_NameIndices.emplace(name, static_cast<int32_t>(m_NameIndices.size()));
        return inserted.first->second;
    };
    ShaderKeywordMap* keywords = GetShaderKeywordMap();

    for (int slot = 0; slot < kShaderProgramSlotCount; ++slot)
    {
        if (!HasProgram(slot))
            continue;
        for (SerializedSubProgram& program : m_Programs[slot].m_SubPrograms)
        {
            VisitNamedRecords(program, [&](core::string& name, int32_t& index) { index = indexOf(name); });
            program.m_KeywordIndices.clear();
            if (keywords == nullptr)
                continue;
            // Keywords share the table with parameter names: a keyword spelled like a record's
            // name gets the same number.
            for (int keyword = 0; keyword < kMaxShaderKeywords; ++keyword)
                if (program.m_KeywordSet.IsEnabled(keyword))
                    program.m_KeywordIndices.push_back(
                        static_cast<uint16_t>(indexOf(core::string(keywords->GetName(keyword)))));
        }
    }
}

namespace SerializedShaderDetail
{
std::vector<TagNamePair> TagMapToNames(const ShaderTagMap& tags)
{
    std::vector<TagNamePair> names;
    ShaderTagRegistry* registry = ShaderTagRegistry::Get();
    if (registry == nullptr)
        return names;
    for (const auto& [key, value] : tags)
        names.push_back({registry->GetTagName(key), registry->GetTagName(value)});
    // The map is keyed by id, so the pairs are sorted by name to make the stored order independent
    // of the ids.
    std::sort(names.begin(), names.end(),
              [](const TagNamePair& a, const TagNamePair& b) { return a.first < b.first; });
    return names;
}

// The old tags are cleared even when there is no registry, so the map is then empty rather than
// stale.
void TagMapFromNames(const std::vector<TagNamePair>& names, ShaderTagMap& tags)
{
    tags.clear();
    ShaderTagRegistry* registry = ShaderTagRegistry::Get();
    if (registry == nullptr)
        return;
    for (const TagNamePair& pair : names)
    {
        const int key = registry->GetTagID(pair.first.c_str());
        const int value = registry->GetTagID(pair.second.c_str());
        tags.emplace(key, value);
    }
}
} // namespace SerializedShaderDetail
