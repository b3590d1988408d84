/*
 * Plays samples by letting a QAudioSink pull from a ring that another thread fills. Open checks
 * the format, opens the ring and starts the sink; Write and EndOfRun touch only the ring, and
 * Close shuts the ring before the sink. The wake callback set in the constructor links the two
 * threads.
 */
#include "CWaveOut.h"

#include "CWaveRingDevice.h"
#include "core/CLog.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>
#include <QMetaObject>

namespace {
QAudioFormat::SampleFormat SampleFormat(uint16_t bits)
{
    switch (bits) {
    case 8:
        return QAudioFormat::UInt8;
    case 16:
        return QAudioFormat::Int16;
    case 32:
        return QAudioFormat::Int32;
    default:
        return QAudioFormat::Unknown;
    }
}
} // namespace

CWaveOut::CWaveOut() : m_device(std::make_unique<CWaveRingDevice>(m_ring))
{
    m_device->open(QIODevice::ReadOnly);
    // A sink that found the ring empty waits for readyRead; the player thread's queueing
    // wakes it on the device's (the user-interface) thread.
    CWaveRingDevice* device = m_device.get();
    m_ring.SetWake([device] { QMetaObject::invokeMethod(device, [device] { emit device->readyRead(); }); });
}

CWaveOut::~CWaveOut()
{
    Close();
}

void CWaveOut::Drop()
{
    m_sink.reset();
    m_ring.Close();
}

int CWaveOut::Open(uint32_t sampleRate, uint16_t bits, uint16_t channels)
{
    Close();
    QAudioFormat format;
    format.setSampleRate(static_cast<int>(sampleRate));
    format.setChannelCount(channels);
    format.setSampleFormat(SampleFormat(bits));
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    // A sample size such as 24 bits maps to Unknown, which makes the format invalid and ends here.
    if (device.isNull() || !format.isValid()) {
        ZLOG_ERROR("unable to open wave mapper device, error code:%d", static_cast<int>(QAudio::OpenError));
        return -1;
    }
    // The ring opens before the sink starts, because a pulling sink may read as soon as start is
    // called.
    m_ring.Open();
    m_rate = sampleRate;
    m_sink = std::make_unique<QAudioSink>(device, format);
    m_sink->start(m_device.get());
    if (m_sink->error() != QAudio::NoError || m_sink->state() == QAudio::StoppedState) {
        const QAudio::Error error = m_sink->error() != QAudio::NoError ? m_sink->error() : QAudio::OpenError;
        ZLOG_ERROR("unable to open wave mapper device, error code:%d", static_cast<int>(error));
        Drop();
        return -1;
    }
    return 0;
}

int CWaveOut::Write(const uint8_t* data, int length)
{
    // The check also keeps a negative length from turning into a huge size_t.
    if (length > 0)
        m_ring.Write(data, static_cast<size_t>(length));
    return 0;
}

void CWaveOut::EndOfRun()
{
    m_ring.EndRun();
}

void CWaveOut::Close()
{
    m_ring.Close();
    if (m_sink) {
        m_sink->stop();
        m_sink.reset();
    }
}

uint32_t CWaveOut::PlayedSamples()
{
    if (!m_sink || m_rate == 0)
        return kNoPosition;
    // Microseconds times rate over a million: 500000 at 8000 Hz gives 4000, whatever the channel
    // count.
    const qint64 samples = m_sink->processedUSecs() * m_rate / 1000000;
    return samples < 0 || samples >= kNoPosition ? kNoPosition : static_cast<uint32_t>(samples);
}
