#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CSueDocument;

// The members of the structure a document shows, as a caller that stores them one by one
// needs them: the first entry stands for the structure itself, every further one for a
// direct member, in order (an array by its name without dimensions), with its value text as
// the rows show it and its current bytes (edits included) from the data manager's cached
// buffer. A composite member (array, structure, union) shows its leaves' values joined by
// commas.
//
// Line form: "<name> <value>" (the value may be empty). User-interface thread only, like the
// document.
class CSueMemberList {
public:
    struct Member {
        std::string name;
        std::string value;
        std::vector<uint8_t> bytes;
    };

    // Empty when the document shows no structure.
    static std::vector<Member> Collect(const CSueDocument& document);
    static std::vector<std::string> Lines(const std::vector<Member>& members);
};
