/*
 * Formats a PC time as zero-padded text of fixed width, so that texts with four-digit years sort
 * in time order.
 */
#include "CMediaPacket.h"

#include <cstdio>

std::string CMediaPacket::PcTimeText(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                                     unsigned second, unsigned millisecond)
{
    char text[64];
    std::snprintf(text, sizeof text, "%4.4u-%2.2u-%2.2u %2.2u:%2.2u:%2.2u.%3.3u", year, month, day, hour, minute,
                  second, millisecond);
    return text;
}
