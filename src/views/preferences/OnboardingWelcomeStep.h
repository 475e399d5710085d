#pragma once

// The first onboarding step: the application icon and a greeting.

#include "settings/LanguageManager.h"

#include <QPixmap>
#include <QtWidgets/QWidget>

namespace mosaro {

class OnboardingWelcomeStep : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingWelcomeStep(QWidget* parent = nullptr,
                                   LanguageManager& languageManager = LanguageManager::shared());

    // The application icon at the given edge, with rounded corners: the
    // application's window icon when it has one, else a drawn grid.
    static QPixmap appIcon(int edge, qreal devicePixelRatio = 2.0);
};

} // namespace mosaro
