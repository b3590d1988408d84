/*
 * Builds both titles from the core's name.
 */
#include "CRecipeProbeWidget.h"

#include "CRecipeProbe.h"

CRecipeProbeWidget::CRecipeProbeWidget(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QString::fromStdString(CRecipeProbe::Name()));
}

const char* RecipeProbeWidgetTitle()
{
    // Static, so the returned pointer stays valid after the call, while the module is loaded.
    static const std::string title = CRecipeProbe::Name() + " window";
    return title.c_str();
}
