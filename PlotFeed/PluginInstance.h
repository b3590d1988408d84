#pragma once
#include "PlotFeedExchange.h"

#include <map>
#include <memory>
#include <string>

class CColorSchema;
class IAnalizer;

// Series by name. Every name is ASCII, so byte order is also the order of UTF-16 code
// units that the viewer sees the names in.
using SeriesMap = std::map<std::string, SerieConfig, std::less<>>;

// What a plug-in handle stands for.
struct PluginInstance {
    PluginInstance();
    ~PluginInstance();
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    SeriesMap series;                      // filled by Init, never shrunk
    std::shared_ptr<CColorSchema> colors;  // a fresh one on every Init
    std::unique_ptr<IAnalizer> analyser;   // reaches the two above through its back pointer
};
