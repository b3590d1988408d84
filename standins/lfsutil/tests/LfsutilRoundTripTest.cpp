// The python writer and lfsutil meet only through the format's description: a table of
// entries written as an image lists and extracts back to that table.
#include "LfsutilTestSupport.h"

#include <sstream>

using namespace lfstest;

namespace {

struct Item {
    std::string name;
    int parent; // 0: root; k: the k-th item
    bool folder;
    std::string data;
};

std::string Bytes(size_t count, unsigned seed)
{
    std::string bytes(count, '\0');
    for (char& c : bytes) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 16);
    }
    return bytes;
}

std::vector<Item> Table()
{
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    return {
        {"a.nvm", 0, false, all},
        {"\xC3\x9Cn\xC3\xAF\x63\xC3\xB8\x64\xC3\xA9-\xE5\x90\x8D\xE5\x89\x8D.bin", 0, false, "x"},
        {"empty", 0, false, ""},
        {"big.bin", 0, false, Bytes(200000, 7)}, // more than one read block
        {"dir", 0, true, ""},
        {"inner.txt", 5, false, "inside"},
        {"deeper", 5, true, ""},
        {"deepest.bin", 7, false, "deep"},
        {std::string(255, 'n'), 0, false, "longest name"},
        {"quote\"and'apostrophe;$(x)", 0, false, "odd but one component"},
        {"inner.txt", 0, false, "the root's own"},
    };
}

std::string TableJson(const std::vector<Item>& items)
{
    std::string json = "{\"entries\": [\n";
    for (size_t i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        json += "{\"name\": " + JsonString(item.name) + ", \"parent\": " + std::to_string(item.parent) +
                (item.folder ? ", \"kind\": \"folder\"" : ", \"data\": \"" + Hex(item.data) + "\"") + "}" +
                (i + 1 < items.size() ? ",\n" : "\n");
    }
    return json + "]}\n";
}

struct Listed {
    std::string kind;
    unsigned long size;
    std::string name;
    bool operator==(const Listed&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Listed& l)
{
    return out << l.kind << " " << l.size << " " << l.name;
}

std::vector<Listed> ParseListing(const std::string& text)
{
    std::vector<Listed> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        Listed l;
        words >> l.kind >> l.size >> l.name;
        EXPECT_EQ(line.substr(line.rfind(' ') + 1), l.name) << "the name is the last word";
        lines.push_back(l);
    }
    return lines;
}

TEST(LfsutilRoundTripTest, TableListsAndExtractsBack)
{
    zirktest::TempDir dir;
    const std::vector<Item> items = Table();
    zirktest::WriteFile(dir / "table.json", TableJson(items));
    const std::string image = dir / "table.fs";
    MakeImages({{dir / "table.json", image}});

    const ProcessResult run = List(image);
    ASSERT_TRUE(run.Succeeded()) << run.error << run.err;
    ASSERT_EQ(run.out.back(), '\n');
    std::vector<Listed> expected = {{"d", 0, "."}, {"d", 0, ".."}};
    for (const Item& item : items) {
        if (item.parent == 0)
            expected.push_back({item.folder ? "d" : "f", item.folder ? 0 : item.data.size(), item.name});
    }
    EXPECT_EQ(ParseListing(run.out), expected);

    for (const Item& item : items) {
        if (item.parent != 0 || item.folder)
            continue;
        SCOPED_TRACE(item.name.substr(0, 20));
        const std::string output = dir / ("out-" + std::to_string(&item - items.data()));
        const ProcessResult extract = Extract(image, item.name, output);
        ASSERT_TRUE(extract.Succeeded()) << extract.error << extract.err;
        EXPECT_EQ(zirktest::ReadFile(output), item.data);
    }
}

} // namespace
