/*
 * Checks where CLogColors gets its five colours, when it writes them back, and which one a message
 * row receives. The first test seeds an XML store, applies a change through CLogColors, flushes,
 * and reopens the file to compare the keys. The second sets a palette in memory only and asks for
 * the colour of messages with varying chip, source and log source byte.
 */
#include "TraceDeckTestSupport.h"
#include "TraceTestSupport.h"
#include "core/CLogColors.h"
#include "core/CXMLAdapter.h"
#include "trace/message/CZIRKMessage.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace {

using Palette = std::array<uint32_t, CLogColors::kCount>;
constexpr Palette kDefaults = CLogColors::kDefaults;

std::string Key(int i)
{
    return "TraceDeck\\LogColor\\XP" + std::to_string(i);
}

// The five stored values, or nothing for a key that is missing.
std::array<std::optional<uint32_t>, 5> Stored(const std::string& file)
{
    // A new adapter on the file sees only what was flushed. FindChild separates a missing key from
    // a stored 0, which GetLong with its default of 0 could not.
    CXMLAdapter store(file);
    std::array<std::optional<uint32_t>, 5> out;
    for (int i = 0; i < 5; ++i)
        if (store.FindChild(Key(i)))
            out[static_cast<size_t>(i)] = store.GetLong(Key(i), 0);
    return out;
}

} // namespace

TEST(CLogColorsTest, PaletteComesFromTheStoreOrTheDefaults)
{
    struct Case {
        const char* name;
        std::optional<Palette> stored;    // nothing: fresh configuration
        std::function<void(CLogColors&)> change;
        Palette palette;                  // after the change
        std::optional<Palette> written;   // the keys afterwards; nothing: as before
    };
    // Mostly zeros on purpose: a stored 0 counts as a real colour here. A fresh configuration also
    // ends up with zeros in its keys, all five of them, yet shows the defaults.
    const Palette custom = {0, 0, 255, 0, 0};
    const Case cases[] = {
        {"fresh keys", std::nullopt, {}, kDefaults, Palette{0, 0, 0, 0, 0}},
        {"0,0,255,0,0 is taken as it is", custom, {}, custom, std::nullopt},
        {"the defaults chosen by hand write nothing", custom,
         [](CLogColors& c) {
             for (int i = 0; i < 5; ++i)
                 c.SetLogColor(i, kDefaults[static_cast<size_t>(i)]);
             c.SaveLogColors();
         },
         kDefaults, custom},
        {"a changed colour is saved", std::nullopt,
         [](CLogColors& c) {
             // Changing one colour saves the whole palette, so the other four keys go from 0 to
             // their default values.
             c.SetLogColor(3, 0x123456);
             c.SaveLogColors();
         },
         Palette{0x66CC66, 0xF2C800, 0xE6B6B6, 0x123456, 0xF2C800},
         Palette{0x66CC66, 0xF2C800, 0xE6B6B6, 0x123456, 0xF2C800}},
        {"reset writes the defaults", custom, [](CLogColors& c) { c.ResetLogColors(); }, kDefaults, kDefaults},
        {"reset of the defaults writes nothing", std::nullopt, [](CLogColors& c) { c.ResetLogColors(); }, kDefaults,
         Palette{0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        zirktest::TempDir dir;
        const std::string file = dir / "zirk.xml";
        if (c.stored) {
            // The seeding adapter is flushed and gone before CLogColors gets its own adapter on
            // the same file.
            CXMLAdapter store(file);
            for (int i = 0; i < 5; ++i)
                store.SetLong(Key(i), (*c.stored)[static_cast<size_t>(i)]);
            ASSERT_TRUE(store.Flush());
        }
        {
            CXMLAdapter store(file);
            CLogColors colors(store);
            // Loads the palette first, so the change acts on loaded values. On a fresh
            // configuration this read also creates the keys.
            colors.GetLogColors();
            if (c.change)
                c.change(colors);
            EXPECT_EQ(colors.GetLogColors(), c.palette) << c.name;
            store.Flush(); // the fresh keys a first read adds
        }
        const auto stored = Stored(file);
        // A row without written values is compared with its seed, so a row that starts fresh must
        // always state what is written.
        const Palette expected = c.written ? *c.written : *c.stored;
        // A missing key is an empty optional and never equals a colour, so this checks presence as
        // well as value.
        for (size_t i = 0; i < 5; ++i)
            EXPECT_EQ(stored[i], expected[i]) << c.name << ": XP" << i;
    }
}

TEST(CLogColorsTest, RowColourFollowsTheSourceAndTheChipsLogSource)
{
    // The chip databases take the data folder for their key; the program's stays for the rest.
    const std::string dataFolder = std::getenv("ZIRK_DATA_DIR") ? std::getenv("ZIRK_DATA_DIR") : "";
    // The destructor restores the folder on every way out of the test. Being declared before the
    // database, it runs after the database's own destructor.
    struct Restore {
        std::string folder;
        ~Restore() { setenv("ZIRK_DATA_DIR", folder.c_str(), 1); }
    } restore{dataFolder};
    tracetest::ChipDatabase database;
    zirktest::TempDir dir;
    CXMLAdapter store(dir / "zirk.xml");
    CLogColors colors(store);
    // Five distinct values, so the colour returned identifies the entry used: 0x13 can only be
    // entry 3.
    const Palette palette = {0x10, 0x11, 0x12, 0x13, 0x14};
    for (int i = 0; i < 5; ++i)
        colors.SetLogColor(i, palette[static_cast<size_t>(i)]);
    // Source 3 gets the command colour whatever the chip or byte. For source 1 the loaded chip
    // decides what the byte means: byte 0 picks entry 3 on chip 100 but entry 0 on chip 200.
    const struct {
        int chip;
        int source;
        uint8_t logSource;
        uint32_t color;
    } cases[] = {
        {100, 3, 2, CLogColors::kCommandColor}, {200, 3, 1, CLogColors::kCommandColor},
        {100, 1, 0, 0x13}, // AP
        {100, 1, 2, 0x10}, // BP
        {100, 1, 7, 0x10},
        {200, 1, 0, 0x10},
        {200, 1, 2, 0x12},
        {200, 1, 7, 0}, // no such entry
    };
    for (const auto& c : cases) {
        // The lookup depends on the loaded chip, so this has to precede the colour query in each
        // round.
        database.Load(c.chip);
        const std::string data = "AT";
        CZIRKMessage message(0, c.source, 0, reinterpret_cast<unsigned char*>(const_cast<char*>(data.data())), 2, 0, 1,
                             c.logSource);
        EXPECT_EQ(colors.GetLogSrcColor(message), c.color)
            << "chip " << c.chip << ", source " << c.source << ", byte " << int(c.logSource);
    }
    // Valid indexes run from 0 to 4, and one outside on either side yields 0.
    EXPECT_EQ(colors.GetLogColor(5), 0u);
    EXPECT_EQ(colors.GetLogColor(-1), 0u);
}
