/*
 * Decides what a chart view shows and when, and leaves the drawing to an IPlotDeskViewWindow.
 * Requests to show series become panes, then axes, then series in the window's grid, or a list
 * instead of the chart. Commands are passed on to the requests service, while the play state
 * changes in SetPlayState, mostly from the container's events. That state selects the timer and
 * lets TakeBatch read the shared FIFOs from the view's own two positions, which go back to 0 when
 * the data is to be drawn again from the start.
 */
#include "CPlotDeskViewController.h"

#include "CGraphContainer.h"
#include "CSerieMouseEventMessage.h"
#include "ListLayout.h"
#include "core/CImcBulidIn.h"
#include "core/CLog.h"
#include "core/CXMLAdapter.h"

#include <algorithm>

namespace {

constexpr int kDoubleClick = 3;

// A title of one space fits every title. This does not chain: " " fits both "A" and "B", which do
// not fit each other.
bool SameTitle(const std::string& a, const std::string& b)
{
    return a == b || a == " " || b == " ";
}

bool SameAxis(const AxisConfig& a, const AxisConfig& b)
{
    return a.type == b.type && SameTitle(a.title, b.title) && a.gridHidden == b.gridHidden &&
           a.gridColor == b.gridColor && a.gridSetting == b.gridSetting;
}

} // namespace

// The sink is made here, but the container gets it in OnInitialUpdate, once the view is ready to
// be set up.
CPlotDeskViewController::CPlotDeskViewController(const PlotDeskViewServices& services, IPlotDeskViewWindow& window)
    : m_services(services), m_window(window), m_exporter(services.points, services.cells),
      m_sink(services.sinks(*this))
{
}

// Covers a view that was never told to go; if OnDestroy has already run, m_registered keeps it
// from unregistering twice.
CPlotDeskViewController::~CPlotDeskViewController()
{
    OnDestroy();
}

void CPlotDeskViewController::OnInitialUpdate()
{
    // The flag keeps a repeated call from registering the view again and losing the first id,
    // which OnDestroy needs.
    if (!m_registered) {
        m_viewId = m_services.container.RegisterView(*m_sink);
        m_registered = true;
    }
    EnsurePane(0, 0);
    const int state = m_services.requests.GetPlayState();
    // The capture states serve directly as play states; any other value counts as stopped.
    if (state == CAPTURE_START || state == CAPTURE_PAUSE || state == CAPTURE_STOP)
        SetPlayState(state);
    else
        SetPlayState(stopped);
}

void CPlotDeskViewController::OnDestroy()
{
    if (m_registered) {
        m_services.container.UnregisterView(m_viewId);
        m_registered = false;
    }
    m_exporter.Stop();
}

// ---- the grid ----

void CPlotDeskViewController::EnsureGrid()
{
    // A negative setting is raised to 0 before the cast, which would turn -1 into
    // 18446744073709551615 points.
    if (!m_window.HasGrid())
        m_window.CreateGrid(static_cast<uint64_t>(
            std::max(0, m_services.config.GetInt(kMaxPointKey, kDefaultMaxPoints))));
}

// Leaves a fresh, empty chart at the position: a pane already there is removed with what it shows.
// CreatePanes therefore calls this for missing panes alone. False when the position lies outside
// the grid or the window cannot add the chart.
bool CPlotDeskViewController::EnsurePane(int row, int column)
{
    if (CGraphGridModel::PaneOf(row, column) < 0)
        return false;
    EnsureGrid();
    if (m_window.Model()->HasPane(CGraphGridModel::PaneOf(row, column)))
        m_window.RemovePane(row, column);
    if (!m_window.AddChart(row, column))
        return false;
    m_window.SetLinkKey(row, column);
    return true;
}

void CPlotDeskViewController::CreatePanes(int rows, int columns)
{
    // Existing panes keep their series. The grid is tested first because it may not exist before
    // the first EnsurePane, and the layout is done once, after the last pane.
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j)
            if (!m_window.HasGrid() || !m_window.Model()->HasPane(CGraphGridModel::PaneOf(i, j)))
                EnsurePane(i, j);
    if (m_window.HasGrid())
        m_window.Layout();
}

