#pragma once
#include <cstddef>

// Room for what the plug-ins write for a number of messages: per message and plug-in a point
// block and a cell block of kAnalyzeBlockSize bytes each, and the plug-in's answer. The room
// is reserved at once and zero; the system gives it pages only where a plug-in writes, and a
// plug-in writes the few it needs, so a thousand messages' blocks take a few MiB.
//
// Format: message m's blocks of plug-in p lie at (m * plugins + p) * 2 blocks, points first.
//
// Threading: none of its own; the owner hands it from the analysing thread to the reading one.
class CAnalysisBlocks {
public:
    CAnalysisBlocks(size_t messages, size_t plugins);
    ~CAnalysisBlocks();
    CAnalysisBlocks(const CAnalysisBlocks&) = delete;
    CAnalysisBlocks& operator=(const CAnalysisBlocks&) = delete;

    size_t Messages() const { return m_messages; }
    int* Points(size_t message, size_t plugin) const { return Block(message, plugin, 0); }
    int* Cells(size_t message, size_t plugin) const { return Block(message, plugin, 1); }
    // The plug-in's answer for the message: 0 when its blocks are not to be read.
    int& Answer(size_t message, size_t plugin) { return m_answers[message * m_plugins + plugin]; }
    int Answer(size_t message, size_t plugin) const { return m_answers[message * m_plugins + plugin]; }

private:
    int* Block(size_t message, size_t plugin, size_t which) const;

    size_t m_messages;
    size_t m_plugins;
    size_t m_bytes = 0;
    void* m_memory = nullptr;
    int* m_answers = nullptr;
};
