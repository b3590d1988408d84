#pragma once
#include <cstdint>
#include <string>

// The core library's handle for the main program: opens the core trace log.
class CCoresManager {
public:
    static CCoresManager* Instance();
    int Init(uint16_t value);
    void Term(uint16_t value);
    // Opens the core library's trace log (ZIRK.log of the run) at the given path.
    void InitLogFmt(const std::string& path);

private:
    CCoresManager() = default;
    static CCoresManager* m_pInstance;
};

extern "C" int Init();
extern "C" void Term();
