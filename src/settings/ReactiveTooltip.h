#pragma once

// A tooltip kept in the current language, attached to any widget. The text
// is looked up again at every language change; it also serves as the
// widget's accessible description, shown or not. A disabled tooltip never
// pops up. Shown as plain text: by the toolkit's own tooltip, or by the
// hover tooltips the application installs, which are told when the pointer
// enters and leaves the widget and when the text changes.

#include "settings/LanguageManager.h"

#include <QObject>
#include <QVariantList>

class QWidget;

namespace mosaro {

class ReactiveTooltip : public QObject {
    Q_OBJECT
public:
    class HoverTooltips {
    public:
        virtual ~HoverTooltips() = default;
        virtual void entered(QWidget* anchor, const QString& text) = 0;
        // Left, hidden, or no longer in a window.
        virtual void left(QWidget* anchor) = 0;
        // The text or the enabled state changed.
        virtual void updated(QWidget* anchor, const QString& text, bool isEnabled, bool mouseIsInside) = 0;
    };
    // Process-wide; none gives the toolkit's tooltips.
    static void setHoverTooltips(HoverTooltips* tooltips);
    static HoverTooltips* hoverTooltips();

    // Owned by target.
    static ReactiveTooltip* attach(QWidget* target, const QString& key, bool isEnabled = true,
                                   const QVariantList& arguments = {},
                                   LanguageManager& languageManager = LanguageManager::shared());

    QWidget* target() const { return target_; }
    const QString& key() const { return key_; }
    void setKey(const QString& key);
    bool isEnabled() const { return isEnabled_; }
    void setEnabled(bool enabled);
    const QVariantList& arguments() const { return arguments_; }
    void setArguments(const QVariantList& arguments);
    // The text as it stands in the current language.
    QString text() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ReactiveTooltip(QWidget* target, const QString& key, bool isEnabled, const QVariantList& arguments,
                    LanguageManager& languageManager);
    void refresh();

    QWidget* target_;
    QString key_;
    bool isEnabled_;
    QVariantList arguments_;
    LanguageManager& manager_;
    bool mouseIsInside_ = false;
};

} // namespace mosaro
