/*
 * Keeps a process-wide table of three device slots in atomics, so the methods take no lock. Adding
 * or deleting a device writes its three values, and the queries read them one at a time.
 */
#include "CDeviceIDFilter.h"

CDeviceIDFilter& CDeviceIDFilter::Instance()
{
    static CDeviceIDFilter table;
    return table;
}

CDeviceIDFilter::CDeviceIDFilter()
{
    // Sets the protocols to -1, which a plain zero start would not.
    RemoveAllDeviceID();
}

void CDeviceIDFilter::AddDeviceID(int device, int protocol)
{
    if (!Valid(device))
        return;
    m_present[device] = 1;
    m_enabled[device] = 1;
    m_protocol[device] = protocol;
}

void CDeviceIDFilter::DeleteDeviceID(int device)
{
    if (!Valid(device))
        return;
    m_present[device] = 0;
    m_enabled[device] = 0;
    m_protocol[device] = -1;
}

void CDeviceIDFilter::SetDeviceState(int device, int enabled)
{
    if (Valid(device))
        m_enabled[device] = enabled;
}

void CDeviceIDFilter::RemoveAllDeviceID()
{
    for (int device = 0; device < kDevices; ++device)
        DeleteDeviceID(device);
}

int CDeviceIDFilter::IsDeviceIDExist(int device) const
{
    return Valid(device) ? m_present[device].load() : 0;
}

int CDeviceIDFilter::IsProtocolDevice(int device) const
{
    return Valid(device) && m_protocol[device] == 1 ? 1 : 0;
}

int CDeviceIDFilter::IsDeviceEnabled(int device) const
{
    if (!Valid(device))
        return 0;
    // After DeleteDeviceID(1) this answers 1 for device 1, though its flag is 0 and
    // GetEnabledDevices leaves it out.
    return m_present[device] ? m_enabled[device].load() : 1;
}

int CDeviceIDFilter::GetEnabledDevices(std::vector<int>& devices) const
{
    for (int device = 0; device < kDevices; ++device)
        if (m_enabled[device])
            devices.push_back(device);
    return static_cast<int>(devices.size());
}
