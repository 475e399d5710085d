/*
 * Supplies colours, fonts and ready-made labels that take their look from an existing widget.
 * Colours are read from that widget's palette at the moment of the call and handed on as plain
 * values. stepHeader builds on text, which in turn uses font and setTextColor, so a change in one
 * of these shows in the headers as well.
 */
#include "views/preferences/OnboardingStyle.h"

#include "settings/ReactiveLocalizedText.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

namespace mosaro::OnboardingStyle {

QFont font(const QFont& base, TextStyle style, QFont::Weight weight) {
    return TypeScale::font(style, weight, base);
}

QColor primaryColor(const QWidget* widget) {
    return widget->palette().color(QPalette::WindowText);
}

QColor secondaryColor(const QWidget* widget) {
    return widget->palette().color(QPalette::PlaceholderText);
}

QColor primaryColor(const QWidget* widget, qreal opacity) {
    QColor c = primaryColor(widget);
    // Replaces the alpha of the palette colour instead of scaling it, so 0.12 gives 12 percent
    // whatever the palette held.
    c.setAlphaF(float(opacity));
    return c;
}

void setTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    // Labels draw their text with WindowText and push buttons with ButtonText; setting both lets
    // one helper serve either kind.
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

ReactiveLocalizedText* text(const QString& key, QWidget* parent, LanguageManager& languageManager,
                            TextStyle style, const QColor& color, QFont::Weight weight, bool wrap) {
    auto* label = new ReactiveLocalizedText(key, {}, parent, languageManager);
    label->setObjectName(key);
    // Without a parent the style is built on the application's default font.
    label->setFont(font(parent ? parent->font() : QFont(), style, weight));
    label->setWordWrap(wrap);
    setTextColor(label, color);
    return label;
}

QWidget* stepHeader(const QString& titleKey, const QString& subtitleKey, QWidget* parent,
                    LanguageManager& languageManager) {
    // The parent must not be null, as the text colours are read from it.
    auto* header = new QWidget(parent);
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(
        text(titleKey, header, languageManager, TextStyle::title2, primaryColor(parent), QFont::DemiBold));
    column->addWidget(text(subtitleKey, header, languageManager, TextStyle::body, secondaryColor(parent)));
    return header;
}

} // namespace mosaro::OnboardingStyle
