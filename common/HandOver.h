// Hand-overs between threads that ThreadSanitizer cannot see by itself: Qt 5 guards its event
// queue and QThread::wait with futexes inside QtCore, which is not built with the sanitizer.
// The thread that hands an object over calls handOver(object) before it lets go of it, the
// thread that takes it calls takeOver(object) first; everything the first did before is then
// seen to happen before what the second does after. Outside ThreadSanitizer builds they do
// nothing.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define TOVREL_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TOVREL_THREAD_SANITIZER 1
#endif
#endif

#ifdef TOVREL_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

namespace tovrel {

inline void handOver([[maybe_unused]] const void* object) {
#ifdef TOVREL_THREAD_SANITIZER
    __tsan_release(const_cast<void*>(object));
#endif
}

inline void takeOver([[maybe_unused]] const void* object) {
#ifdef TOVREL_THREAD_SANITIZER
    __tsan_acquire(const_cast<void*>(object));
#endif
}

}  // namespace tovrel
