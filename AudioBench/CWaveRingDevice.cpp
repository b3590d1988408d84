/*
 * Presents the ring as a read-only QIODevice: reads and the queued count come from CWaveRing, and
 * writes fail.
 */
#include "CWaveRingDevice.h"

#include "core/CWaveRing.h"

CWaveRingDevice::CWaveRingDevice(CWaveRing& ring, QObject* parent) : QIODevice(parent), m_ring(ring) {}

qint64 CWaveRingDevice::bytesAvailable() const
{
    // The base class adds what QIODevice has buffered itself.
    return static_cast<qint64>(m_ring.QueuedBytes()) + QIODevice::bytesAvailable();
}

qint64 CWaveRingDevice::readData(char* data, qint64 maxSize)
{
    if (maxSize <= 0)
        return 0;
    return static_cast<qint64>(m_ring.Read(reinterpret_cast<uint8_t*>(data), static_cast<size_t>(maxSize)));
}

qint64 CWaveRingDevice::writeData(const char*, qint64)
{
    return -1;
}
