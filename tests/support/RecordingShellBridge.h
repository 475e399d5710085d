#pragma once

// A shell bridge that records every show and hide as "show <0|1> <trigger>"
// and "hide <trigger> <0|1>", installed while it is in scope when made
// through RecordingShellBridge::Scope.

#include "shell/ShellBridge.h"

#include <QStringList>

#include <memory>

namespace mosaro::test {

class RecordingShellBridge : public ShellBridge {
public:
    bool visible = false;
    QStringList calls;
    void showWindow(bool show, const QString& trigger) override {
        calls << QStringLiteral("show %1 %2").arg(show).arg(trigger);
    }
    void hideWindow(const QString& trigger, bool reactivate) override {
        calls << QStringLiteral("hide %1 %2").arg(trigger).arg(reactivate);
    }
    void setShouldPreventHiding(bool prevent) override { calls << QStringLiteral("prevent %1").arg(prevent); }
    bool isGridVisible() const override { return visible; }

    struct Scope {
        std::shared_ptr<RecordingShellBridge> bridge = std::make_shared<RecordingShellBridge>();
        Scope() { ShellBridge::setShared(bridge); }
        ~Scope() { ShellBridge::setShared(nullptr); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };
};

} // namespace mosaro::test
