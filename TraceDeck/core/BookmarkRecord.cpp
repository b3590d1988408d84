/*
 * Turns a message into a bookmark record by reading its times, and if needed its data, as text
 * through a CMessageReaderEx.
 */
#include "BookmarkRecord.h"

#include "trace/decode/CMessageReaderEx.h"
#include "trace/message/CZIRKMessage.h"

BookmarkRecord BookmarkRecord::Make(const std::shared_ptr<CZIRKMessage>& message, const std::string& description, const std::string& text)
{
    CMessageReaderEx reader(message);
    std::string pcTime;
    std::string ueTime;
    std::string data;
    reader.GetPCTimeStampStr(pcTime);
    reader.GetCommTSStr(ueTime);
    // The data text is fetched only when the caller gave none to replace it.
    if (text.empty())
        reader.GetDataStr(data);
    BookmarkRecord record;
    record.number = message->GetMessageNumber();
    // This order is the column order in the bookmark file.
    record.fields = {{kDescription, description},
                     {kIndex, std::to_string(record.number)},
                     {kPCTime, std::move(pcTime)},
                     {kUETime, std::move(ueTime)},
                     {kMessage, text.empty() ? std::move(data) : text}};
    return record;
}
