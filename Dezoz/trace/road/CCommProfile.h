#pragma once
// The link settings of one device. The device-link library fills this record or takes it as
// the settings to apply, so its fields, their order and their widths are an interface between
// two binaries: plain data, standard layout, no virtual operations. Texts are UTF-8 and NUL
// terminated inside their fixed arrays.
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

class CXMLAdapter;

class CCommProfile {
public:
    static constexpr size_t kTextSize = 256;
    enum CommType { COMM_USB = 1, COMM_SERIAL = 2 };
    enum ProtocolType { PROTOCOL_AT = 0, PROTOCOL_RAW = 1 };

    int enabled = 0;                    // boolean
    int device = 0;                     // device slot number
    int commType = COMM_SERIAL;         // CommType
    int protocolType = PROTOCOL_RAW;    // ProtocolType
    char driverName[kTextSize] = {};    // the port's driver
    int reserved = 0;                   // the library's own
    int comNumber = 0;                  // serial port number
    int baudRate = 3000000;             // bits per second
    char comName[kTextSize] = {};       // the port's name
    char reservedText[kTextSize] = {};  // the library's own

    CCommProfile() = default;
    CCommProfile(const CCommProfile&) = default;
    // Copies every field, except that an empty driver name leaves ours as it is.
    CCommProfile& operator=(const CCommProfile& other);
    ~CCommProfile() = default;

    // All ten fields equal; texts compared exactly.
    bool operator==(const CCommProfile& other) const;

    // Reads "Communications\Device_<n>_Settings" from the configuration store (missing keys
    // are added with their defaults). 0 after loading; -1 for a device outside 0..3, with
    // nothing changed.
    int LoadProfile(int device);
    int LoadProfile(int device, CXMLAdapter& store);
    // Writes the record's settings (not the enabled flag) and flushes the store once. 0 after
    // saving; -1 for a device outside 0..7 (nothing written) or when the file cannot be written.
    int SaveProfiles() const;
    static int SaveProfiles(const CCommProfile& profile);
    static int SaveProfiles(const CCommProfile& profile, CXMLAdapter& store);
    // Stores the flag and writes it as "1" or "0"; 0, or -1 when the file cannot be written.
    int SetEnabled(int value);
    int SetEnabled(int value, CXMLAdapter& store);
    int IsEnabled() const { return enabled; }
    // "UE No. <n> - settings: Type: <type>, Name: <COM name>, Num: <COM number>".
    std::string Profile2TxtLog() const;

    std::string GetDriverName() const { return Text(driverName); }
    std::string GetComName() const { return Text(comName); }
    std::string GetReservedText() const { return Text(reservedText); }
    // Longer texts are cut at a character boundary to fit.
    void SetDriverName(std::string_view text) { SetText(driverName, text); }
    void SetComName(std::string_view text) { SetText(comName, text); }
    void SetReservedText(std::string_view text) { SetText(reservedText, text); }

    // "Communications\Device_<n>_Settings".
    static std::string Section(int device);

private:
    static std::string Text(const char (&field)[kTextSize]);
    static void SetText(char (&field)[kTextSize], std::string_view text);
};

static_assert(std::is_standard_layout_v<CCommProfile>, "CCommProfile is shared with the device-link library");
static_assert(offsetof(CCommProfile, driverName) == 16 && offsetof(CCommProfile, reserved) == 16 + 256 &&
                  offsetof(CCommProfile, comName) == 16 + 256 + 12 && sizeof(CCommProfile) == 16 + 256 + 12 + 512,
              "the record's layout is part of the device-link interface");
