// The plug-in host over small test plug-ins: ownership of a shared series name, resets that
// skip a plug-in without ResetPlugin, plug-ins that cannot be used, "Real Index:" and the
// series numbers across managers.
#include "core/CPluginManager.h"
#include "PlotDeskTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace plotdesktest;

namespace {

struct Output {
    CPluginManager::Points points;
    CPluginManager::Cells cells;
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& point : points)
            names.push_back(point->m_name);
        return names;
    }
};

Output Analize(CPluginManager& manager, uint32_t value, int kind = ANALIZE_TRACE_MESSAGE, uint64_t number = 77)
{
    AnalizeInput input{};
    input.msgIndex = number;
    input.time = 1600000000.5;
    input.signalId = value;
    Output out;
    manager.AnalizeMessage(kind, input, out.points, out.cells);
    return out;
}

class PluginHost : public ::testing::Test {
protected:
    std::unique_ptr<CPluginManager> Load(const std::vector<std::string>& files)
    {
        auto manager = std::make_unique<CPluginManager>(m_settings.Store(), m_notifier);
        EXPECT_EQ(manager->LoadComponents(kPlugins, files), 1);
        return manager;
    }

    Settings m_settings;
    RecordingNotifier m_notifier;
};

TEST_F(PluginHost, FirstFileNameOwnsASharedSeries)
{
    // Listed in the other order: ownership follows the file names, not the list.
    auto manager = Load({kBeta, kAlpha});
    ASSERT_EQ(manager->PluginCount(), 2u);
    EXPECT_EQ(manager->SerieNames(), (std::vector<std::string>{"Alpha", "Beta", "Shared"}));
    EXPECT_EQ(manager->XAxisTitle("Shared"), "alpha time");
    EXPECT_EQ(manager->XAxisTitle("Beta"), "beta time");
    EXPECT_EQ(manager->XAxisTitle("None"), "");
    EXPECT_EQ(manager->Definition("None"), nullptr);
    EXPECT_EQ(manager->SerieNumber("None"), -1);

    // Beta's point of "Shared" is dropped; alpha's and each plug-in's own series stay.
    const Output out = Analize(*manager, 5);
    EXPECT_EQ(out.Names(), (std::vector<std::string>{"Shared", "Alpha", "Beta"}));
    const auto& shared = *out.points.front();
    EXPECT_EQ(shared.m_msgIndex, 77u);
    EXPECT_EQ(shared.m_id, manager->SerieNumber("Shared"));
    EXPECT_DOUBLE_EQ(shared.m_x, 1600000000.5);
    EXPECT_DOUBLE_EQ(shared.m_y, 5);
    EXPECT_EQ(shared.m_color, 0x102030);
    EXPECT_EQ(shared.m_value2, 7);
    EXPECT_EQ(shared.Label(), "label");
    EXPECT_EQ(shared.Tooltip(), "");
    EXPECT_EQ(shared.Extra(), "");
    // Cells are not filtered by owner: one of each plug-in.
    ASSERT_EQ(out.cells.size(), 2u);
    EXPECT_EQ(out.cells.front()->m_id, 5);
    EXPECT_EQ(out.cells.front()->m_values, (std::vector<uint32_t>{5, 0, 77}));
    EXPECT_EQ(out.cells.back()->m_name, "Beta");

    // Throughput samples give points only.
    EXPECT_TRUE(Analize(*manager, 9, ANALIZE_THROUGHPUT).cells.empty());
    EXPECT_EQ(Analize(*manager, 9, ANALIZE_THROUGHPUT).points.size(), 3u);
}

TEST_F(PluginHost, ResetSkipsAPluginWithoutResetPlugin)
{
    auto manager = Load({kAlpha, kBeta});
    manager->ResetPlugin();
    manager->ResetPlugin();
    const Output out = Analize(*manager, 5);
    // Alpha counts its resets into y; beta has none to count and is used as before.
    ASSERT_EQ(out.points.size(), 3u);
    EXPECT_DOUBLE_EQ(out.points.front()->m_y, 7);
    EXPECT_DOUBLE_EQ(out.points.back()->m_y, 5);
}

TEST_F(PluginHost, UnusablePluginsAreSkippedWithTheirError)
{
    const struct {
        std::string file;
        std::string reason;
    } cases[] = {
        {"libplotdesk_test_zero.so", "GetInstance"},
        {"libplotdesk_test_noexport.so", "AnalizeMessage"},
        {"libplotdesk_test_badnames.so", "series names"},
        {"libplotdesk_test_missing.so", "libplotdesk_test_missing.so"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        RecordingNotifier notifier;
        CPluginManager manager(m_settings.Store(), notifier);
        manager.LoadComponents(kPlugins, {c.file, kBeta});
        EXPECT_EQ(manager.PluginCount(), 1u) << "the others go on";
        ASSERT_EQ(notifier.Texts().size(), 1u);
        const std::string text = notifier.Texts()[0];
        EXPECT_EQ(text.rfind("Loading " + c.file + " failed", 0), 0u) << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        EXPECT_EQ(Analize(manager, 5).Names(), (std::vector<std::string>{"Shared", "Beta"}));
    }
}

TEST_F(PluginHost, NoPluginGivesNothing)
{
    auto manager = Load({});
    const Output out = Analize(*manager, 5);
    EXPECT_TRUE(out.points.empty());
    EXPECT_TRUE(out.cells.empty());
    EXPECT_TRUE(manager->SerieNames().empty());
    EXPECT_TRUE(manager->IsLoaded());
}

TEST_F(PluginHost, RealIndexNamesTheMessage)
{
    auto manager = Load({kAlpha});
    const Output out = Analize(*manager, 123);
    ASSERT_EQ(out.points.size(), 2u);
    for (const auto& point : out.points) {
        EXPECT_EQ(point->m_msgIndex, 123u);
        EXPECT_EQ(point->Tooltip(), "Real Index:123");
    }
    // The cells keep the analysed message's number.
    EXPECT_EQ(out.cells.front()->m_msgIndex, 77u);
    // A marker without a number ends the message's analysis.
    EXPECT_THROW(Analize(*manager, 124), std::invalid_argument);
}

TEST_F(PluginHost, AThrowingPluginLetsTheNextOneGoOn)
{
    auto manager = Load({kAlpha, kBeta});
    // Alpha throws for 125 (and is logged); beta's own series still come.
    const Output out = Analize(*manager, 125);
    EXPECT_EQ(out.Names(), (std::vector<std::string>{"Beta"}));
}

TEST_F(PluginHost, SeriesNumbersGoOnAcrossManagers)
{
    auto first = Load({kAlpha, kBeta});
    auto second = Load({kAlpha});
    // Name order within a manager; the second manager's numbers follow the first's.
    const int alpha = first->SerieNumber("Alpha");
    EXPECT_EQ(first->SerieNumber("Beta"), alpha + 1);
    EXPECT_EQ(first->SerieNumber("Shared"), alpha + 2);
    EXPECT_EQ(second->SerieNumber("Alpha"), alpha + 3);
    EXPECT_EQ(second->SerieNumber("Shared"), alpha + 4);
    // Each plug-in's key was created with "Nil".
    EXPECT_EQ(m_settings.Store().GetText("PlotDesk\\Plugin\\" + kAlpha, "x"), "Nil");
}

} // namespace
