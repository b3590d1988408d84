#pragma once
#include <string>

// The recipe probe's Qt-free core: a per-module singleton that counts calls. Instance() is
// exported from the module file as a C++ function. Not thread-safe: tests call it from one thread.
class __attribute__((visibility("default"))) CRecipeProbe {
public:
    static CRecipeProbe& Instance();

    int Count() { return ++m_count; }
    static std::string Name() { return "RecipeProbe"; }

private:
    int m_count = 0;
};

extern "C" __attribute__((visibility("default"))) int RecipeProbeCount();
