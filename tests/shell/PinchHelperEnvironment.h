/*
 * Gives a test a controlled process environment and a temporary folder to go with it. The
 * constructor saves and clears a fixed list of variables, the methods then write files into the
 * folder or point variables at paths in it, and the destructor puts the old values back. The
 * environment belongs to the whole process, so create the object before starting the helper, and
 * let nested ones end in reverse order.
 */
#pragma once

// The pinch helper's environment for a test's lifetime: no display, its log
// in a file of the test's, and the replay file or scripts a test asks for.

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace mosaro::test {

class HelperEnvironment {
public:
    HelperEnvironment() {
        for (const char* name : names) {
            saved_.push_back(qgetenv(name));
            had_.push_back(qEnvironmentVariableIsSet(name));
            qunsetenv(name);
        }
        qputenv("MOSARO_PINCH_LOG", QFile::encodeName(dir_.filePath(QStringLiteral("helper.log"))));
    }
    ~HelperEnvironment() {
        for (std::size_t i = 0; i < std::size(names); ++i) {
            // qgetenv gives an empty array for an unset variable as well as for an empty one, so
            // had_ decides between restoring and unsetting.
            if (had_[i]) {
                qputenv(names[i], saved_[i]);
            } else {
                qunsetenv(names[i]);
            }
        }
    }
    QString path(const QString& name) const { return dir_.filePath(name); }

    void replay(const QStringList& lines) {
        QFile out(path(QStringLiteral("replay.txt")));
        // A failed ASSERT only returns from this method: the test goes on and the variable stays
        // as it was.
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
        qputenv("MOSARO_PINCH_REPLAY", QFile::encodeName(out.fileName()));
    }
    void missingReplay() {
        qputenv("MOSARO_PINCH_REPLAY", QFile::encodeName(path(QStringLiteral("none.txt"))));
    }

    // An executable shell script.
    QString script(const QString& name, const QString& body) {
        const QString file = path(name);
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(("#!/bin/sh\n" + body + "\n").toUtf8());
        out.close();
        out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return file;
    }
    QString read(const QString& name) const {
        QFile file(path(name));
        // A file that can't be opened reads as an empty string, just like an empty file.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    static constexpr const char* names[] = {"DISPLAY",
                                            "WAYLAND_DISPLAY",
                                            "MOSARO_PINCH_REPLAY",
                                            "MOSARO_PINCH_REPLAY_PACE",
                                            "MOSARO_PINCH_INPUT_DIR",
                                            "MOSARO_PINCH_LOG"};
    QTemporaryDir dir_;
    std::vector<QByteArray> saved_;
    std::vector<bool> had_;
};

} // namespace mosaro::test
