#pragma once
#include "TlvTypeInfo.h"
#include "tlv_struct.h"

#include "core/INotifier.h"
#include "platform/CFile.h"
#include "platform/CReaderWriterLock.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tlv {

// The audio NVM image: read from a file or a buffer, written back into its file, into a new
// file or into a buffer, with totallen and the checksum recomputed on every write.
//
// Format, little-endian, no padding, 40 + totallen bytes: the NVM header (name[32],
// BodySize u16, ChkSum u16, Version u8, reserved[3]), the header (flag, headerlen, totallen,
// version: u32 each; totallen = 16 + the body's length), the body of cells (tlv_struct).
// ChkSum covers the header and the body: their 16-bit words summed, folded twice, plus their
// length. Every other header field is written back as it was read.
//
// A load is all or nothing: it is parsed aside and replaces the headers and the cells only
// when the whole image is accepted; a refused file or buffer leaves the image, and the file
// that Save writes to, as they were. Refusals are told through the notifier.
//
// Cell types mean what the database's enumeration "AtcAudioTypeMap_e" says (SetTypeMap); the
// keyed operations turn (structure, instance, direction, mode, device) into a cell type.
//
// Threading: the image lock (GetLock) guards the cells and the headers; the operations take
// it themselves (exclusively to change, shared to read), so a caller that holds it must not
// call them. Save, SaveAs and SaveAsText are blocking file writes: run them off the
// user-interface thread. The type list is not guarded: SetTypeMap must not run beside a
// lookup.
class CTlvFile : public CFile {
public:
    struct NvmHeader {
        std::array<uint8_t, 32> name{}; // 8-bit text, zero-ended when shorter
        uint16_t BodySize = 0;
        uint16_t ChkSum = 0;
        uint8_t Version = 0;
        std::array<uint8_t, 3> reserved{};
    };
    struct Header {
        uint32_t flag = 0;
        uint32_t headerlen = 0;
        uint32_t totallen = 0;
        uint32_t version = 0;
    };
    static constexpr uint32_t kNvmHeaderSize = 40;
    static constexpr uint32_t kHeaderSize = 16;
    static constexpr uint32_t kImageHeaderSize = kNvmHeaderSize + kHeaderSize;

    enum class Access { readWrite, readOnly };

    explicit CTlvFile(INotifier& notifier);
    ~CTlvFile() override;

    // Opens and loads the image file, which stays open as Save's target.
    bool OpenFile(const std::string& path, Access access = Access::readWrite);
    // Loads an image held in memory; the open file stays as it is.
    bool LoadFromBuffer(const uint8_t* image, int32_t length);
    // Replaces the open file by the image and holds the new file open. False, with a box,
    // when no file is open or the file cannot be written.
    bool Save();
    // Writes the image into a new file (replacing one there); no path: nothing is written.
    bool SaveAs(const std::string& path);
    // The whole image into output, which holds 56 + the cells' stored size (SerializedSize).
    bool SerializeToBuffer(uint8_t* output, uint32_t* written);
    std::vector<uint8_t> SerializeToBuffer();
    size_t SerializedSize();

    // The cell list, for callers that hold the image lock.
    tlv_struct& GetCells() { return m_cells; }
    CReaderWriterLock& GetLock() { return m_lock; }
    NvmHeader GetNvmHeader();
    Header GetHeader();

    // The type list, from the enumeration's members (name -> value).
    void SetTypeMap(const std::map<std::string, uint32_t>& members);
    void GetTypeName(const std::string& name, uint32_t value);
    const std::vector<TlvTypeInfo>& GetTypeList() const { return m_types; }
    std::string GetDefinedStructName(const std::string& shortName) const;
    std::string GetDefinedShortName(const std::string& structName) const;

    // Keyed access: the key's structName, varName, direct, mode and device.
    bool GetType(const TlvTypeInfo& key, uint32_t* type) const;
    bool SetValue(const TlvTypeInfo& key, uint32_t length, const uint8_t* value);
    tlv_struct::CellPtr GetValue(const TlvTypeInfo& key);
    // "AEC/main/TX/WB/Headset 4pole"; empty for a type the list does not know.
    std::string GetTypeDesc(uint32_t type) const;
    // The equaliser, speech-processing and codec cells of one mode and device.
    std::vector<tlv_struct::CellPtr> GetModeDeviceCells(int32_t mode, int32_t device);

    // The text dump (8-bit text, CR LF), and that text as a file.
    std::string FormatText();
    bool SaveAsText(const std::string& path);

private:
    struct Image {
        NvmHeader nvm;
        Header header;
        tlv_struct cells;
    };
    enum class Source { file, buffer };

    // Parses bytes into image; an empty result, or why the bytes are refused.
    std::string ParseImage(const std::string& name, const uint8_t* bytes, size_t length, Source source,
                           Image& image) const;
    void Accept(Image&& image);
    // Serialises the cells, sets totallen and ChkSum; the whole image. Lock held exclusively.
    std::vector<uint8_t> BuildImageLocked();
    bool ReopenAfterSave(const std::string& path);
    void Notify(std::string_view function, const std::string& text) const;

    INotifier& m_notifier;
    Header m_header;
    NvmHeader m_nvm;
    tlv_struct m_cells;
    std::vector<TlvTypeInfo> m_types;
    std::map<std::string, std::string> m_definedStructs; // short name -> structure name
    CReaderWriterLock m_lock;
};

} // namespace tlv
