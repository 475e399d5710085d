#pragma once

// The screens as the window code sees them: each with its whole frame and
// its visible frame (without panels and docks) in global coordinates (Qt's:
// origin at the top left of the primary screen, y downwards), a display
// number and a display UUID. Qt knows no display ids, so both are made from
// what the screen tells about itself (name, maker, model, serial): the same
// monitor on the same connector keeps its id. Tests install their own list.

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace mosaro {

struct ScreenInfo {
    QString name;
    QRectF frame;
    QRectF visibleFrame;
    std::optional<quint32> displayNumber;
    std::optional<QString> displayUUID; // upper-case text form
    friend bool operator==(const ScreenInfo&, const ScreenInfo&) = default;
};

class ScreenSource : public QObject {
    Q_OBJECT
public:
    ScreenSource();
    ~ScreenSource() override;

    static std::shared_ptr<ScreenSource> shared();
    // nullptr puts the system's list back.
    static void setShared(std::shared_ptr<ScreenSource> source);

    // In the system's order, the primary screen first.
    virtual std::vector<ScreenInfo> screens() const;
    // The screen of the window that has the keyboard focus, if any.
    virtual std::optional<ScreenInfo> mainScreen() const;
    // The pointer, in global coordinates.
    virtual QPointF mouseLocation() const;

    // The ids of a screen with these facts.
    static quint32 displayNumberFor(const QString& name);
    static QString displayUUIDFor(const QString& name, const QString& manufacturer, const QString& model,
                                  const QString& serialNumber);

signals:
    // A screen was added or removed, or one changed size or place.
    void screenParametersChanged();
};

} // namespace mosaro
