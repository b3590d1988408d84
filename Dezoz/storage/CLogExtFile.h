#pragma once
#include "platform/CFile.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CDevPtInfo;
class CEvent;

// The index of a log (.lif beside the .otr): message numbers to the offsets and lengths of
// their records. Little-endian throughout:
//   0   "LIF\0", version "2.0\0" (or "1.0\0" when read), 0, table end T
//   16  elements of 16 bytes (number 64, record offset 32, record length 32) up to T
//   T   version 2.0: areas of 16 bytes (start, add value, length, 0), then a 20-byte tail
//       (0, area count 16, 1 16, 0, T, "TFIL" magic)
// An area says that the record offsets stored in its elements are to be read increased by
// add value - 4: a merged index keeps its sources' elements as they were and records only
// where each source's log now begins.
//
// Sharing: readers share an index, in any threads and processes, also beside its writer.
// Writers exclude each other: within the process a second writing Open of the same index
// waits until the first closes it (one in the same thread is refused), another process is
// refused. A reader of an index being written (no tail yet) takes its whole elements up to
// its length and sees later ones when asked again for the count (GetElementCnt); the table
// end, areas and tail change only under a lock that readers take while they read them. An
// index being replaced (rebuild, merge) is read as it was until the new one is renamed in.
// One thread uses an object at a time.
class CLogExtFile : public CFile {
public:
    struct ExtElement {
        uint64_t number = 0;
        uint32_t offset = 0;
        uint32_t length = 0;
        bool operator==(const ExtElement&) const = default;
    };
    struct ExtArea {
        uint32_t start = 0;  // file offset of the area's first element
        uint32_t add = 0;    // stored offsets are read increased by add - 4; 0 is invalid
        uint32_t length = 0; // bytes of elements
        uint32_t reserved = 0;
        bool operator==(const ExtArea&) const = default;
    };
    // The single-pair merge's arguments: two open indexes; base is where the source's log
    // begins in the merged log, used for a source of version 1.0.
    struct LogExtMergeData {
        CLogExtFile* source = nullptr;
        CLogExtFile* destination = nullptr;
        uint64_t base = 0;
    };
    // Called on the building thread with each new whole percentage; keep it short.
    using Progress = std::function<void(int percent)>;

    static constexpr uint32_t kHeaderSize = 16;
    static constexpr uint32_t kElementSize = 16;
    static constexpr uint32_t kAreaSize = 16;
    static constexpr uint32_t kTailSize = 20;
    static constexpr uint32_t kTailMagic = 0x4C494654;
    static constexpr uint64_t kNotFound = UINT64_MAX;
    static constexpr size_t kBuildBlock = 102400; // elements written at once by a build
    static constexpr size_t kMaxAreas = 0xFFFF;

    explicit CLogExtFile(std::string owner = "CLogExtFile");
    ~CLogExtFile() override;

    // path's extension becomes "lif". write: open for writing (position 16, after the
    // header), creating or emptying the file when create is set; an existing index keeps
    // its elements and areas. Else for reading, with every check of the format. 1 on success,
    // 0 with GetError set.
    int Open(const std::string& path, int write, int create);
    // Writing: the areas, the tail and the header are written (an index of at least one
    // element gets a tail). Never throws.
    void Close() override;
    const std::string& GetError() const { return m_error; }
    // The system's error code when the last Open failed to open the file itself, else 0.
    int GetErrno() const { return m_errno; }
    // The index's own path (full, extension "lif"), also while a build writes it elsewhere.
    const std::string& GetIndexPath() const { return m_fullPath; }
    bool IsWriting() const { return m_writing != 0; }
    std::string GetVersion() const;
    uint32_t GetTableEnd() const { return m_header.tableEnd; }
    const std::vector<ExtArea>& GetAreaList() const { return m_areas; }

    // Writes the header with the table end as it stands; the position is kept.
    int WriteHeader();
    // At the current position; throws CFileException when the write fails.
    void WriteElement(uint64_t number, uint32_t offset, int length);
    void WriteElements(const ExtElement* elements, size_t count);

