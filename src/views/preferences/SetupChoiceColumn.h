#pragma once

// The buttons of the ways to set the grid up, one under the other, the App
// Store edition's only while its database exists. Each is a rounded frame
// around the choice's symbol and live text, in the column's text colour;
// its fill and outline are that colour at the given opacities. Used by the
// onboarding's set-up step and the database-not-found screen, which name
// the buttons differently.

#include "settings/LanguageManager.h"
#include "views/preferences/OnboardingDBStep.h"

#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class QPushButton;
class QVBoxLayout;

namespace mosaro {

class SetupChoiceColumn : public QWidget {
    Q_OBJECT
public:
    using SetupChoice = OnboardingDBStep::SetupChoice;

    struct Options {
        // The field each button is named after.
        QString SetupChoice::*name = &SetupChoice::key;
        qreal fillOpacity = 0.1;
        qreal outlineOpacity = 0.2;
        bool enabled = true;
        // Runs with a copy of the choice; may rebuild or remove the column.
        std::function<void(const SetupChoice&)> clicked;
    };

    // Empty until the first refresh.
    explicit SetupChoiceColumn(Options options, QWidget* parent = nullptr,
                               LanguageManager& languageManager = LanguageManager::shared());

    // Looks for the App Store edition's database again and rebuilds the
    // buttons when it came or went.
    void refresh();
    // The buttons in order.
    QList<QPushButton*> buttons() const;

private:
    void rebuild(bool withAppStore);

    Options options_;
    LanguageManager& manager_;
    std::optional<bool> withAppStore_;
    QVBoxLayout* layout_;
};

} // namespace mosaro
