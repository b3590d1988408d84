/*
 * Gathers the file operations as static functions, so callers need no object and no set-up call.
 * The int results of the operations are flags, 1 or 0, not error codes. Copying, moving, listing
 * and deleting by extension take their filters as text split at "|", which SplitExtensions and
 * ExtensionInList turn into a match. Behind the public calls, CopyFilesEx serves both CopyFiles
 * and MoveFiles, and MoveOne carries out each single move.
 */
#pragma once
#include "platform/PlatformTypes.h"

#include <cstdint>
#include <list>
#include <string>
#include <vector>

// The system's file and folder operations. Paths are UTF-8; "\" and "/" both separate,
// paths are built with "/".
class FileUtils {
public:
    // The values are what GetFileSystemTime accepts as which; others fail there. Both
    // LastWriteTime values read the same time stamp.
    enum FileTime { CreationTime = 0, LastWriteTime = 1, LastWriteTime2 = 2 };

    // Counts files, not folders, with the totals of visited subfolders added in.
    struct MultiCopyResult {
        uint32_t copied = 0;
        uint32_t failed = 0;
    };

    static int FileExist(const std::string& path);
    static int DirExist(const std::string& path);
    static int IsRoot(const std::string& path);
    static int MkDir(const std::string& path);
    // Gives 0 when something inside could not be removed, which the overload with keepExtensions
    // does not report.
    static int RmDir(const std::string& folder, int onlyIfEmpty);
    static int RmDir(const std::string& folder, const std::string& keepExtensions, int onlyIfEmpty);
    static int RmFile(const std::string& path);
    static int CopyFileToDir(const std::string& file, const std::string& folder);
    static int MoveFileW(const std::string& file, const std::string& folder);
    static int CpFileEx(const std::string& source, const std::string& destination, int failIfExists);
    // copied receives destination paths and failed receives source paths. Both are appended to
    // without being cleared, and a null pointer skips that list.
    static void CopyFiles(const std::string& source, const std::string& destination, const std::string& include,
                          const std::string& exclude, int recursive, std::vector<std::string>* copied = nullptr,
                          std::vector<std::string>* failed = nullptr);
    static void MoveFiles(const std::string& source, const std::string& destination, const std::string& include,
                          const std::string& exclude, int recursive, std::vector<std::string>* moved = nullptr,
                          std::vector<std::string>* failed = nullptr);

    static std::string GetPathInAllPath(const std::string& path);
    static std::string GetNameInPath(const std::string& path);
    static std::string GetTitleInPath(const std::string& path);
    static std::string GetExtension(const std::string& path);
    // A string variable that is not const picks this overload and is changed by it; a const string
    // or a temporary goes to the one below.
    static std::string GetUpperDir(std::string& path); // trims the caller's path first
    static std::string GetUpperDir(const std::string& path);
    static void ReplaceExtension(std::string& path, const std::string& extension);
    // The path made absolute and normal (as it stands when that fails), with the extension.
    static std::string FullPathWithExtension(const std::string& path, const std::string& extension);
    static std::string GetFolderFromFile(const std::string& path);
    static std::string GetModuleDir();

    // A missing file gives 0, the same as an empty one, so call FileExist where the difference
    // matters.
    static int64_t GetFileSize(const std::string& path);
    static int GetFileSystemTime(const std::string& path, SYSTEMTIME& time, int which);
    static int64_t GetTimeSpanMilliSeconds(const SYSTEMTIME& earlier, const SYSTEMTIME& later);
    static int64_t GetTimeSpanSeconds(const SYSTEMTIME& earlier, const SYSTEMTIME& later);

    // Appends to files without clearing it, which lets the recursion share one vector. Pass "*" to
    // get all files, since an empty extensions text matches none.
    static int EnumFile(const std::string& folder, std::vector<std::string>& files, int recursive,
                        const std::string& extensions);
    static int EnumFolder(const std::string& folder, std::list<std::string>& folders, int recursive);
    // Removes subfolders of folder older than ageSeconds; which takes a FileTime value.
    static void EraseDir(const std::string& folder, int which, unsigned ageSeconds, const std::string& keepExtensions);
    static void DeleteFolderByAccessedTime(const std::string& folder, unsigned ageSeconds,
                                           const std::string& keepExtensions);

    // Helpers the operations above share; other code uses them too.
    static bool IsSeparator(char c) { return c == '\\' || c == '/'; }
    static std::vector<std::string> SplitExtensions(const std::string& list);
    static bool ExtensionInList(const std::string& extension, const std::vector<std::string>& list);

    // Copies nothing, since the class has no data members.
    FileUtils& operator=(const FileUtils&) { return *this; }

private:
    static MultiCopyResult CopyFilesEx(const std::string& source, const std::string& destination,
                                       const std::vector<std::string>& include,
                                       const std::vector<std::string>& exclude, bool recursive, bool move,
                                       std::vector<std::string>* done, std::vector<std::string>* failed);
    static uint64_t CalculateFolderSize(const std::string& folder, int recursive);
    static int GetFileSize64(const std::string& path, int64_t& size);
    static int RemoveTree(const std::string& folder);
    static int MoveOne(const std::string& source, const std::string& target);
};
