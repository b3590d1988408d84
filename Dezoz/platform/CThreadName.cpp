/*
 * Labels and identifies the calling thread.
 */
#include "CThreadName.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

void CThreadName::SetCurrent(const std::string& name)
{
    // pthread_setname_np refuses a longer name outright, so the cut comes first.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

unsigned CThreadName::CurrentId()
{
    thread_local const unsigned id = static_cast<unsigned>(syscall(SYS_gettid));
    return id;
}
