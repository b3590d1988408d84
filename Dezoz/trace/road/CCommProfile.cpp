/*
 * Moves one device's link settings between the record and the configuration store, under keys
 * built from the device number. Loading turns stored words into enum values and saving turns them
 * back; the overloads without a store forward to those that take one. Texts enter and leave the
 * fixed arrays through one pair of helpers that keep them bounded. Saved values reach the file
 * only with the flush, and the enabled flag has a save path of its own.
 */
#include "CCommProfile.h"

#include "core/CLog.h"
#include "core/CXMLAdapter.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kMaxLoadDevice = 3;
constexpr int kMaxSaveDevice = 7;

std::string Key(int device, const char* name)
{
    return CCommProfile::Section(device) + "\\" + name;
}

} // namespace

std::string CCommProfile::Section(int device)
{
    return "Communications\\Device_" + std::to_string(device) + "_Settings";
}

std::string CCommProfile::Text(const char (&field)[kTextSize])
{
    // The bound matters for a record filled elsewhere: with no NUL in the array, the text is its
    // 256 bytes and the read stops there.
    return std::string(field, strnlen(field, kTextSize));
}

void CCommProfile::SetText(char (&field)[kTextSize], std::string_view text)
{
    // At most 255 bytes, so a NUL always fits. With 300 bytes of text, text[255] is the first byte
    // left out; if it continues a two-byte character, n drops to 254 and the lead byte goes too.
    size_t n = std::min(text.size(), kTextSize - 1);
    // Never cut a UTF-8 sequence: back off over continuation bytes.
    if (n < text.size())
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    std::memcpy(field, text.data(), n);
    // Terminates the text and clears what a longer earlier one left behind.
    std::memset(field + n, 0, kTextSize - n);
}

CCommProfile& CCommProfile::operator=(const CCommProfile& other)
{
    if (this == &other)
        return *this;
    enabled = other.enabled;
    device = other.device;
    commType = other.commType;
    protocolType = other.protocolType;
    // After an assignment from a record with an empty driver name, the two can still compare
    // unequal.
    if (other.driverName[0] != '\0')
        std::memcpy(driverName, other.driverName, kTextSize);
    reserved = other.reserved;
    comNumber = other.comNumber;
    baudRate = other.baudRate;
    std::memcpy(comName, other.comName, kTextSize);
    std::memcpy(reservedText, other.reservedText, kTextSize);
    return *this;
}

bool CCommProfile::operator==(const CCommProfile& other) const
{
    // Texts are compared up to their NUL, so leftover bytes behind it make no difference.
    return enabled == other.enabled && device == other.device && commType == other.commType &&
           protocolType == other.protocolType && reserved == other.reserved && comNumber == other.comNumber &&
           baudRate == other.baudRate && GetDriverName() == other.GetDriverName() &&
           GetComName() == other.GetComName() && GetReservedText() == other.GetReservedText();
}

int CCommProfile::LoadProfile(int device)
{
    return LoadProfile(device, CXMLAdapter::Instance());
}

int CCommProfile::LoadProfile(int dev, CXMLAdapter& store)
{
    // One comparison rejects both ends: -1 as unsigned is far above 3.
    if (static_cast<unsigned>(dev) > kMaxLoadDevice)
        return -1;
    device = dev;
    const int enabledValue = store.GetInt(Key(dev, "Enabled"), 0);
    const std::string comm = store.GetText(Key(dev, "CommunicationType"), "Serial");
    SetDriverName(store.GetText(Key(dev, "DriverName"), "USB Serial Port"));
    SetComName(store.GetText(Key(dev, "COMName"), ""));
    comNumber = store.GetInt(Key(dev, "COMNumber"), 0);
    // A missing key gives 0, which replaces the 3000000 a new record starts with.
    baudRate = store.GetInt(Key(dev, "BaudRate"), 0);
    const std::string protocol = store.GetText(Key(dev, "ProtocolType"), "RawData");

    // Unknown texts leave the field as it was.
    if (protocol == "RawData")
        protocolType = PROTOCOL_RAW;
    else if (protocol == "AT")
        protocolType = PROTOCOL_AT;
    if (comm == "Serial")
        commType = COMM_SERIAL;
    else if (comm == "USB")
        commType = COMM_USB;
    enabled = enabledValue != 0 ? 1 : 0;
    return 0;
}

int CCommProfile::SaveProfiles() const
{
    return SaveProfiles(*this);
}

int CCommProfile::SaveProfiles(const CCommProfile& profile)
{
    return SaveProfiles(profile, CXMLAdapter::Instance());
}

int CCommProfile::SaveProfiles(const CCommProfile& p, CXMLAdapter& store)
{
    if (p.device < 0 || p.device > kMaxSaveDevice)
        return -1;
    store.SetText(Key(p.device, "DriverName"), p.GetDriverName());
    // Any value but PROTOCOL_AT is written as "RawData" and so loads as PROTOCOL_RAW.
    store.SetText(Key(p.device, "ProtocolType"), p.protocolType == PROTOCOL_AT ? "AT" : "RawData");
    const char* comm = p.commType == COMM_USB ? "USB" : p.commType == COMM_SERIAL ? "Serial" : "";
    store.SetText(Key(p.device, "CommunicationType"), comm);
    // A name shown as "(COM3) USB Serial Port" is stored without its bracketed port.
    std::string name = p.GetComName();
    // In "(COM3) USB Serial Port" the bracket is at 5, so six characters go and the space after it
    // stays. Only the local copy is cut.
    if (size_t bracket = name.find(')'); bracket != std::string::npos)
        name.erase(0, bracket + 1);
    store.SetText(Key(p.device, "COMName"), name);
    store.SetInt(Key(p.device, "COMNumber"), p.comNumber);
    store.SetInt(Key(p.device, "BaudRate"), p.baudRate);
    // A failed flush gives -1 but does not take back the values set above.
    if (!store.Flush()) {
        ZLOG_ERROR("link settings of device %d not saved", p.device);
        return -1;
    }
    return 0;
}

int CCommProfile::SetEnabled(int value)
{
    return SetEnabled(value, CXMLAdapter::Instance());
}

int CCommProfile::SetEnabled(int value, CXMLAdapter& store)
{
    // The value is kept as given, even if the flush fails: 2 stays 2 here, is written as "1" and
    // loads as 1.
    enabled = value;
    store.SetText(Key(device, "Enabled"), value != 0 ? "1" : "0");
    if (!store.Flush()) {
        ZLOG_ERROR("enabled flag of device %d not saved", device);
        return -1;
    }
    return 0;
}

std::string CCommProfile::Profile2TxtLog() const
{
    const char* type = commType == COMM_SERIAL ? "Serial" : commType == COMM_USB ? "USB" : "unknown";
    return "UE No. " + std::to_string(device) + " - settings: Type: " + type + ", Name: " + GetComName() +
           ", Num: " + std::to_string(comNumber);
}
