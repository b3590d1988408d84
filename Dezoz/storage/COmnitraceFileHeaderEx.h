#pragma once
#include "CDeviceInfo.h"
#include "COmnitraceFileHeader.h"

#include <map>

// A log's header as written: the base part, an extension version text and one entry per
// device number, in ascending order.
class COmnitraceFileHeaderEx : public COmnitraceFileHeader {
public:
    static constexpr const char* kExVersion = "HeaderExVersion0.7";

    COmnitraceFileHeaderEx();
    ~COmnitraceFileHeaderEx() override;
    COmnitraceFileHeaderEx(const COmnitraceFileHeaderEx&) = default;
    COmnitraceFileHeaderEx& operator=(const COmnitraceFileHeaderEx&) = default;

    static std::unique_ptr<COmnitraceFileHeaderEx> CreateObject();
    static const char* GetThisClass() { return "COmnitraceFileHeaderEx"; }
    const char* GetRuntimeClass() const override { return GetThisClass(); }

    // Loading takes a header without the extension part as well; when the file names no
    // device, the default entry {0, 1, hex text} is added. The first entry of a device
    // number wins. Throws CArchiveException when the data ends inside a part it reads.
    void Serialize(CArchive& ar) override;

    // The base reset, the extension version text, no device entries.
    void ResetHeader();

    // 1 and the entry of that device number in out; 0 when there is none.
    int GetDeviceInfo(int device, CDeviceInfo& out) const;
    // Replaces the entry of info's device number.
    void SetDeviceInfo(const CDeviceInfo& info);
    void EraseAllDeviceInfo() { m_devices.clear(); }
    // The entry {0, 1, hex text} when the list is empty, as a reader sees a header that names
    // no device.
    void AddDefaultDeviceIfNone();
    const std::map<int, CDeviceInfo>& GetDevices() const { return m_devices; }
    const std::string& GetExVersion() const { return m_strExVersion; }

protected:
    // The device count, the entries and the closing reserved word.
    void SerializeV07(CArchive& ar);

private:
    std::string m_strExVersion;
    std::map<int, CDeviceInfo> m_devices;
};
