#pragma once

// The screen shown in place of the grid when there is no usable layout
// database: an optional error text, a language menu that switches at once,
// a header, and the ways to get a database (the App Store edition's, a new
// one, Launchpad's, a layout file). The choices hand the work to the
// application state; the screen keeps no state of its own.

#include "settings/Language.h"
#include "settings/LanguageManager.h"

#include <QtWidgets/QWidget>

#include <optional>
#include <vector>

class QLabel;
class QMenu;
class QPushButton;

namespace mosaro {

class MosaroState;
class SetupChoiceColumn;

class DatabaseNotFoundView : public QWidget {
    Q_OBJECT
public:
    // Shown in place of any error message the state carries.
    static constexpr const char* corruptedDatabaseText =
        "The database is in a corrupted state, please recreate it or load a saved layout.";

    // The text shown for the state's error message: the corrupted-database
    // text for a file that failed its integrity check (or without a state),
    // else the state's own message, which says what went wrong.
    static QString textForError(const std::optional<QString>& stateMessage);

    // Without a state (it could not be made) the choices are disabled. The
    // language menu lists languages, in their order.
    explicit DatabaseNotFoundView(MosaroState* database, QWidget* parent = nullptr,
                                  LanguageManager& languageManager = LanguageManager::shared(),
                                  std::vector<Language> languages = Language::allLanguages());

    MosaroState* database() const { return database_; }
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    // Shown verbatim, never as a key.
    void setErrorMessage(const std::optional<QString>& message);

    // Looks for the App Store edition's database again and adds or drops
    // its choice.
    void refresh();

    // The choice buttons in order, each named after its text key.
    QList<QPushButton*> choices() const;
    QPushButton* languageButton() const { return languageButton_; }
    QMenu* languageMenu() const { return languageMenu_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void updateLanguageLabel();

    MosaroState* database_;
    LanguageManager& manager_;
    std::vector<Language> languages_;
    std::optional<QString> errorMessage_;
    QLabel* error_;
    QPushButton* languageButton_;
    QLabel* languageFlag_;
    QLabel* languageName_;
    QMenu* languageMenu_;
    SetupChoiceColumn* choices_;
};

} // namespace mosaro
