#pragma once
#include "CListColumn.h"
#include "ITraceDeckView.h"
#include "ParsedRows.h"

#include <cstdint>
#include <map>
#include <memory>

// A live row on its way to the list: the parsed fields (the cached CSV rows take them, and the
// list row is built from them when it was not prepared, or was prepared for a layout that has
// changed since), and, when prepared, the list row built for the layout of that moment and its
// message id. The online job leaves rows unprepared: most rows of a batch never reach the
// list. Plain data: whoever holds it owns it.
struct CLiveRow {
    RowFields fields;
    ITraceDeckView::ListRow shown;
    int messageId = 0;
    std::shared_ptr<const ListLayout> layout; // what shown was built for; null: not prepared

    // The fields with their list row built for the layout (none given: not prepared).
    static CLiveRow Prepare(uint64_t number, RowFields fields, std::shared_ptr<const ListLayout> layout);
    // The list row of the fields: one text per column of the layout (missing ones empty), the
    // colour when "Color" gives one; "MessageId" goes to messageId (0 without it). Names of
    // "Color" and "MessageId" compare without case.
    static ITraceDeckView::ListRow Build(uint64_t number, const RowFields& fields, const ListLayout& layout,
                                         int& messageId);
};

// Live rows by message number, ascending; a number is stored once.
using LiveRows = std::map<uint64_t, CLiveRow>;
