/*
 * Creates the mutex with glibc's adaptive type; the attributes are needed only while it is
 * initialised.
 */
#include "CAdaptiveMutex.h"

CAdaptiveMutex::CAdaptiveMutex()
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ADAPTIVE_NP);
    pthread_mutex_init(&m_mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

CAdaptiveMutex::~CAdaptiveMutex()
{
    pthread_mutex_destroy(&m_mutex);
}
