#pragma once
// Database texts made in the tests: enciphering with a fixed key, files, loads.
#include "database/CDataReader.h"
#include "database/CDatabaseKey.h"
#include "database/CLineCipher.h"

#include <ZirkTestSupport.h>

#include <initializer_list>
#include <string>

namespace dbtest {

inline CDatabaseKey Key(const char* hex = "2b7e151628aed2a6abf7158809cf4f3c")
{
    CDatabaseKey key;
    CDatabaseKey::FromHex(hex, key);
    return key;
}

inline std::string Enc(const std::string& plain)
{
    CLineCipher cipher(Key());
    return cipher.Encipher(plain);
}

// A section: its header, the lines, "<end>".
inline std::string Section(const std::string& name, std::initializer_list<std::string> lines)
{
    std::string text = name + "\n";
    for (const std::string& line : lines)
        text += line + "\n";
    return text + "<end>\n";
}

// A reader with the test key that loads texts written into its own folder.
class Loader {
public:
    Loader() { m_reader.SetKey(Key()); }

    std::string Write(const std::string& text, const std::string& name = "reports.txt")
    {
        const std::string path = m_dir / name;
        zirktest::WriteFile(path, text);
        return path;
    }
    // Loads the text; the test fails when the load does.
    const CDatabaseTables& Load(const std::string& text)
    {
        m_loaded = m_reader.LoadDataBase(Write(text));
        m_tables = m_reader.Snapshot();
        return *m_tables;
    }
    bool Loaded() const { return m_loaded != 0; }
    CDataReader& Reader() { return m_reader; }
    const zirktest::TempDir& Dir() const { return m_dir; }

private:
    zirktest::TempDir m_dir;
    CDataReader m_reader;
    std::shared_ptr<const CDatabaseTables> m_tables;
    int m_loaded = 0;
};

} // namespace dbtest
