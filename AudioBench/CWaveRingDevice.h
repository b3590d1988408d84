#pragma once
#include <QIODevice>

class CWaveRing;

// The wave ring's reader side as the sequential device a pulling sound sink reads. Reads
// take the ring's queued bytes (0 while it is empty: the sink waits for readyRead); nothing
// can be written. Lives and is read on the user-interface thread.
class CWaveRingDevice : public QIODevice {
    Q_OBJECT
public:
    CWaveRingDevice(CWaveRing& ring, QObject* parent = nullptr);

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    CWaveRing& m_ring;
};