// Cuts the list at each '&' and keeps empty parts, so that later names keep their place: "A&&B"
// gives "A", "" and "B". An empty list gives no names at all.
std::vector<std::string> CPlotDeskViewController::Split(const std::string& list)
{
    std::vector<std::string> names;
    if (list.empty())
        return names;
    std::size_t start = 0;
    for (;;) {
        const std::size_t amp = list.find('&', start);
        names.push_back(list.substr(start, amp == std::string::npos ? std::string::npos : amp - start));
        if (amp == std::string::npos)
            return names;
        start = amp + 1;
    }
}

void CPlotDeskViewController::AssignSeries(const std::string& list, int rows, int columns)
{
    const std::vector<std::string> names = Split(list);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            // Names fill the grid row by row: with 2 columns, row 1, column 0 takes name 1 * 2 + 0
            // = 2. Names beyond the last pane are ignored, and panes beyond the last name get
            // nothing.
            const std::size_t index = static_cast<std::size_t>(r * columns + c);
            if (index < names.size())
                AddSeriesToPane(names[index], r, c);
        }
    RestartAfterChange();
    SetTabName(list);
}

bool CPlotDeskViewController::SameAxes(const CGraphGridModel::AxisPair& a, const CGraphGridModel::AxisPair& b)
{
    return SameAxis(a.x, b.x) && SameAxis(a.y, b.y);
}

// Adds a series whose definition, pane and axes all check out; each refusal is logged and returns
// false. The first series gives the pane its axes, and later ones must match them under SameAxes
// and not be there already.
bool CPlotDeskViewController::AddSeriesToPane(const std::string& name, int row, int column)
{
    const CPluginManager* plugins = m_services.container.Plugins();
    const SerieConfig* definition = plugins ? plugins->Definition(name) : nullptr;
    if (!definition) {
        ZLOG_WARNING("AddSeriesToPane: no series named %s", name.c_str());
        return false;
    }
    const int pane = CGraphGridModel::PaneOf(row, column);
    if (pane < 0 || !m_window.HasGrid() || !m_window.Model()->HasPane(pane)) {
        ZLOG_WARNING("AddSeriesToPane: no pane (%d, %d) for %s", row, column, name.c_str());
        return false;
    }
    const CGraphGridModel& model = *m_window.Model();
    const CGraphGridModel::AxisPair axes{definition->x, definition->y};
    if (const auto& present = model.PaneAxes(pane)) {
        if (!SameAxes(*present, axes) || model.SerieOfName(row, column, name) >= 0) {
            ZLOG_WARNING("AddSeriesToPane: %s does not fit pane (%d, %d)", name.c_str(), row, column);
            return false;
        }
    } else if (!m_window.CreatePaneAxes(row, column, axes.x, axes.y)) {
        ZLOG_WARNING("AddSeriesToPane: no axes for %s", name.c_str());
        return false;
    }
    // The plug-ins' manager cannot be null here, since a definition was found through it.
    if (m_window.AddSerie(plugins->SerieNumber(name), row, column, *definition) < 0) {
        ZLOG_WARNING("AddSeriesToPane: %s not added", name.c_str());
        return false;
    }
    // Registered after the series is in the pane, so a refused series does not count.
    if (definition->throughput)
        m_services.container.RegisterThroughput();
    return true;
}

// Offline, the data is already in the FIFOs when a series is added. A running view therefore
// clears its charts and reads from position 0 again, which gives the new series the earlier points
// too. A paused view keeps its positions and gets its timer back, and a stopped one is left
// without. Online nothing is touched.
void CPlotDeskViewController::RestartAfterChange()
{
    if (m_services.container.IsOnline())
        return;
    m_window.SetTimer(IPlotDeskViewWindow::Timer::stopped);
    switch (m_playState) {
    case running:
        m_window.SetTimer(IPlotDeskViewWindow::Timer::running);
        if (m_window.HasGrid())
            m_window.ClearAll();
        m_pointPosition = 0;
        m_cellPosition = 0;
        break;
    case paused:
        m_window.SetTimer(IPlotDeskViewWindow::Timer::paused);
        break;
    default:
        break;
    }
}

void CPlotDeskViewController::RefreshList()
{
    // The local pointer keeps the layout alive during both window calls, even if the container
    // replaces its own meanwhile.
    const std::shared_ptr<ListLayout> layout = m_services.container.GetListLayout();
    m_window.SetListLayout(layout.get());
    m_window.Layout();
}

