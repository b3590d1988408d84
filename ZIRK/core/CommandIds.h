#pragma once
#include "core/CModuleTable.h"

// Command identifiers of the main window: its menus, toolbars and status-bar panes. The View
// menu's module commands are the module table's; these names are for the code that means one.
enum CommandId : int {
    ID_FILE_OPENLOGFILE = 33010,
    ID_FILE_SAVELOGFILE = 33011,
    ID_STATE_DEVICE1 = 33019,
    ID_DATABASE_STATE = 33020,
    ID_TOOLS_RAMDUMP = 33021,
    ID_DEVICE_CONNECTION = 33022,
    ID_OPTIONS = 33023,
    ID_GRAPH_RSRP_SNR = 33024,
    ID_GRAPH_PHY_PSM_STATE = 33026,
    ID_GRAPH_HW_TASK = 33028,
    ID_VIEW_OMNITRACE = CModuleTable::ViewCommandOf("TraceDeck"),
    ID_VIEW_CALLFLOW = CModuleTable::ViewCommandOf("CallflowDesk"),
    ID_GRAPH_TXPOWER = 33032,
    ID_FILTER_SHOWFILTERWINDOW = 33033,
    ID_TOOLS_LOGCONTROL = 33042,
    ID_GRAPH_PREDEFINED = 33044,
    ID_INDICATOR_THROUGHPUT = 33046,
    ID_GRAPH_DATA_THROUGHPUT = 33047,
    ID_TOOLS_EXCEPTIONINFO = 33048,
    ID_FILE_OPENMULTILOG = 33049,
    ID_VIEW_AUDIO = CModuleTable::ViewCommandOf("Audio"),
    ID_VIEW_COMMAND = CModuleTable::ViewCommandOf("Command"),
    ID_GRAPH_CACHE_HIT = 33054,
    ID_GRAPH_APM = 33055,
    ID_GRAPH_FREE_MEM = 33056,
    ID_GRAPH_IDLETASK_PERCENT = 33057,
    ID_TOOLS_FILTERBYAT = 33058,
    ID_TOOLS_SDLOG = 33059,
    ID_TOOLS_DUMPMEMORY = 33068,
    ID_HELP_ADDALIAS = 33069,
    ID_HELP_WORKINGDIRECTORY = 33070,
    ID_GRAPH_PHY_UL_FIRST = 33077, // nine PHY uplink series, 33077-33085
    ID_GRAPH_PHY_DL_FIRST = 33086, // eighteen PHY downlink series, 33086-33103
    ID_GRAPH_PS_UL = 33105,
    ID_GRAPH_PS_DL = 33106,
    ID_VIEW_CUSTOMIZE = 126,
    ID_WINDOW_MANAGER = 131,
    ID_INDICATOR_AUTOSAVE = 438,
    ID_INDICATOR_DEVICE0 = 401,
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
};
