#pragma once
#include <string>
#include <vector>

class CImcBulidIn;
class CDiskManager;
class CXMLAdapter;

// The settings of the "Options" pages and their rules: what each page reads from the
// configuration (a missing key is added with its default), how its input is checked, what it
// stores, and whom it tells: the main window's auto-save (IMC 6050), the viewers (6071, 6069),
// the remote command service (6067) and the disk manager.
//
// Keys: Common\AutoSave, Common\MaxSaveFileSize, Common\AutoSaveFolder,
// Common\AutoDelOldZipLogFiles, Common\AutoSaveOnExit, TraceDeck\cachecsvlog,
// CallflowDesk\cachetxtlog (Save); Common\AutoDelOldFiles, Common\DumpFileCount (Delete);
// Common\CommandServer, Common\port (Socket); Common\UIFontSize (Font Size).
//
// Threads: the caller's (the window's); the configuration and the disk manager guard themselves.
class COptionsSettings {
public:
    static constexpr int kMinSizeMb = 20;
    static constexpr int kMaxSizeMb = 1000;
    static constexpr int kDefaultSizeMb = 100;
    static constexpr int kDefaultDumpFileCount = 50;
    static constexpr int kMinPort = 10549;
    static constexpr int kMaxPort = 10630;
    static constexpr int kDefaultPort = 10565;
    static constexpr int kDefaultFontSize = 16;
    static constexpr const char* kFontFace = "Microsoft YaHei UI";
    static constexpr const char* kNotDigitsText = "Please input digit value in MB!";
    static constexpr const char* kTooBigText =
        "Too big file size value is set, Make sure that the value is not more than 1000!";
    static constexpr const char* kNoFolderText = "Please select save file folder!";

    struct Save {
        bool autoSave = false;
        std::string sizeText; // as typed; "%d" of the stored size when read
        std::string folder;
        bool deleteOldZips = false;
        bool saveOnExit = false;
        bool cacheCsv = false; // the log viewer's CSV copy in zipped saves
        bool cacheTxt = false; // the signalling viewer's text copy in zipped saves
    };
    struct Delete {
        bool autoDelete = true;
        int count = kDefaultDumpFileCount;
    };
    struct Socket {
        bool server = false;
        int port = kDefaultPort;
    };

    // disk may be null (no automatic deletion in this process).
    // requests: the main window hears of the auto-save and remote-port settings (IMC).
    COptionsSettings(CXMLAdapter& config, CDiskManager* disk, CImcBulidIn& requests)
        : m_config(config), m_disk(disk), m_requests(requests)
    {
    }

    Save ReadSave();
    // Checks a checked page's size and folder; the refusal's text, or empty with the size
    // and the folder trimmed. An unchecked page is not checked.
    static std::string CheckSave(const Save& page, int& sizeMb, std::string& folder);
    // Empty when stored and told; else the refusal's text and nothing changed.
    std::string StoreSave(const Save& page);

    Delete ReadDelete();
    // The entries of the count list, and the first that begins with the count's text (-1: none).
    static const std::vector<std::string>& DeleteCounts();
    static int DeleteCountIndex(int count);
    // selectedText: the list's text. A text that is no count of 1 or more keeps the stored count.
    void StoreDelete(bool autoDelete, const std::string& selectedText);

    Socket ReadSocket();
    static bool PortInRange(int port) { return port >= kMinPort && port <= kMaxPort; }
    void StoreSocket(const Socket& page);

    int ReadFontSize();
    // "10" to "29", and the entry that begins with the size's text, searched from the second
    // entry on and wrapping to the first; "15" when none does.
    static const std::vector<std::string>& FontSizes();
    static int FontSizeIndex(int size);
    void StoreFontSize(int size);

private:
    CXMLAdapter& m_config;
    CDiskManager* m_disk;
    CImcBulidIn& m_requests;
};
