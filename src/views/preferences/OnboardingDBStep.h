#pragma once

// The last onboarding step: how the grid is to be set up. Up to four
// choices (the App Store edition's database, only while it exists; a new
// grid; the system Launchpad database; a layout file), each starting the
// matching operation of the application state and then handing the db
// choice to onComplete, before the outcome is known. The state moves on by
// itself; the step never finishes the onboarding.

#include "settings/LanguageManager.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QtWidgets/QWidget>

#include <functional>
#include <vector>

class QPushButton;

namespace mosaro {

class MosaroState;
class SetupChoiceColumn;

class OnboardingDBStep : public QWidget {
    Q_OBJECT
public:
    using Completion = std::function<void(const QString& dbChoice)>;

    // The db choice values.
    static constexpr const char* appStoreChoice = "app_store";
    static constexpr const char* createFromScratchChoice = "create_from_scratch";
    static constexpr const char* importLaunchpadChoice = "import_launchpad";
    static constexpr const char* loadGridFileChoice = "load_grid_file";

    // One set-up choice: its symbol, its text key, its db choice and what it
    // starts on the state.
    struct SetupChoice {
        QString symbol;
        QString key;
        QString dbChoice;
        std::function<void(MosaroState&)> start;
    };
    // The choices in order; the App Store one only when asked for.
    static std::vector<SetupChoice> setupChoices(bool withAppStore);

    // Without a state the choices are disabled.
    OnboardingDBStep(MosaroState* appState, Completion onComplete, QWidget* parent = nullptr,
                     LanguageManager& languageManager = LanguageManager::shared());

    void importAppStoreEdition();
    void createFromScratch();
    void importLaunchpad();
    void loadGridFile();

    // Looks for the App Store edition's database again and adds or drops
    // its row.
    void refresh();
    // The option rows in order, each named after its db choice.
    QList<QPushButton*> setupOptions() const;

    // A row: the symbol in a box 18 points wide, then the live text of key.
    static QWidget* setupOptionLabel(const QString& symbolName, const QString& key, QWidget* parent = nullptr,
                                     const QColor& color = Qt::white,
                                     LanguageManager& languageManager = LanguageManager::shared());

protected:
    void showEvent(QShowEvent* event) override;

private:
    void run(const QString& dbChoice);
    static void start(QPointer<MosaroState> state, Completion onComplete, const SetupChoice& choice);

    QPointer<MosaroState> appState_;
    Completion onComplete_;
    LanguageManager& manager_;
    SetupChoiceColumn* options_;
};

} // namespace mosaro
