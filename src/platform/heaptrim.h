#pragma once

/// Hands heap memory that is free again back to the system, on a pool thread.
///
/// Media pipelines allocate from many threads; glibc keeps what they free in
/// per-thread arenas, so a player rebuilt after each network drop leaves the
/// resident size a few megabytes higher every time although nothing leaks.
/// Call this after a player has been released.
void releaseFreedHeap();
