#pragma once
#include "CRWFile.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <pthread.h>
#include <string>
#include <string_view>
#include <thread>

namespace rapidxml {
template <class Ch> class xml_node;
template <class Ch> class xml_document;
} // namespace rapidxml

// The settings of the whole system: one XML file (UTF-8, root element "config"), read once
// into memory and reached by paths of element names ("Common\IsOnline", "Common/IsOnline").
// A read of a missing setting adds it with its default, so the file fills itself with every
// key the program uses at the next Flush. Changes stay in memory until Flush.
//
// Any thread may use it: reads take the document lock shared, changes exclusive. Reading
// and writing the file are serialised across processes by a lock file beside it.
class CXMLAdapter {
public:
    using Node = rapidxml::xml_node<char>;
    using Document = rapidxml::xml_document<char>;

    // What a failed read throws: the text is "reading xml error."; Reason() names the file
    // and says why (the system's error, or where and how the XML breaks).
    class ReadError : public std::runtime_error {
    public:
        explicit ReadError(std::string reason);
        const std::string& Reason() const { return m_reason; }

    private:
        std::string m_reason;
    };

    // The process-wide store. The first successful call opens the given file (empty: the
    // data folder's config/zirk.xml); later calls ignore their argument. A file that cannot
    // be read or parsed throws ReadError (a std::runtime_error "reading xml error."): no store
    // is made and the next call tries again.
    static CXMLAdapter& Instance(const std::string& fileName = {});
    // config/zirk.xml under the data folder.
    static std::string DefaultFileName();

    // A store of its own on the given file (for tools and tests); throws like Instance.
    explicit CXMLAdapter(std::string fileName);
    ~CXMLAdapter();
    CXMLAdapter(const CXMLAdapter&) = delete;
    CXMLAdapter& operator=(const CXMLAdapter&) = delete;

    // Reads: the element's text, or the default when the element is missing, in which case
    // the element is added with the default as text and *found is false.
    std::string GetText(std::string_view path, std::string_view defaultText, bool* found = nullptr);
    // Leading spaces, optional sign, digits; text without a number gives 0. Never throws.
    int GetInt(std::string_view path, int defaultValue, bool* found = nullptr);
    // Unsigned decimal. Throws std::invalid_argument when the stored text does not begin
    // with a number, std::out_of_range when it is negative or beyond 32 bits.
    uint32_t GetLong(std::string_view path, uint32_t defaultValue, bool* found = nullptr);
    // True when the text contains "true" (any case), else false when it contains "false";
    // otherwise the default, and *found is false.
    bool GetBool(std::string_view path, bool defaultValue, bool* found = nullptr);

    // Sets the element's text, creating the elements on the way. An existing element is
    // replaced by a new one with the text: its attributes and children are dropped.
    // Returns the element now in the document; null when the path is not a valid name path.
    Node* SetText(std::string_view path, std::string_view text);
    bool SetInt(std::string_view path, int value);
    bool SetLong(std::string_view path, uint32_t value);
    bool SetBool(std::string_view path, bool value);
    // Sets the attribute of the element at the path (replacing one of the same name);
    // nothing when the element is missing.
    void SetNodeAttribute(std::string_view path, std::string_view name, std::string_view value);
    // Removes the element at the path with everything inside it; nothing when missing.
    void Remove(std::string_view path);
    void RemoveNode(std::string_view path) { Remove(path); }

    // The element at the path, or null. No lock is held for the node: walk it on one thread.
    Node* FindChild(std::string_view path);
    Document& GetDocument() { return *m_document; }

    // Writes the whole document: to a temporary file in the same folder, renamed over the
    // file, so a failed write never leaves a truncated file. False (logged) on failure.
    bool Flush();
    bool Save() { return Flush(); }
    // Flush on the store's thread "ConfigFlush", for callers on the user-interface thread:
    // requests that come while one is written make one more write of the newest document.
    // A failure is logged and kept for GetFlushError, as Flush's is.
    void FlushLater();
    // Waits until what FlushLater asked for is written (closing, tests); false after the time-out.
    bool WaitFlushed(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Why the last Flush failed, naming the file; empty after a success.
    std::string GetFlushError() const;

    const std::string& GetFileName() const { return m_fileName; }
    // The document as Flush writes it.
    std::string ToText();
    // A path component is an XML name of ASCII letters, digits, '_', '-' and '.'.
    static bool IsValidName(std::string_view name);

private:
    class SharedLock;
    class ExclusiveLock;

    void Load();
    Node* Find(std::string_view path) const;
    char* CopyToPool(std::string_view text);
    Node* SetTextLocked(std::string_view path, std::string_view text);
    // True with the stored text; false when missing, after adding the element with the default.
    bool ReadOrCreate(std::string_view path, std::string_view defaultText, std::string& text);

    Node* m_root = nullptr;
    std::unique_ptr<Document> m_document;
    std::string m_fileName;
    CRWFile m_rwFile;
    pthread_rwlock_t m_lock;
    mutable std::mutex m_flushErrorMutex;
    std::string m_flushError;

    // FlushLater's thread: started when a request finds it gone, ends when none is left.
    void FlushLoop();
    std::mutex m_laterMutex;
    std::condition_variable m_laterDone;
    bool m_laterRequested = false;
    bool m_laterRunning = false;
    std::thread m_laterThread;
};
