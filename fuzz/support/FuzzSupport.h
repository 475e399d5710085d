#pragma once

// What every fuzz target shares: one Qt application per process, a private
// HOME and system root (nothing outside them is touched), the built bundle
// as the main bundle (for the database schema), and no log output.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace mosaro::fuzz {

// Once per process; later calls return at once.
void setUp();

// A folder of this process's own, emptied by clearWorkFolder.
QString workFolder();
void clearWorkFolder();

QByteArray bytes(const std::uint8_t* data, std::size_t size);
// Writes the file (and its folders); aborts when that fails.
void writeFile(const QString& path, const QByteArray& contents);
QByteArray readFile(const QString& path);

// A broken promise of the code under test: prints what and aborts, which
// the fuzzer reports with the input.
[[noreturn]] void fail(const char* what);
inline void check(bool condition, const char* what) {
    if (!condition) {
        fail(what);
    }
}

} // namespace mosaro::fuzz
