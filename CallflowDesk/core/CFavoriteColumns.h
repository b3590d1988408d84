#pragma once
#include <string>
#include <vector>

class CXMLAdapter;

// The favourites list's columns: "Index", "Message", "PCTime", "UETime" with their default
// widths, and their widths in the configuration under "CallflowDesk\Favorite\colwidth\<name>".
// A stored width is used only when it is at least 6 and below 1000; a width is saved as at
// least 5.
class CFavoriteColumns {
public:
    struct Column {
        std::string name;
        int width;
    };
    static std::vector<Column> Defaults();
    static std::vector<Column> Load(CXMLAdapter& config);
    // The widths in the columns' order; the store flushes on its own thread.
    static void Save(CXMLAdapter& config, const std::vector<int>& widths);

private:
    static std::string Key(const std::string& name);
};
