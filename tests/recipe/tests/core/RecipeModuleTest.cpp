// The module file zirk_add_module makes, loaded the way the main program loads modules.
#include "CRecipeProbe.h"

#include "platform/CModuleLibrary.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <memory>
#include <string>

namespace {

bool StillLoaded(const char* path)
{
    // RTLD_NOLOAD never loads the file: it gives a handle only if the module is still resident.
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    // A successful look adds a reference, which would itself keep the module loaded if not given
    // back.
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

} // namespace

TEST(RecipeModuleTest, CAndCxxExportsReachTheModulesOwnCoreAndNothingElseIsVisible)
{
    auto module = std::make_unique<CModuleLibrary>(ZIRK_RECIPE_MODULE);
    ASSERT_TRUE(module->IsLoaded()) << module->ErrorText();
    auto count = reinterpret_cast<int (*)()>(module->Export("RecipeProbeCount"));
    // The Itanium C++ ABI's mangled name of CRecipeProbe::Instance().
    auto instance = reinterpret_cast<CRecipeProbe& (*)()>(module->Export("_ZN12CRecipeProbe8InstanceEv"));
    auto title = reinterpret_cast<const char* (*)()>(module->Export("RecipeProbeWidgetTitle"));
    ASSERT_NE(count, nullptr);
    ASSERT_NE(instance, nullptr);
    ASSERT_NE(title, nullptr);

    // The order matters, as each Count() adds one: the module's counter goes to 1 here and 2
    // through the C++ export, while the test's own starts from 0.
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(instance().Count(), 2) << "the C and the C++ export share the module's singleton";
    EXPECT_EQ(CRecipeProbe::Instance().Count(), 1) << "the test's own core is another instance";
    EXPECT_EQ(std::string(title()), "RecipeProbe window");

    // Hidden: the Qt part's class and the module's private runtime.
    for (const char* hidden : {"_ZN18CRecipeProbeWidgetC1EP7QWidget",
                               "_ZN18CRecipeProbeWidget16staticMetaObjectE", "_ZN4CLog11GetInstanceEv"})
        EXPECT_EQ(module->Export(hidden), nullptr) << hidden;

    // The exported function pointers must not be called after this, since their code goes with the
    // module.
    module.reset();
    EXPECT_FALSE(StillLoaded(ZIRK_RECIPE_MODULE)) << "dlclose unloads the module";
}
