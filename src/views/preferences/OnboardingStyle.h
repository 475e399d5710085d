#pragma once

// The look shared by the onboarding card and its steps: the text styles of
// the type scale, the primary and secondary text
// colours, and live-localised labels made in one call.

#include "settings/LanguageManager.h"
#include "settings/ReactiveLocalizedText.h"
#include "settings/TypeScale.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QVariantList>

class QLabel;
class QWidget;

namespace mosaro::OnboardingStyle {

using TextStyle = TypeScale::Style;

QFont font(const QFont& base, TextStyle style, QFont::Weight weight = QFont::Normal);

QColor primaryColor(const QWidget* widget);
QColor secondaryColor(const QWidget* widget);
// The primary colour at the given opacity (fills and outlines of the rows).
QColor primaryColor(const QWidget* widget, qreal opacity);

void setTextColor(QWidget* widget, const QColor& color);

// A live-localised label named after its key, wrapping when wrap is set.
ReactiveLocalizedText* text(const QString& key, QWidget* parent, LanguageManager& languageManager,
                            TextStyle style, const QColor& color, QFont::Weight weight = QFont::Normal,
                            bool wrap = true);

// The title and subtitle block at the top of a step (spacing 6).
QWidget* stepHeader(const QString& titleKey, const QString& subtitleKey, QWidget* parent,
                    LanguageManager& languageManager);

} // namespace mosaro::OnboardingStyle
