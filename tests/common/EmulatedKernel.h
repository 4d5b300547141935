#pragma once

// Test code that stands in for the operating system's kernel (an emulated device that answers the
// program's system calls on a thread of its own) reads and writes the program's buffers as the
// kernel does. ThreadSanitizer sees none of the real kernel's accesses; while a CKernelAccesses
// lives on a thread, it sees none of that thread's accesses either. Locks and other
// synchronisation still count, so the test's own exchanges with the emulation stay checked.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
#endif

class CKernelAccesses
{
  public:
#if defined(__SANITIZE_THREAD__)
    CKernelAccesses()
    {
        __tsan_ignore_thread_begin();
    }
    ~CKernelAccesses()
    {
        __tsan_ignore_thread_end();
    }
#else
    // Not trivial, so that a scope holding one is no unused variable in other builds.
    CKernelAccesses() {}
    ~CKernelAccesses() {}
#endif
    CKernelAccesses(const CKernelAccesses&) = delete;
    CKernelAccesses& operator=(const CKernelAccesses&) = delete;
};
