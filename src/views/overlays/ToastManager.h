#pragma once

// Short messages over the window: one manager per window holds the toasts on
// show; each goes away by itself after its duration.

#include <QObject>
#include <QString>
#include <QUuid>

#include <vector>

namespace mosaro {

enum class ToastType { success, error, info, warning };

struct Toast {
    QUuid id = QUuid::createUuid();
    QString message; // already localised and formatted
    ToastType type = ToastType::info;
    double duration = 3.0;
    // A file name inside message, which the row shortens in its middle when
    // the whole message would not fit its lines; empty: none.
    QString name = {};
};

class ToastManager : public QObject {
    Q_OBJECT
public:
    explicit ToastManager(QObject* parent = nullptr) : QObject(parent) {}

    const std::vector<Toast>& toasts() const { return toasts_; }
    // Adds the toast on the main queue and schedules its removal after its
    // duration, counted from this call. Safe from any thread.
    void show(const Toast& toast);
    // Removes every listed toast with that id on the main queue; one no
    // longer listed is ignored. Safe from any thread.
    void dismiss(const Toast& toast);

signals:
    void toastsChanged();

private:
    void remove(const QUuid& id);

    std::vector<Toast> toasts_;
};

} // namespace mosaro
