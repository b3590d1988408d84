#pragma once
// Database texts made in the tests: enciphering with a fixed key, files, loads.
#include "database/CDataReader.h"
#include "database/CDatabaseKey.h"
#include "database/CLineCipher.h"
#include "core/CNotifierHost.h"

#include <TraceLogCapture.h>
#include <ZirkTestSupport.h>

#include <initializer_list>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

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

// The test key as a key file.
inline std::string WriteKeyFile(const zirktest::TempDir& dir, const char* hex = "2b7e151628aed2a6abf7158809cf4f3c")
{
    const std::string path = dir / "config/dbkey";
    // Appended, not concatenated: GCC 12 sees a false bounds error in the temporary.
    std::string text(hex);
    text += '\n';
    zirktest::WriteFile(path, text);
    return path;
}

// A database of chip type 0 with messages 0 .. count-1 named N<id> in module M, whose
// report numbers are the version, and one structure definition S<version>.
inline std::string SmallDb(int version, int count = 20)
{
    const std::string v = std::to_string(version);
    std::string text = Section("DbVersion", {v + ",0"}) + "EnumVals\n";
    for (int i = 0; i < count; ++i)
        text += Enc(v + "," + std::to_string(i) + ",1,1,M,N" + std::to_string(i) + ",P_INFO,x") + "\n";
    text += "<end>\n";
    return text + Section("Structs", {Enc("{\"S" + v + "\":{\"a\":{\"d\":\"UINT8\",\"t\":\"unsigned char\"}}}")});
}

// Records the message boxes raised while it is installed.
class RecordingNotifier : public INotifier {
public:
    void ShowMessage(const std::string& text, const std::string&, Icon) override
    {
        std::lock_guard lock(m_mutex);
        m_shown.push_back(text);
    }
    std::vector<std::string> Take()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_shown, {});
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_shown;
};

// Installs a notifier for the scope.
class NotifierScope {
public:
    explicit NotifierScope(std::shared_ptr<INotifier> notifier) { CNotifierHost::Instance().Set(std::move(notifier)); }
    ~NotifierScope() { CNotifierHost::Instance().Set(nullptr); }
    NotifierScope(const NotifierScope&) = delete;
    NotifierScope& operator=(const NotifierScope&) = delete;
};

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
