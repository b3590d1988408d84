/*
 * Extends the base header with a version text and a device table keyed by number. Loading reads
 * the base part first, takes the table only if the version text matches, and ends by making sure
 * one entry exists. Storing writes the table as held, so an empty one goes out with count 0.
 */
#include "COmnitraceFileHeaderEx.h"

#include "platform/CArchive.h"
#include "platform/CArchiveException.h"

#include <strings.h>

namespace {

// Device number, value and the shortest text.
constexpr uint64_t kSmallestEntry = 4 + 4 + 1;

} // namespace

COmnitraceFileHeaderEx::COmnitraceFileHeaderEx()
{
    ResetHeader();
}

COmnitraceFileHeaderEx::~COmnitraceFileHeaderEx() = default;

std::unique_ptr<COmnitraceFileHeaderEx> COmnitraceFileHeaderEx::CreateObject()
{
    return std::make_unique<COmnitraceFileHeaderEx>();
}

void COmnitraceFileHeaderEx::ResetHeader()
{
    COmnitraceFileHeader::ResetHeader();
    m_strExVersion = kExVersion;
    m_devices.clear();
}

void COmnitraceFileHeaderEx::Serialize(CArchive& ar)
{
    COmnitraceFileHeader::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteString(m_strExVersion);
        SerializeV07(ar);
        return;
    }
    std::string exVersion;
    try {
        exVersion = ar.ReadString();
    } catch (const CArchiveException&) {
        // An older header ends after the creation time.
    }
    // Case is ignored. The empty text left by an older header does not match, so no device part is
    // read.
    if (strcasecmp(exVersion.c_str(), m_strExVersion.c_str()) == 0)
        SerializeV07(ar);
    AddDefaultDeviceIfNone();
}

void COmnitraceFileHeaderEx::AddDefaultDeviceIfNone()
{
    if (m_devices.empty())
        m_devices.emplace(0, CDeviceInfo(0, 1, m_strHex));
}

void COmnitraceFileHeaderEx::SerializeV07(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << static_cast<int32_t>(m_devices.size());
        for (const auto& [device, info] : m_devices) {
            ar << static_cast<int32_t>(info.m_device) << static_cast<int32_t>(info.m_value);
            ar.WriteString(info.m_text);
        }
        ar << uint32_t{0};
        return;
    }
    int32_t count = 0;
    ar >> count;
    // Checked before any entry is read: a count of 1000 needs at least 9000 bytes. The 64-bit cast
    // keeps the product from overflowing; a zero or negative count loads nothing.
    if (count > 0 && !ar.HasBytes(static_cast<uint64_t>(count) * kSmallestEntry))
        throw CArchiveException(CArchiveException::endOfFile,
                                "header names " + std::to_string(count) + " devices, more than the file holds");
    for (int32_t i = 0; i < count; ++i) {
        int32_t device = 0, value = 0;
        ar >> device >> value;
        std::string text = ar.ReadString();
        // Loading does not clear the map, so an entry held beforehand also wins over the file's.
        m_devices.try_emplace(device, device, value, std::move(text));
    }
    (void)ar.Skip(4);
}

int COmnitraceFileHeaderEx::GetDeviceInfo(int device, CDeviceInfo& out) const
{
    const auto found = m_devices.find(device);
    if (found == m_devices.end())
        return 0;
    out = found->second;
    return 1;
}

void COmnitraceFileHeaderEx::SetDeviceInfo(const CDeviceInfo& info)
{
    // emplace leaves an existing key untouched, so the old entry has to go first.
    m_devices.erase(info.m_device);
    m_devices.emplace(info.m_device, info);
}
