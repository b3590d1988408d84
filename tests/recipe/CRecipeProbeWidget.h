#pragma once
#include <QWidget>

// The recipe probe's Qt part: a widget with a meta-object, so the module needs moc.
// User-interface thread only.
class CRecipeProbeWidget : public QWidget {
    Q_OBJECT
public:
    explicit CRecipeProbeWidget(QWidget* parent = nullptr);
};

// The widget's title, made from the core's name; static text the caller does not free.
extern "C" __attribute__((visibility("default"))) const char* RecipeProbeWidgetTitle();