    // The element at a position (its file offset), its offset read through its area. 0 when
    // it cannot be read or no area covers it.
    int ReadElement(uint64_t position, ExtElement& out);
    // The record offset of a message number. found is the number whose offset is returned: N
    // itself wherever it is, else the nearest higher number met stepping back from where N
    // would stand in a run without gaps (that place itself does not count), else kNotFound
    // (the result too); position gets that element's position. A number below the first gives
    // the first element unless exact is set. Never throws.
    uint64_t GetOffset(uint64_t number, uint64_t& found, uint64_t* position, bool exact);
    uint64_t GetOffset(uint64_t number, uint64_t* position = nullptr);
    // The offset of the element before position, which moves to it; kNotFound and position 0
    // before the first element.
    uint64_t GetOffsetFore(uint64_t& position);
    // Up to max offsets of the elements before position, nearest first, in one read: what as
    // many GetOffsetFore calls would give, with position where they would leave it. Fewer
    // when the first element or one that cannot be read comes first.
    size_t GetOffsetsFore(uint64_t& position, uint64_t* offsets, size_t max);
    // The first and the last message number. 0 when they cannot be read.
    int GetAreas(uint64_t& first, uint64_t& last);
    // Number of elements of an open index; 0 for a closed one. A reader looks again first: it
    // sees the elements written since, or the tail its writer wrote on closing.
    unsigned GetElementCnt();

    // Builds the index of a log beside it (the object becomes that index and is left
    // closed). progress gets the percentage of the log read; cancel is polled as it goes;
    // devices gets the pairs (device, value) of the devices seen. 1 when built. A cancelled
    // or failed build gives 0 and leaves any earlier index as it was.
    int CreateFromLog(const std::string& logPath, const Progress& progress = {}, CEvent* cancel = nullptr,
                      CDevPtInfo* devices = nullptr);
    // True when the file is the index of a log with no record: a header and nothing else.
    static bool IsEmptyIndex(const std::string& path);
    // Merges the indexes paths[1..] into paths[0], in the order their logs were merged.
    // 1 when every index was merged; else 0, error says why and paths[0] is as it was.
    static int MergeFiles(const std::vector<std::string>& paths, std::string* error = nullptr);
    // Appends an open index to another one that is open for writing. 1 when done.
    static unsigned MergeFiles(LogExtMergeData* data);

private:
    struct Header {
        char signature[4];
        char version[4];
        uint32_t reserved;
        uint32_t tableEnd;
    };
    struct Tail {
        uint32_t reserved0;
        uint16_t count;
        uint16_t one;
        uint32_t reserved1;
        uint32_t tableEnd;
        uint32_t magic;
    };
    class Replacement;
    class LayoutLock;
    // What an open is for; a writer's presence lets a reader take an index without its tail.
    enum class Use { writing, reading, besideWriter };

    void ResetHeader();
    bool LockPath(const std::string& fullPath);
    void UnlockPath();
    int Fail(const std::string& text);
    int FailErrno(const std::string& path, int code);
    bool StartWriting(bool truncate);
    bool StartReading();
    bool LoadLayout(uint64_t length, Use use);
    bool LoadTail(uint64_t length, bool& hasTail);
    void Refresh();
    unsigned ReadAt(uint64_t offset, void* buffer, size_t count);
    void ReadExact(uint64_t offset, void* buffer, size_t count);
    bool ReadRaw(uint64_t position, ExtElement& out);
    int FixedElement(uint64_t position, ExtElement& element) const;
    uint64_t AreasEnd() const;
    uint64_t LookBefore(uint64_t number, uint64_t estimate, uint64_t& found, uint64_t* position);
    uint64_t LookAfter(uint64_t number, uint64_t estimate, uint64_t& found, uint64_t* position);
    bool FindHigherOrEqual(uint64_t number, uint64_t from, uint64_t to, uint64_t& at, ExtElement& element);
    uint64_t Found(uint64_t at, ExtElement element, uint64_t& found, uint64_t* position) const;
    void WriteAt(uint64_t offset, const void* bytes, size_t count);
    void WriteHeaderAt0();
    std::vector<ExtArea> SealedAreas() const;
    std::vector<ExtArea> SourceAreas() const;
    void AddArea(const ExtArea& area);
    void FinishWriting();
    uint64_t LastRecordEnd();
    uint64_t AppendIndex(CLogExtFile& source, uint64_t logStart);
    bool CloseChecked();
    void Abandon();
    bool OpenReplacement(const std::string& fullPath, bool keepOld);
    bool CommitReplacement();
    void DropReplacement();
    void WriteBuildBlock(const std::vector<ExtElement>& block);
    bool BuildFrom(const std::string& logPath, const Progress& progress, CEvent* cancel,
                   std::vector<std::pair<int, int>>& seenDevices);

    int m_writing = 0;
    bool m_live = false; // read beside its writer without a tail: elements past the areas as written
    Header m_header{};
    ExtElement m_first;
    std::string m_owner;
    std::string m_error;
    int m_errno = 0;
    std::vector<ExtArea> m_areas;
    std::string m_fullPath;   // the index as the caller named it, made full
    std::string m_lockedPath; // its registry lock, held from Open to Close
    std::string m_registered; // registered as open for writing
    std::unique_ptr<Replacement> m_replacement;
};
