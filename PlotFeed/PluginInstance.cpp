/*
 * Constructor and destructor sit where IAnalizer is complete, as unique_ptr's deletion requires.
 */
#include "PluginInstance.h"

#include "CColorSchema.h"
#include "IAnalizer.h"

PluginInstance::PluginInstance() = default;
PluginInstance::~PluginInstance() = default;
