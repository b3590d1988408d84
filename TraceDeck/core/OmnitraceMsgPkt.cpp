/*
 * Fills a display row one named column at a time, in whatever order the cells come, and adds up
 * the memory the finished row holds.
 */
#include "OmnitraceMsgPkt.h"

#include <algorithm>
#include <strings.h>

void OmnitraceMsgPkt::SetField(const std::string& column, const std::string& text)
{
    auto is = [&](const char* name) { return strcasecmp(column.c_str(), name) == 0; };
    if (is("ModuleName")) {
        ModuleName = text;
    } else if (is("SubName")) {
        SubName = text;
    } else if (is("UE Time")) {
        UETime = text;
    } else if (is("PC Time")) {
        PCTime = text;
    } else if (is("Length")) {
        Length = text;
    } else if (is("Message")) {
        Message = text;
        std::replace(Message.begin(), Message.end(), ',', ';');
    }
}

size_t OmnitraceMsgPkt::Bytes() const
{
    // The size of the record already covers its string objects, so only separate heap blocks are
    // added: a capacity of 30 adds 31, terminator included.
    size_t bytes = sizeof(*this);
    for (const std::string* text : {&ModuleName, &SubName, &Message, &UETime, &PCTime, &Length}) {
        // A short text lives inside the string itself.
        if (text->capacity() > 15)
            bytes += text->capacity() + 1;
    }
    return bytes;
}
