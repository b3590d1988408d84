/*
 * Holds the module's single call counter, created on first use, and lets C callers advance it.
 */
#include "CRecipeProbe.h"

CRecipeProbe& CRecipeProbe::Instance()
{
    static CRecipeProbe probe;
    return probe;
}

int RecipeProbeCount()
{
    return CRecipeProbe::Instance().Count();
}
