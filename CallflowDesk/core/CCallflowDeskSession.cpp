#include "CCallflowDeskSession.h"

#include "CCallflowDecoder.h"
#include "CCallflowDeskWorker.h"
#include "CDeferredRelease.h"
#include "CFavoriteReader.h"
#include "CallflowDeskServices.h"
#include "core/CLog.h"
#include "core/ImcMessages.h"

#include <utility>

CCallflowDeskSession::CCallflowDeskSession(const CallflowDeskServices& services, IWorkerEventSink& events,
                                           CDeferredRelease& release)
    : m_services(services),
      m_release(release),
      m_worker(std::make_unique<CCallflowDeskWorker>(services, m_cache)),
      m_controller(std::make_unique<CCallflowDeskController>(services, *m_worker, events)),
      m_decoder(std::make_unique<CCallflowDecoder>(services.database, events)),
      m_exporter(std::make_unique<CCallflowExporter>(services, *m_worker, events))
{
    m_controller->SetExporter(m_exporter.get());
    m_worker->SetNasAsSink(&m_nasAsRows);
}

CCallflowDeskSession::~CCallflowDeskSession()
{
    Stop();
}

bool CCallflowDeskSession::CommandEnabled(unsigned command, const CommandState& state)
{
    // Offline there is no capture to record: the record commands would only clear the
    // saved log's rows and wait for live ones.
    const bool online = !state.offline;
    switch (command) {
    case StartRecord:
        return online && state.record.start;
    case PauseRecord:
        return online && state.record.pause;
    case StopRecord:
        return online && state.record.stop;
    case Find:
        return state.offline;
    case ExportPcap:
        // Online only while the live display is paused or stopped.
        return state.offline || state.record.start;
    case SaveAsText:
    case ShowNasAs:
    case ShowFavorite:
    case ClearViewer:
    case ShowAsn1Pane:
    case CopyRows:
    case AddToFavorite:
        return true;
    default:
        return false;
    }
}

CCallflowDeskSession::TypeColumn CCallflowDeskSession::TypeColumnChange(bool wanted, int columns)
{
    if (wanted && columns < CCallflowCache::kFiveColumns)
        return TypeColumn::insert;
    if (!wanted && columns > CCallflowCache::kFourColumns)
        return TypeColumn::remove;
    return TypeColumn::keep;
}

bool CCallflowDeskSession::IsOffline() const
{
    return m_worker->IsOffline();
}

CCallflowDeskSession::CommandState CCallflowDeskSession::State() const
{
    return {m_worker->IsOffline(), m_controller->GetCommands()};
}

void CCallflowDeskSession::Start()
{
    m_controller->Start();
    if (!m_worker->IsOffline())
        m_worker->RestartWorker();
    m_controller->SyncInitialState();
}

void CCallflowDeskSession::Stop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    try {
        // Nothing may post to the window once it is gone: the IMC endpoint and the threads stop first.
        m_controller->Stop();
        CloseFavorites();
        m_exporter.reset();
        m_decoder.reset();
        m_worker->StopWorker();
        // The NAS/AS rows of a long capture, millions of them, are freed on the module's thread:
        // here they would hold the window's close for half a second. No row comes any more.
        uint64_t generation = 0;
        m_release.Release(m_nasAsRows.Take(generation));
    } catch (const std::exception& e) {
        ZLOG_WARNING("error at on destroy, reason : %s", e.what());
    }
}

void CCallflowDeskSession::Decode(uint64_t number)
{
    if (m_decoder)
        m_decoder->Request(number);
}

bool CCallflowDeskSession::TakeDecodedText(uint64_t request, std::string& text)
{
    return m_decoder && m_decoder->TakeResult(request, text);
}

void CCallflowDeskSession::RestartWorker()
{
    m_worker->RestartWorker();
    // A newly loaded log: the favourites dialog reads it from its start.
    if (m_favorites && m_worker->IsOffline())
        m_favorites->SetLogFile(m_worker->GetLogFileName());
}

std::shared_ptr<CFavoriteReader> CCallflowDeskSession::OpenFavorites()
{
    CloseFavorites();
    m_favorites = std::make_shared<CFavoriteReader>(m_services.favorites, m_services.database);
    if (m_worker->IsOffline()) {
        m_favorites->SetLogFile(m_worker->GetLogFileName());
    } else {
        m_favorites->SetLive(true);
        m_worker->SetFavoriteSink(m_favorites);
    }
    return m_favorites;
}

void CCallflowDeskSession::CloseFavorites()
{
    m_worker->SetFavoriteSink(nullptr);
    if (m_favorites)
        m_favorites->Stop();
    m_favorites.reset();
}

int CCallflowDeskSession::BeginChoosing()
{
    // The live display holds still while the user chooses; it runs again afterwards if it ran.
    m_choosingHeld = !m_worker->IsOffline() && m_controller->GetCommands().pause;
    return m_choosingHeld ? CAPTURE_PAUSE : -1;
}

int CCallflowDeskSession::ChoiceCancelled()
{
    return std::exchange(m_choosingHeld, false) ? CAPTURE_START : -1;
}

CCallflowDeskSession::Started CCallflowDeskSession::SaveChosenText(const std::string& path, int columns)
{
    const bool held = std::exchange(m_choosingHeld, false);
    Started started;
    started.request = m_exporter->SaveListText(path, columns);
    if (started.request == 0) {
        started.playState = held ? CAPTURE_START : -1;
        return started;
    }
    started.firstWait = BeginWait(started.request);
    m_waiting[started.request] = held;
    return started;
}

bool CCallflowDeskSession::BeginWait(uint64_t request)
{
    if (request == 0)
        return false;
    const bool first = m_waiting.empty();
    m_waiting.emplace(request, false);
    return first;
}

CCallflowDeskSession::Finished CCallflowDeskSession::TakeExport(uint64_t request)
{
    Finished finished;
    if (!m_exporter || !m_exporter->TakeResult(request, finished.result))
        return finished;
    finished.taken = true;
    if (auto it = m_waiting.find(request); it != m_waiting.end()) {
        const bool resume = it->second;
        m_waiting.erase(it);
        finished.waitsEnded = m_waiting.empty();
        if (resume)
            finished.playState = CAPTURE_START;
    }
    return finished;
}