void CPlotDeskViewController::SetTabName(const std::string& name)
{
    // Kept besides the titles because OnSerieMouseEvent looks up a series definition by this name.
    m_tabName = name;
    m_window.SetTitles(name);
}

// ---- the main window's requests ----

long CPlotDeskViewController::OnShowSeries(uint32_t layout, const std::string& list)
{
    // Rows are in the high 16 bits and columns in the low ones: 0x00020001 means 2 rows and 1
    // column. A layout of 0 changes the name and restarts the drawing without touching the panes.
    const int rows = static_cast<int>(layout >> 16);
    const int columns = static_cast<int>(layout & 0xFFFF);
    if (layout == 0) {
        SetTabName(list);
        RestartAfterChange();
        return 0;
    }
    if (rows > 2 || columns > 2) {
        ZLOG_WARNING("OnShowSeries: layout %ux%u of %s lies outside the grid", rows, columns, list.c_str());
        return -1;
    }
    CreatePanes(rows, columns);
    AssignSeries(list, rows, columns);
    // Comes after the requested series, so that those set the axes of their panes and the
    // cell-change series have to fit them.
    if (rows > 1 || columns > 1)
        AssignSeries(kCellChange, rows, columns);
    return 0;
}

// The first name is the tab's; the series start at names[1]. The position counts from 1 in each
// half: 0x00010002 is row 0, column 1. EnsurePane empties the pane first, and the first series
// that does not fit ends the request with -1, leaving those added before it.
long CPlotDeskViewController::OnShowSeriesInPane(uint32_t position, const std::vector<std::string>& names)
{
    if (names.empty())
        return -1;
    SetTabName(names[0]);
    const int row = static_cast<int>(position >> 16) - 1;
    const int column = static_cast<int>(position & 0xFFFF) - 1;
    if (CGraphGridModel::PaneOf(row, column) < 0) {
        ZLOG_WARNING("OnShowSeriesInPane: pane (%d, %d) of %s lies outside the grid", row, column, names[0].c_str());
        return -1;
    }
    EnsurePane(row, column);
    m_window.Layout();
    for (std::size_t i = 1; i < names.size(); ++i)
        if (!AddSeriesToPane(names[i], row, column))
            return -1;
    RestartAfterChange();
    return 0;
}

long CPlotDeskViewController::OnShowList(const std::string& name)
{
    EnsureGrid();
    // Takes away the chart that OnInitialUpdate put at (0, 0), so the list does not share the view
    // with it.
    m_window.RemovePane(0, 0);
    SetTabName(name);
    RefreshList();
    return 0;
}

void CPlotDeskViewController::OnSerieMouseEvent(const CSerieMouseEventMessage& message)
{
    const CPluginManager* plugins = m_services.container.Plugins();
    const SerieConfig* definition = plugins ? plugins->Definition(m_tabName) : nullptr;
    if (definition && definition->throughput)
        return;
    if (message.event != kDoubleClick)
        return;
    // Online, a double click synchronises only while the view is paused; offline it does so in
    // every play state.
    if (m_services.container.IsOnline() && m_playState != paused)
        return;
    m_services.requests.SyncMessage(message.number, kName, m_viewId);
}

// ---- the tick ----

CPlotDeskViewController::Batch CPlotDeskViewController::TakeBatch()
{
    // Stays empty unless the view is running. Points and cells are each limited to kPerTick, and a
    // position moves on only for an item taken, so what is left over comes with the next tick: 2.5
    // times kPerTick waiting points take three ticks.
    Batch batch;
    if (m_playState != running)
        return batch;
    CGraphFIFO::Message point;
    while (batch.points.size() < static_cast<std::size_t>(kPerTick) && m_services.points.Get(m_pointPosition, point)) {
        batch.points.push_back(std::move(point));
        ++m_pointPosition;
    }
    while (batch.cells.size() < static_cast<std::size_t>(kPerTick)) {
        CCellFIFO::Message cell = m_services.cells.GetAt(m_cellPosition);
        if (!cell)
            break;
        batch.cells.push_back(std::move(cell));
        ++m_cellPosition;
    }
    return batch;
}

// ---- commands ----

bool CPlotDeskViewController::IsCommandEnabled(unsigned command) const
{
    switch (command) {
    case Play:
        return m_playState != running;
    case Pause:
        return m_playState == running;
    case Stop:
        return m_playState != stopped;
    case Clear:
    case SaveCsv:
        return true;
    default:
        return false;
    }
}

