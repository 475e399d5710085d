#pragma once

// The program's entry: the single-instance check, then the start-up
// sequence on the main queue (Dock and menu-bar defaults, the analytics
// client, the application delegate with its hot key, observers and screens,
// the first grid window, the start-up events), or, for a second launch, a
// clean exit after the running instance was asked to show itself.

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

class QAction;

namespace mosaro {

class AppDelegate;
class Configuration;
class UserDefaults;

class MosaroApp : public QObject {
    Q_OBJECT
public:
    // Runs the single-instance check and queues what follows.
    explicit MosaroApp(QObject* parent = nullptr);

    bool isDuplicate() const { return duplicate_; }

    static void runStartupSequence();
    static void exitDuplicateInstance();

    // The application menu's commands (shortcuts of the grid window here).
    static QList<QAction*> makeCommands(AppDelegate& delegate, QObject* parent);

    // What "mosaromac_app_started" reports beyond the settings.
    struct LaunchFacts {
        bool loginItemLaunch = false;
        bool firstLaunch = false;
        QString language;
        bool openAtLogin = false;
        qint64 pinchFingerCount = 0;
    };
    static QVariantMap appStartedProperties(const LaunchFacts& facts, const Configuration& configuration,
                                            const UserDefaults& defaults);
    // The finger count the pinch monitor takes from "PinchFingerCount": 3,
    // 4, or 0 for anything else.
    static qint64 storedPinchFingerCount(const UserDefaults& defaults);

    // The menu-bar item's update, run one second into the start-up.
    static void setStatusBarUpdater(std::function<void()> updater);

private:
    bool duplicate_ = false;
};

} // namespace mosaro
