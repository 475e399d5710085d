#include "views/preferences/OnboardingStyle.h"

#include "settings/ReactiveLocalizedText.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

namespace mosaro::OnboardingStyle {

QFont font(const QFont& base, TextStyle style, QFont::Weight weight) {
    // Ratios of the platform's text styles to its body size.
    qreal scale = 1.0;
    switch (style) {
    case TextStyle::title:
        scale = 1.7;
        break;
    case TextStyle::title2:
        scale = 1.3;
        break;
    case TextStyle::title3:
        scale = 1.15;
        break;
    case TextStyle::headline:
        scale = 1.0;
        if (weight == QFont::Normal) {
            weight = QFont::DemiBold;
        }
        break;
    case TextStyle::body:
        break;
    case TextStyle::callout:
        scale = 0.92;
        break;
    case TextStyle::caption:
        scale = 0.85;
        break;
    }
    QFont f = base;
    f.setPointSizeF(QFontInfo(base).pointSizeF() * scale);
    f.setWeight(weight);
    return f;
}

QColor primaryColor(const QWidget* widget) {
    return widget->palette().color(QPalette::WindowText);
}

QColor secondaryColor(const QWidget* widget) {
    return widget->palette().color(QPalette::PlaceholderText);
}

QColor primaryColor(const QWidget* widget, qreal opacity) {
    QColor c = primaryColor(widget);
    c.setAlphaF(float(opacity));
    return c;
}

void setTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

ReactiveLocalizedText* text(const QString& key, QWidget* parent, LanguageManager& languageManager,
                            TextStyle style, const QColor& color, QFont::Weight weight, bool wrap) {
    auto* label = new ReactiveLocalizedText(key, {}, parent, languageManager);
    label->setObjectName(key);
    label->setFont(font(parent ? parent->font() : QFont(), style, weight));
    label->setWordWrap(wrap);
    setTextColor(label, color);
    return label;
}

QWidget* stepHeader(const QString& titleKey, const QString& subtitleKey, QWidget* parent,
                    LanguageManager& languageManager) {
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
