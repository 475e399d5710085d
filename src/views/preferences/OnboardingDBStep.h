#pragma once

// The database step of onboarding. For now only the label of one set-up
// choice, which the database setup screen shares.

#include "settings/LanguageManager.h"

#include <QColor>
#include <QString>

class QWidget;

namespace mosaro {

class OnboardingDBStep {
public:
    OnboardingDBStep() = delete;

    // A row: the symbol in a box 18 points wide, then the live text of key.
    static QWidget* setupOptionLabel(const QString& symbolName, const QString& key, QWidget* parent = nullptr,
                                     const QColor& color = Qt::white,
                                     LanguageManager& languageManager = LanguageManager::shared());
};

} // namespace mosaro
