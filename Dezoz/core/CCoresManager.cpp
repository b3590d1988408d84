/*
 * Creates the single manager on first use and lets it open the core trace log; both Init functions
 * just return 1, and neither Term releases anything.
 */
#include "CCoresManager.h"

#include "CLog.h"

#include <mutex>

CCoresManager* CCoresManager::m_pInstance = nullptr;

CCoresManager* CCoresManager::Instance()
{
    static std::once_flag once;
    std::call_once(once, [] { m_pInstance = new CCoresManager; });
    return m_pInstance;
}

int CCoresManager::Init(uint16_t)
{
    return 1;
}

void CCoresManager::Term(uint16_t) {}

void CCoresManager::InitLogFmt(const std::string& path)
{
    CLog::GetInstance().Init(path);
}

extern "C" int Init()
{
    CCoresManager::Instance();
    return 1;
}

extern "C" void Term()
{
    CCoresManager::Instance();
}
