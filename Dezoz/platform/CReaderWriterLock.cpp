/*
 * Builds and tears down the pthread lock the header wraps, turning the chosen preference into an
 * attribute.
 */
#include "CReaderWriterLock.h"

#include <system_error>

CReaderWriterLock::CReaderWriterLock(Prefer prefer)
{
    pthread_rwlockattr_t attr;
    pthread_rwlockattr_init(&attr);
    pthread_rwlockattr_setkind_np(&attr, prefer == Prefer::Writers ? PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP
                                                                   : PTHREAD_RWLOCK_PREFER_READER_NP);
    const int rc = pthread_rwlock_init(&m_lock, &attr);
    // The attribute only matters during init, so it is destroyed before the throw and cannot leak.
    pthread_rwlockattr_destroy(&attr);
    if (rc != 0)
        throw std::system_error(rc, std::generic_category(), "pthread_rwlock_init");
}

CReaderWriterLock::~CReaderWriterLock()
{
    pthread_rwlock_destroy(&m_lock);
}