void CPlotDeskViewController::OnCommand(unsigned command)
{
    // Checked again here, so a command that arrives while disabled, such as Pause in a stopped
    // view, has no effect. The requests below leave m_playState alone; it follows when the
    // container reports the new state. SaveCsv has no case here, as exporting goes through
    // StartExport.
    if (!IsCommandEnabled(command))
        return;
    switch (command) {
    case Play:
        m_services.requests.Start(kName, false);
        break;
    case Pause:
        m_services.requests.Pause(kName, false);
        break;
    case Stop:
        m_services.requests.Stop(kName, false);
        break;
    case Clear:
        m_services.requests.Clear(kName, false);
        break;
    default:
        break;
    }
}

// ---- export ----

std::vector<std::string> CPlotDeskViewController::ExportNames() const
{
    std::vector<std::string> names;
    if (IsApm()) {
        if (const std::shared_ptr<ListLayout> layout = m_services.container.GetListLayout())
            for (const auto& [name, id] : layout->rows)
                names.push_back(name);
        return names;
    }
    // A series in two panes (the cell-change markers) is offered once: its points go to one file.
    if (const CGraphGridModel* model = m_window.Model())
        for (const std::string& name : model->SeriesNames())
            if (std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(name);
    return names;
}

void CPlotDeskViewController::StartExport(const std::vector<std::string>& names, const std::string& folder)
{
    std::vector<CSeriesCsvExporter::Entry> entries;
    if (IsApm()) {
        const std::shared_ptr<ListLayout> layout = m_services.container.GetListLayout();
        for (const std::string& name : names) {
            // A name the layout does not have, or any name without a layout, keeps the key -1 and
            // is still passed to the exporter.
            int key = -1;
            if (layout) {
                const auto row = layout->rows.find(name);
                key = row == layout->rows.end() ? -1 : row->second;
            }
            entries.push_back({key, CSeriesCsvExporter::RowFileName(name)});
        }
        // The conditional yields a copy of the layout, so the exporter is not given the
        // container's shared object.
        m_exporter.Start(CSeriesCsvExporter::Source::rows, entries, folder, layout ? *layout : ListLayout{});
        return;
    }
    const CPluginManager* plugins = m_services.container.Plugins();
    for (const std::string& name : names)
        entries.push_back({plugins ? plugins->SerieNumber(name) : -1, name});
    m_exporter.Start(CSeriesCsvExporter::Source::points, entries, folder);
}

// ---- the container's events ----

int CPlotDeskViewController::SetPlayState(int state)
{
    // The previous state is returned so that a caller can put it back, as OnClearGraphs does.
    const int previous = m_playState;
    m_playState = state;
    switch (state) {
    case running:
        m_window.SetTimer(IPlotDeskViewWindow::Timer::running);
        break;
    case paused:
        m_window.SetTimer(IPlotDeskViewWindow::Timer::paused);
        break;
    default:
        m_window.SetTimer(IPlotDeskViewWindow::Timer::stopped);
        break;
    }
    return previous;
}

void CPlotDeskViewController::OnClearGraphs()
{
    // While stopped, TakeBatch hands out nothing; the state from before, with its timer, returns
    // once the charts are cleared.
    const int previous = SetPlayState(stopped);
    if (m_window.HasGrid())
        m_window.ClearAll();
    m_cellPosition = 0;
    SetPlayState(previous);
}

void CPlotDeskViewController::OnStartDrawing(int previousState)
{
    SetPlayState(running);
    // Starting from stopped draws everything again from position 0; resuming from paused goes on
    // where TakeBatch left off.
    if (previousState == stopped) {
        if (m_window.HasGrid())
            m_window.ClearAll();
        m_pointPosition = 0;
        m_cellPosition = 0;
    }
}

void CPlotDeskViewController::OnPauseDrawing(int)
{
    SetPlayState(paused);
}

void CPlotDeskViewController::OnStopDrawing(int)
{
    SetPlayState(stopped);
}

void CPlotDeskViewController::OnShowMessage(uint64_t messageNumber)
{
    if (m_window.HasGrid())
        m_window.CenterPoint(messageNumber);
}

void CPlotDeskViewController::OnPluginsReset()
{
    // The list shows rows from the container's layout, so it is fetched again after a reset; a
    // chart view has nothing to refresh here.
    if (IsApm())
        RefreshList();
}
