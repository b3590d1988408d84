#pragma once
// Trace records written and read through real files, records built by hand, and small test
// databases of a chosen chip type loaded through the database facade.
#include "DbTestSupport.h"
#include "database/CBankWrapper.h"
#include "platform/CArchive.h"
#include "platform/CFile.h"
#include "trace/message/CZIRKMessage.h"

#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace tracetest {

// Little-endian bytes, built field by field.
class Bytes {
public:
    Bytes& U8(uint8_t v) { return Put(v, 1); }
    Bytes& U16(uint16_t v) { return Put(v, 2); }
    Bytes& U32(uint32_t v) { return Put(v, 4); }
    Bytes& U64(uint64_t v) { return Put(v, 8); }
    Bytes& Raw(const std::string& s)
    {
        m_bytes += s;
        return *this;
    }
    const std::string& Str() const { return m_bytes; }

private:
    Bytes& Put(uint64_t v, int n)
    {
        for (int i = 0; i < n; ++i)
            m_bytes += static_cast<char>((v >> (8 * i)) & 0xFF);
        return *this;
    }
    std::string m_bytes;
};

struct RecordFields {
    int32_t source = 1;
    int32_t device = 0;
    SYSTEMTIME time{2024, 2, 4, 29, 23, 59, 58, 999};
    uint32_t length = 0;     // the length field
    std::string data;        // the bytes that follow it
    uint64_t number = 0;
    uint32_t word = 0;       // protocol | flag << 16
    uint32_t deviceTs = 0;
    uint8_t logSrc = 0;
};

// One record as the format lays it out.
inline std::string Record(const RecordFields& f)
{
    Bytes b;
    b.U32(static_cast<uint32_t>(f.source)).U32(static_cast<uint32_t>(f.device));
    b.U16(f.time.wYear).U16(f.time.wMonth).U16(f.time.wDayOfWeek).U16(f.time.wDay);
    b.U16(f.time.wHour).U16(f.time.wMinute).U16(f.time.wSecond).U16(f.time.wMilliseconds);
    b.U32(f.length).Raw(f.data).U32(1).U64(f.number).U32(f.word).U32(f.deviceTs).U8(f.logSrc);
    return b.Str();
}

// A message whose every field is set; data is copied.
inline std::shared_ptr<CZIRKMessage> Message(int protocol, const std::string& data, int device = 0,
                                             uint8_t logSrc = 0)
{
    auto bytes = reinterpret_cast<unsigned char*>(const_cast<char*>(data.data()));
    return std::make_shared<CZIRKMessage>(protocol, 1, device, bytes, static_cast<int>(data.size()), 0x01020304u, 1,
                                          logSrc);
}

// The records of the messages as Serialize writes them into a file.
inline std::string Store(const std::vector<std::shared_ptr<CZIRKMessage>>& messages)
{
    zirktest::TempDir dir;
    const std::string path = dir / "records";
    {
        CFile file;
        if (!file.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive))
            throw std::runtime_error("cannot create " + path);
        CArchive ar(&file, CArchive::store);
        for (const auto& m : messages)
            EXPECT_TRUE(m->Serialize(ar));
        ar.Flush();
    }
    return zirktest::ReadFile(path);
}

// Reads records from bytes held in a file, one Serialize at a time.
class RecordReader {
public:
    explicit RecordReader(const std::string& bytes)
    {
        zirktest::WriteFile(m_path, bytes);
        if (!m_file.Open(m_path, CFile::modeRead | CFile::shareDenyNone))
            throw std::runtime_error("cannot open " + m_path);
        m_archive = std::make_unique<CArchive>(&m_file, CArchive::load);
    }
    // Loads the next record into a new empty message; result is what Serialize answered.
    std::shared_ptr<CZIRKMessage> Next(bool& result)
    {
        auto m = std::make_shared<CZIRKMessage>();
        result = m->Serialize(*m_archive);
        return m;
    }
    CArchive& Archive() { return *m_archive; }

private:
    zirktest::TempDir m_dir;
    std::string m_path = m_dir / "records";
    CFile m_file;
    std::unique_ptr<CArchive> m_archive;
};

// Loads databases that hold only their version line, so that devices 0 to 2 read the chip
// type asked for. The facade reads its key from the data folder, which is the test's own.
class ChipDatabase {
public:
    ChipDatabase()
    {
        setenv("ZIRK_DATA_DIR", m_dir.Path().c_str(), 1);
        dbtest::WriteKeyFile(m_dir);
    }
    ~ChipDatabase() { unsetenv("ZIRK_DATA_DIR"); }

    void Load(int chip)
    {
        const std::string path = m_dir / ("chip" + std::to_string(chip) + ".txt");
        zirktest::WriteFile(path, "DbVersion\n" + std::to_string(++m_version) + "," + std::to_string(chip) + "\n<end>\n");
        ASSERT_EQ(CBankWrapper::Instance(0)->LoadDataBase(path), 1) << "chip type " << chip;
        ASSERT_EQ(CBankWrapper::Instance(0)->CheckDataFormat(), static_cast<EChipType>(chip));
    }

private:
    zirktest::TempDir m_dir;
    int m_version = 0;
};

} // namespace tracetest
