/*
 * Turns a message's parsed fields into the row the list shows, placing each text by the layout's
 * name-to-column map. Prepare does this ahead of time and keeps the layout beside the result, so a
 * holder can tell which layout the row was built for.
 */
#include "CLiveRow.h"

#include <cstdlib>
#include <strings.h>

CLiveRow CLiveRow::Prepare(uint64_t number, RowFields fields, std::shared_ptr<const ListLayout> layout)
{
    CLiveRow row;
    // Build reads the fields, so it has to run before they are moved into the row below.
    if (layout)
        row.shown = Build(number, fields, *layout, row.messageId);
    row.fields = std::move(fields);
    row.layout = std::move(layout);
    return row;
}

ITraceDeckView::ListRow CLiveRow::Build(uint64_t number, const RowFields& fields, const ListLayout& layout,
                                        int& messageId)
{
    ITraceDeckView::ListRow row;
    row.number = number;
    row.texts.resize(layout.count);
    messageId = 0;
    for (const auto& [name, text] : fields) {
        if (strcasecmp(name.c_str(), "Color") == 0) {
            row.hasColor = true;
            // A text without digits gives colour 0, yet hasColor stays true.
            row.color = static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
        } else if (strcasecmp(name.c_str(), "MessageId") == 0) {
            messageId = static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
        } else if (const auto found = layout.columnOf.find(name); found != layout.columnOf.end() &&
                                                                  found->second >= 0 &&
                                                                  static_cast<size_t>(found->second) < layout.count) {
            row.texts[static_cast<size_t>(found->second)] = text;
        }
    }
    return row;
}
