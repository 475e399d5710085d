#pragma once

// Fixtures for tests that touch the file system or the process-wide
// services: a fresh HOME and system root per test, standard user defaults in
// that HOME, and a manual clock in place of real time.

#include "platform/Dispatch.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace mosaro::test {

// Sets HOME (and XDG_CONFIG_HOME inside it) and MOSARO_SYSTEM_ROOT to fresh folders for the test's lifetime
// and points the standard user defaults into that HOME.
class TempEnvironment {
public:
    TempEnvironment();
    ~TempEnvironment();

    QString home() const { return home_.path(); }
    QString systemRoot() const { return root_.path(); }
    // Writes a file (and its folders) below base.
    static void writeFile(const QString& path, const QByteArray& contents);
    // Sets the modification time of what is at path (a link itself).
    static void setModified(const QString& path, const QDateTime& at);

private:
    QTemporaryDir home_;
    QTemporaryDir root_;
    QByteArray oldHome_;
    QByteArray oldRoot_;
    QByteArray oldConfig_;
};

class EnvironmentTest : public ::testing::Test {
protected:
    std::unique_ptr<TempEnvironment> env = std::make_unique<TempEnvironment>();
};

// Sets an environment variable for its lifetime and puts back what was there
// before (or nothing), also when the test stops part-way.
class ScopedEnvironmentVariable {
public:
    ScopedEnvironmentVariable(const char* name, const QByteArray& value);
    ~ScopedEnvironmentVariable();
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

private:
    const char* name_;
    QByteArray old_;
};

// Copies a folder with everything in it; false when something could not be copied.
bool copyTree(const QString& from, const QString& to);

// Installs a manual clock for the test's lifetime.
class ManualClockScope {
public:
    ManualClockScope();
    ~ManualClockScope();
    ManualClock& clock() { return *clock_; }
    // Advances time and runs what became due on the main queue.
    void advance(Seconds seconds);

private:
    std::shared_ptr<ManualClock> clock_;
};

} // namespace mosaro::test
