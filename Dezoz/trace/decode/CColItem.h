#pragma once
#include <string>

// One column of a message list: its name (also the header text), where it is shown, how
// wide, and its ordinal, which selects the column's text (see CMessageAgent).
struct CColItem {
    std::string Name;
    int Index = -1;
    int Width = 0;
    int Ordinal = 0;
};
