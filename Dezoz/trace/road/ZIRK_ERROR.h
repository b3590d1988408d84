#pragma once

// Result of every command sender. Any value not named here is the device-link library's own
// send result, passed on unchanged.
enum ZIRK_ERROR : int {
    ZIRK_OK = 0,               // sent, or the awaited reply or confirmation arrived
    ZIRK_TIMEOUT = 1,          // nothing conclusive arrived in time
    ZIRK_BAD_ARGUMENT = 2,     // bad text, length, protocol or command; or the echo failed
    ZIRK_NO_LINK_FUNCTION = 5, // the link library's send function is missing
    ZIRK_NO_CHANNEL = 8,       // no channel for that device number
    ZIRK_NOT_CONNECTED = 9,    // the device is not connected
};
