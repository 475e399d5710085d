#pragma once

// The application's end of the pinch helper: runs MosaroPinchHelper from our
// own bundle as a child process with the finger count as its one argument,
// reads its output line by line ("READY", "TAPFAIL", "ANCHOR <id>",
// "PROGRESS <p>", "RELEASE <p>", "CANCEL"), answers every gesture start with
// the owner's anchor ("ANCHOR <id> <p>") and hands progress and release
// values to the owner. It supervises the helper: one that fails to start,
// does not report "READY" within 5 s or exits by itself is started again
// after 0.5, 1, 2, 5 and 10 s; a sixth failure in a row leaves the feature
// off until a respawn or a new start of supervision.
//
// Everything runs on the main thread; the watchdog and the relaunch delay
// run on the dispatch clock.

#include "platform/Dispatch.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <functional>

class QProcess;

namespace mosaro {

class PinchHelperClient : public QObject {
    Q_OBJECT
public:
    static constexpr std::array<double, 5> restartBackoff{0.5, 1, 2, 5, 10};
    static constexpr double readyTimeout = 5;
    // Output without a line feed for longer than this is dropped.
    static constexpr int maxPendingBytes = 4096;

    // executable: the helper to run; empty runs bundledHelperPath().
    explicit PinchHelperClient(QString executable = {}, QObject* parent = nullptr);
    ~PinchHelperClient() override;

    // Contents/MacOS/MosaroPinchHelper inside our own bundle.
    static QString bundledHelperPath();
    const QString& executable() const { return executable_; }

    // Set by the owner.
    std::function<void(double)> onProgress;
    std::function<void(double)> onRelease;
    std::function<double()> onGestureStart;
    int fingerCount = 3;

    double anchorProgress() const { return anchorProgress_; }
    bool isRunning() const { return running_; }
    bool isHelperReady() const { return isHelperReady_; }
    bool gestureInFlight() const { return gestureInFlight_; }
    int restartAttempts() const { return restartAttempts_; }
    bool hasPendingRestart() const { return pendingRestart_ != nullptr; }
    bool hasReadyCheck() const { return readyCheck_ != nullptr; }
    // The running helper's process id; 0 without one.
    qint64 processId() const;

    // Starts supervision: nothing when already running; otherwise running,
    // the relaunch count at 0, and a launch.
    void startSupervision();
    // Starts one helper and arms the watchdog; a failure schedules a relaunch.
    virtual void launchHelper();
    // Ends supervision: a pending relaunch is dropped and the helper stopped.
    void stop();
    // A fresh helper with the relaunch count at 0 (while running).
    void respawn();

    // Output bytes from the helper, in the order they came.
    void consumeOutput(const QByteArray& bytes);
    // One line without its line feed.
    void handleLine(const QString& line);
    // Writes one line (a line feed is added).
    void send(const QString& line);

signals:
    void helperLaunched(qint64 processId);
    void helperStopped();

protected:
    // Whether there is a helper to write to, and the write itself.
    virtual bool hasHelperInput() const;
    virtual bool writeToHelper(const QByteArray& bytes, QString* error);

private:
    void stopHelper();
    void teardown();
    void closeOutGesture();
    void armReadyCheck();
    void scheduleRelaunch(const QString& reason);
    void readOutput();
    void helperExited(QProcess* process);
    void disconnectProcess(QProcess* process);

    QString executable_;
    double anchorProgress_ = 0;
    QProcess* process_ = nullptr;
    bool running_ = false;
    QByteArray lineBuffer_;
    bool discardingLine_ = false;
    bool gestureInFlight_ = false;
    bool isHelperReady_ = false;
    int restartAttempts_ = 0;
    WorkItemPtr pendingRestart_;
    WorkItemPtr readyCheck_;
};

} // namespace mosaro
