/*
 * Loads a report database with the given key and prints its tables as one JSON document on stdout.
 * TablesJson builds the tree from a snapshot of the reader's tables, with RecordJson and AddTexts
 * making the repeated parts. A database that loaded in part is still printed, but the exit code is
 * then 1.
 */
#include "DatabaseLoad.h"
#include "KeyFileOption.h"
#include "ToolCommands.h"

#include "database/CDataReader.h"

#include <cjson/cJSON.h>

#include <cstdio>
#include <memory>

namespace {

// Adds one object called name to root, with a text member for each map entry. The new object
// belongs to root and is freed with it.
void AddTexts(cJSON* root, const char* name, const CDatabaseTables::TextMap& texts)
{
    cJSON* object = cJSON_AddObjectToObject(root, name);
    for (const auto& [key, text] : texts)
        cJSON_AddStringToObject(object, key.c_str(), text.c_str());
}

// The returned item has no owner yet: the caller must attach it to a tree or free it with
// cJSON_Delete.
cJSON* RecordJson(const EnumValsRecord& r)
{
    cJSON* item = cJSON_CreateObject();
    cJSON_AddNumberToObject(item, "report", r.ReportNo);
    cJSON_AddNumberToObject(item, "id", r.MsgId);
    cJSON_AddNumberToObject(item, "flag", r.Flag);
    cJSON_AddNumberToObject(item, "attr", r.Attr);
    // c_str() of the temporary is valid until the call ends, which is enough because cJSON stores
    // its own copy of the text.
    cJSON_AddStringToObject(item, "core", std::string(r.Core).c_str());
    cJSON_AddStringToObject(item, "module", std::string(r.Module).c_str());
    cJSON_AddStringToObject(item, "name", std::string(r.Name).c_str());
    cJSON_AddNumberToObject(item, "level", r.PrintLevel);
    cJSON_AddStringToObject(item, "format", std::string(r.Format).c_str());
    return item;
}

// The caller owns the returned root, and deleting it frees all the arrays and objects below. Names
// and texts are copied, so the tree does not depend on t afterwards.
cJSON* TablesJson(const CDatabaseTables& t)
{
    cJSON* root = cJSON_CreateObject();
    cJSON_AddNumberToObject(root, "version", t.Version());
    // "0x", eight digits and the terminator take 11 of the 16 bytes.
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", t.Version());
    cJSON_AddStringToObject(root, "version_hex", hex);
    cJSON_AddNumberToObject(root, "chip_type", t.ChipType());
    cJSON_AddStringToObject(root, "chip_name", CDataReader::GetChipTypeName(t.ChipType()));
    cJSON_AddStringToObject(root, "build_info", t.BuildInfo().c_str());

    cJSON* messages = cJSON_AddArrayToObject(root, "messages");
    for (const auto& record : t.Records())
        cJSON_AddItemToArray(messages, RecordJson(*record));

    // The category tree with the message index of each entry.
    cJSON* categories = cJSON_AddArrayToObject(root, "categories");
    for (const CategoryNode& node : t.GetCategoryNodes()) {
        // The item is filled first and attached at the end of the turn; from then on the array
        // owns it.
        cJSON* item = cJSON_CreateObject();
        cJSON_AddStringToObject(item, "core", node.core.c_str());
        cJSON_AddStringToObject(item, "module", node.module.c_str());
        cJSON_AddStringToObject(item, "name", node.name.c_str());
        cJSON_AddNumberToObject(item, "id", node.msgId);
        cJSON_AddNumberToObject(item, "index", t.GetMsgIndexFromTree(node.msgId));
        cJSON_AddItemToArray(categories, item);
    }

    // Each enumeration becomes an object of its own, with the member names as keys and their
    // values as numbers.
    cJSON* enums = cJSON_AddObjectToObject(root, "enums");
    for (const auto& [name, members] : t.Enums()) {
        cJSON* e = cJSON_AddObjectToObject(enums, name.c_str());
        for (const auto& [member, value] : members)
            cJSON_AddNumberToObject(e, member.c_str(), value);
    }
    cJSON* sigEnums = cJSON_AddObjectToObject(root, "sig_enums");
    // Here the number is the key. JSON keys are texts, so the value 5 becomes "5".
    for (const auto& [value, name] : t.SigEnums())
        cJSON_AddStringToObject(sigEnums, std::to_string(value).c_str(), name.c_str());
    cJSON* sigStructs = cJSON_AddObjectToObject(root, "sig_structs");
    for (const auto& [name, structName] : t.SigStructs())
        cJSON_AddStringToObject(sigStructs, name.c_str(), structName.c_str());
    // These three tables map a name to a text, so AddTexts can write them all.
    AddTexts(root, "structs", t.GetStructDataStr());
    AddTexts(root, "unions", t.GetUnionDataStr());
    AddTexts(root, "enum_texts", t.GetEnumDataStr());
    return root;
}

} // namespace

int CmdDbDump(const ToolArgs& given)
{
    // A copy, because TakeKeyFileOption works on the list itself and given is const. The count
    // check comes after it, so the one argument left must be the database.
    ToolArgs args = given;
    CDatabaseKey key;
    if (const int rc = TakeKeyFileOption(args, "db-dump", key))
        return rc;
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: zirk-tool db-dump --key-file <key file> <reports.txt>\n");
        return 2;
    }
    CDataReader reader;
    reader.SetKey(key);
    const DatabaseLoad load = LoadDatabaseText(reader, args[0], "db-dump");
    if (load == DatabaseLoad::failed)
        return 1;
    // The tree and the printed text are separate allocations, each with its matching release
    // function.
    std::unique_ptr<cJSON, decltype(&cJSON_Delete)> json(TablesJson(*reader.Snapshot()), cJSON_Delete);
    std::unique_ptr<char, decltype(&cJSON_free)> text(cJSON_Print(json.get()), cJSON_free);
    std::printf("%s\n", text.get());
    // What was found is shown, but a database that lacks parts is no success.
    return load == DatabaseLoad::whole ? 0 : 1;
}
