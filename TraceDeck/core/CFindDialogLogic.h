#pragma once
#include "CFindKeywordHistory.h"
#include "CFoundResults.h"
#include "IFindDialogLogicMessages.h"
#include "IFindProcObject.h"
#include "core/IWorkerEventSink.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CFindWorkflow;
class CSearchJob;
class CXMLAdapter;
class IFindDialogView;
class IFindFrame;
struct TraceDeckServices;

// What the search dialog's controls hold when a command runs.
struct FindControls {
    std::string keyword;    // the keyword box's text
    std::string column;     // the "Look in" box's text
    int columnPosition = 0; // its selected entry, -1 for none
    bool matchCase = false;
    bool wholeWord = false;
    bool listAll = false;
    bool useRegex = false;
};

// The search dialog's logic: prepares a search (checks, keyword history, the options' keys,
// whether it is a new search), searches the page on screen first and then the saved log
// through the search worker, collects the hits of "List All Found Items" into the results,
// follows the worker's reports (progress, the end's message boxes) and keeps the dialog locked
// while a worker search runs. Every end of a worker scan, also one that failed to open its
// files, unlocks it. Message boxes go to the services' notifier.
//
// Keys: "TraceDeck\SearchKeywords\MatchCase", "MatchWholeWord", "ShowList", "UseRegex",
// "searchColumn" and the keyword history's; each change is flushed at once.
//
// Threading: the user-interface thread; its own events go through its sink
// (IFindDialogLogicMessages).
class CFindDialogLogic final : public IFindProcObject, public IFindDialogLogicMessages {
public:
    enum Option { kMatchCase, kWholeWord, kShowList, kUseRegex };
    static constexpr const char* kColumnKey = "TraceDeck\\SearchKeywords\\searchColumn";
    static constexpr uint64_t kNone = UINT64_MAX;

    CFindDialogLogic(const TraceDeckServices& services, CXMLAdapter& config, CSearchJob& job, CFindWorkflow& worker,
                     IFindFrame& frame, IFindDialogView& view);
    ~CFindDialogLogic();

    // The stored options, for the controls.
    FindControls StoredControls();
    // Loads the keyword history into the view.
    void Init();
    // The view pulls its controls into the logic before every command.
    void SetControls(const FindControls& controls) { m_controls = controls; }
    const FindControls& Controls() const { return m_controls; }
    void SetCurrentColumn(const std::string& name) { m_currentColumn = name; }
    const std::string& CurrentColumn() const { return m_currentColumn; }
    // "CurrentColumn" in any case: a click in the list names the column it stands for.
    static bool IsCurrentColumnChoice(const std::string& choice);
    // Where the window's Find command puts the dialog, in its client area: right of the
    // middle, a quarter above the bottom; a negative coordinate becomes 200.
    static std::pair<int, int> Placement(int clientWidth, int clientHeight, int width, int height);
    // The stored "Look in" position.
    int StoredColumn();
    void StoreOption(Option option, bool value);

    // The buttons and Enter (nothing while locked; the results take the list's columns first),
    // and F4 / F3 (one hit, only while not locked).
    void FindButton(int direction, std::vector<std::string> columns);
    void QuickFind(int direction);
    bool PrepareFind(bool& restart, bool quick);
    void OnFindNext(bool quick);
    void OnFindPrev(bool quick);
    void Stop();
    void Close();
    // The loaded log's first and last numbers, posted (OnLogRange takes them).
    void PostLogRange(uint64_t first, uint64_t last);

    bool IsLocked() const { return m_locked; }
    uint64_t HitCount() const { return m_hitCount; }
    CFoundResults& Results() { return m_results; }
    const CFindKeywordHistory& History() const { return m_history; }
    const std::string& ProgressText() const { return m_progressText; }

    // IFindProcObject
    void OnWorkFindProcProgress(uint64_t number) override;
    void OnWorkFindProcBegin(uint64_t first, uint64_t last) override;
    void OnWorkFindProcEnd(uint64_t last, int flag) override;
    void OnWorkFindReset() override;
    void OnWorkFindReachEnd(uint64_t last, int flag) override;
    void OnWorkFindMsgFound(uint64_t number) override;
    void OnWorkFindReachBegin(uint64_t last, int flag) override;
    void OnWorkFindResultItem(const FoundRecord& record) override;

    // IFindDialogLogicMessages
    void OnListReachedEnd() override;
    void OnListStopped() override;
    void OnLogRange(uint64_t first, uint64_t last) override;
    void OnListReadError(uint64_t last) override;

private:
    void Find(int direction, bool quick);
    void EnableFindControls(bool enable);
    void SetFindProgress(uint64_t position);
    void ShowPageProgress(bool forward, bool hit);
    void Box(const std::string& text);
    std::string ColumnChoice() const;

    const TraceDeckServices& m_services;
    CXMLAdapter& m_config;
    CSearchJob& m_job;
    CFindWorkflow& m_worker;
    IFindFrame& m_frame;
    IFindDialogView& m_view;
    CFindKeywordHistory m_history;
    CFoundResults m_results;
    std::unique_ptr<IWorkerEventSink> m_sink;

    FindControls m_controls;
    std::string m_currentColumn;
    std::string m_progressText = "0.0%";
    uint64_t m_rangeFirst = 0;
    uint64_t m_rangeLast = 0;
    uint64_t m_rangeSize = 0;
    std::string m_lastKeyword;
    std::string m_lastColumn;
    uint64_t m_hitCount = 0;
    uint64_t m_found = kNone;
    uint64_t m_pageFirst = kNone;
    uint64_t m_pageLast = kNone;
    uint64_t m_start = kNone;
    bool m_shownBySearch = false;
    bool m_locked = false;
    int m_direction = 0;
    std::string m_logFirst;
    std::string m_logLast;
};
