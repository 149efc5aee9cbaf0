#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

/// What every fuzz target needs around the code it feeds: one quiet Qt
/// application per process, a scratch folder, and a way to stop on a broken
/// property so the fuzzer keeps the input that showed it.
namespace FuzzSupport {

/// Creates the process's QCoreApplication once and drops Qt's log output
/// (a damaged input is the normal case here); a fatal message still aborts.
void init();

/// A folder of this process's own, emptied on every call and removed at exit.
QString freshScratchDirectory();

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

/// A 64-bit hash of the input, to derive choices (chunk sizes, cut points)
/// from the input itself so that a corpus file replays exactly.
uint64_t hash(const uint8_t *data, size_t size);

/// Stops the process with `what` when `condition` is false.
void check(bool condition, const char *what);

} // namespace FuzzSupport
