/*
 * Keeps the row colour palette in atomics and fills it from the configuration store on first use.
 * The reading and changing methods pass through EnsureLoaded before they touch the palette, and
 * saving and resetting do so through IsDefault.
 */
#include "CLogColors.h"

#include "core/CLog.h"
#include "core/CXMLAdapter.h"
#include "trace/message/CZIRKMessage.h"

#include <stdexcept>
#include <string>

namespace {

std::string Key(int index)
{
    return "TraceDeck\\LogColor\\XP" + std::to_string(index);
}

} // namespace

CLogColors::CLogColors(CXMLAdapter& store) : m_store(store) {}

void CLogColors::EnsureLoaded()
{
    // Threads arriving during the first load wait here until it is done. If the load throws, the
    // flag stays unset and the next call tries again.
    std::call_once(m_loaded, [this] { LoadLogColors(); });
}

void CLogColors::LoadLogColors()
{
    std::array<uint32_t, kCount> read{};
    bool any = false;
    for (int i = 0; i < kCount; ++i) {
        try {
            read[static_cast<size_t>(i)] = m_store.GetLong(Key(i), 0);
        } catch (const std::exception& e) {
            // One unreadable entry counts as 0 and does not stop the others from loading.
            ZLOG_WARNING("%s is not a colour (%s); taken as 0", Key(i).c_str(), e.what());
        }
        any = any || read[static_cast<size_t>(i)] != 0;
    }
    // Stored values 0, 0, 5, 0, 0 are taken as they stand, while five zeros select the defaults.
    for (size_t i = 0; i < kCount; ++i)
        m_palette[i] = any ? read[i] : kDefaults[i];
}

std::array<uint32_t, CLogColors::kCount> CLogColors::GetLogColors()
{
    EnsureLoaded();
    std::array<uint32_t, kCount> colors{};
    for (size_t i = 0; i < kCount; ++i)
        colors[i] = m_palette[i];
    return colors;
}

uint32_t CLogColors::GetLogColor(int index)
{
    if (index < 0 || index >= kCount)
        return 0;
    EnsureLoaded();
    return m_palette[static_cast<size_t>(index)];
}

uint32_t CLogColors::GetLogSrcColor(const CZIRKMessage& message)
{
    // The source is tested first, so a command gets its fixed colour whatever its log source says.
    if (message.GetSource() == CZIRKMessage::SOURCE_COMMAND)
        return kCommandColor;
    return GetLogColor(message.GetLogSrc());
}

void CLogColors::SetLogColor(int index, uint32_t color)
{
    if (index < 0 || index >= kCount)
        return;
    // Loading must come before the store, or a later first load would overwrite the new colour.
    EnsureLoaded();
    m_palette[static_cast<size_t>(index)] = color;
}

bool CLogColors::IsDefault()
{
    EnsureLoaded();
    for (size_t i = 0; i < kCount; ++i)
        if (m_palette[i] != kDefaults[i])
            return false;
    return true;
}

void CLogColors::SaveLogColors()
{
    if (IsDefault())
        return;
    for (int i = 0; i < kCount; ++i)
        m_store.SetLong(Key(i), m_palette[static_cast<size_t>(i)]);
    m_store.Flush();
}

void CLogColors::ResetLogColors()
{
    if (IsDefault())
        return;
    // The store is written before the palette. If a write throws, the palette still differs from
    // the defaults, so a repeated reset is not skipped.
    for (int i = 0; i < kCount; ++i)
        m_store.SetLong(Key(i), kDefaults[static_cast<size_t>(i)]);
    m_store.Flush();
    for (size_t i = 0; i < kCount; ++i)
        m_palette[i] = kDefaults[i];
}
