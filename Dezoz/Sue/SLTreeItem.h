#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One node of the row tree a tree-style list shows: its four column texts, its place in the
// tree and what can be edited in it. A record owns its children; its parent and next sibling
// are plain pointers into the same tree. What kind and offset mean is the creator's business.
struct SLTreeItem {
    uint32_t kind = 0;
    // Where the node's value lies, in the creator's form; -1 until it sets one.
    int32_t offset = -1;
    // 1 for a top-level node, the parent's level + 1 otherwise.
    int32_t level = 1;
    bool expanded = false;
    SLTreeItem* parent = nullptr;
    SLTreeItem* nextSibling = nullptr;
    std::vector<std::unique_ptr<SLTreeItem>> children;
    std::array<std::string, 4> texts;
    // What the drop-down offers; rows of one enumeration share one list.
    std::shared_ptr<const std::vector<std::string>> choices;
    // 0: the third column is edited in an edit box (in edit mode); 1: the second column is
    // chosen from choices; anything else: nothing is edited.
    int32_t editorKind = 0;

    bool HasChildren() const { return !children.empty(); }
    // This record and all below it.
    int SubtreeSize() const
    {
        int size = 1;
        for (const auto& child : children)
            size += child->SubtreeSize();
        return size;
    }
    const std::vector<std::string>& Choices() const
    {
        static const std::vector<std::string> none;
        return choices ? *choices : none;
    }
};
