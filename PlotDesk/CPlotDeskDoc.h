#pragma once
#include "common/CDocument.h"

// The graph viewer's document: it holds no data; its title is the tab's name.
class CPlotDeskDoc : public CDocument {
};
