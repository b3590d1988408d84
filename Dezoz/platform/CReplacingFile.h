#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <sys/types.h>

// Replaces a file whole or not at all. The new content goes to a temporary file beside the
// target, named "<target>.zirk-XXXXXX" (six random letters or digits); Commit pushes it to
// the disk, sets its mode, renames it over the target and syncs the folder, so a reader or
// a crash sees either the old file or the new one. Destroyed or discarded before Commit,
// the temporary file is removed and the target is untouched.
//
// Callers write through Write, through Handle(), or by opening GetTempPath() with their own
// file class, or hand over a finished file whole (TakeFile); Commit syncs what any of them
// wrote. Failures keep the errno text in GetError()
// and leave errno set to the failing call's error.
//
// While it is open the temporary file carries a lock, so RemoveIfStale (the start-up
// clean-up) leaves a temporary file alone that a living writer in any process still holds.
//
// One thread uses an object at a time; separate objects are independent.
class CReplacingFile {
public:
    // The replaced file's permission bits.
    enum class ModeRule {
        keepOld, // the old file's mode; 0644 for a new file
        owner,   // 0600
        shared,  // 0644
    };

    CReplacingFile() = default;
    ~CReplacingFile();
    CReplacingFile(const CReplacingFile&) = delete;
    CReplacingFile& operator=(const CReplacingFile&) = delete;

    // Creates the temporary file beside target; its folder must exist. An object already
    // open is discarded first.
    bool Open(const std::string& target, ModeRule rule = ModeRule::keepOld);
    // An exact mode instead of the rule (a copy takes its source's).
    void SetMode(mode_t mode);

    // Appends at the descriptor's position. A failed write fails Commit too.
    bool Write(const void* data, size_t size);
    bool Write(std::string_view bytes) { return Write(bytes.data(), bytes.size()); }
    // Makes the regular file source the new content, moved in place of the temporary file when
    // it lies on the target's file system and copied otherwise; source is gone afterwards.
    // A failure leaves source where it was (a copy cut short leaves it whole) and fails Commit.
    bool TakeFile(const std::string& source);

    bool IsOpen() const { return m_fd >= 0; }
    // The temporary file's descriptor (read-write, close-on-exec); -1 when not open.
    int Handle() const { return m_fd; }
    const std::string& GetTempPath() const { return m_temp; }
    const std::string& GetTarget() const { return m_target; }

    // Sync, mode, rename over the target, sync the folder. On failure the target is as it
    // was and the temporary file is gone.
    bool Commit();
    // As Commit, but the target's name is taken only when no file has it yet (EEXIST).
    bool CommitNew();
    // Removes the temporary file; the target stays.
    void Discard();

    // Why the last call failed, with the system's text; empty after success.
    const std::string& GetError() const { return m_error; }
    int GetErrno() const { return m_errno; }

    // The whole dance for content at hand: the target holds bytes afterwards, or is as it was
    // (false, errno set, the reason in *error when given).
    static bool ReplaceWith(const std::string& target, std::string_view bytes, ModeRule rule,
                            std::string* error = nullptr);

    // True for a file name (no folder) of the form "<name>.zirk-XXXXXX".
    static bool IsTempName(std::string_view fileName);
    // Removes path when it is a regular file with a temporary name that no living writer
    // holds; true when it was removed.
    static bool RemoveIfStale(const std::string& path);

private:
    bool Finish(bool replaceExisting);
    bool CopyFrom(int fd, const std::string& source);
    bool Fail(const std::string& what, int error);
    mode_t FinalMode() const;

    std::string m_target;
    std::string m_temp;
    int m_fd = -1;
    ModeRule m_rule = ModeRule::keepOld;
    mode_t m_mode = 0;
    bool m_exactMode = false;
    bool m_writeFailed = false;
    std::string m_error;
    int m_errno = 0;
};
