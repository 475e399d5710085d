/*
 * Shows the ways to set up the grid and starts the chosen one on the application state. A click
 * and the four named methods meet in the static start, which runs the choice's operation and then
 * reports its db choice to the completion. The rows themselves belong to a SetupChoiceColumn,
 * which is refreshed when the step is built and again whenever it is shown. The state is held
 * through a QPointer, so a state that has been destroyed reads as null and nothing is started.
 */
#include "views/preferences/OnboardingDBStep.h"

#include "model/LoadGridAction.h"
#include "model/MosaroState.h"
#include "settings/ReactiveLocalizedText.h"
#include "views/overlays/SymbolImage.h"
#include "views/preferences/OnboardingStyle.h"
#include "views/preferences/SetupChoiceColumn.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

namespace mosaro {

using namespace OnboardingStyle;

// Builds a new list on each call, in display order. With true it has four entries and begins with
// the App Store one; with false it has three and begins with the new grid.
std::vector<OnboardingDBStep::SetupChoice> OnboardingDBStep::setupChoices(bool withAppStore) {
    std::vector<SetupChoice> list;
    if (withAppStore) {
        list.push_back({QStringLiteral("arrow.down.circle.fill"),
                        QString::fromLatin1(LocalizationKey("import_from_app_store_button")),
                        QString::fromLatin1(appStoreChoice),
                        [](MosaroState& s) { s.importAppStoreDatabase(); }});
    }
    list.push_back(
        {QStringLiteral("plus.circle.fill"), QString::fromLatin1(LocalizationKey("create_db_from_scratch")),
         QString::fromLatin1(createFromScratchChoice), [](MosaroState& s) { s.createNewDatabase(); }});
    // Shares its symbol with the App Store entry, so only the db choice tells the two apart.
    list.push_back({QStringLiteral("arrow.down.circle.fill"),
                    QString::fromLatin1(LocalizationKey("import_launchpad_db_short")),
                    QString::fromLatin1(importLaunchpadChoice),
                    [](MosaroState& s) { s.importLaunchpadDatabase(); }});
    list.push_back({QStringLiteral("folder.fill"),
                    QString::fromLatin1(LocalizationKey("load_from_grid_file")),
                    QString::fromLatin1(loadGridFileChoice), [](MosaroState& s) {
                        // No toast manager: no success toast here. A cancelled
                        // panel leaves the error, and the screen, as they were.
                        if (LoadGridAction::run(s, nullptr)) {
                            // Drops an error left by an earlier attempt, and only when run reports
                            // success.
                            s.setErrorMessage(std::nullopt);
                        }
                    }});
    return list;
}

OnboardingDBStep::OnboardingDBStep(MosaroState* appState, Completion onComplete, QWidget* parent,
                                   LanguageManager& languageManager)
    : QWidget(parent), appState_(appState), onComplete_(std::move(onComplete)), manager_(languageManager) {
    setObjectName(QStringLiteral("onboarding_db_step"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 16, 28, 24);
    column->setSpacing(28);

    auto* header = new QVBoxLayout;
    header->setSpacing(12);
    auto* symbol = new QLabel(this);
    symbol->setObjectName(QStringLiteral("header_symbol"));
    symbol->setPixmap(symbolImage(QStringLiteral("square.grid.3x3.fill"), 44, secondaryColor(this)));
    header->addWidget(symbol, 0, Qt::AlignHCenter);
    auto* title = OnboardingStyle::text(LocalizationKey("onboarding_db_title"), this, manager_,
                                        TextStyle::title2, primaryColor(this), QFont::DemiBold);
    title->setAlignment(Qt::AlignHCenter);
    header->addWidget(title);
    auto* subtitle = OnboardingStyle::text(LocalizationKey("choose_how_to_setup_app_launcher"), this,
                                           manager_, TextStyle::body, secondaryColor(this));
    subtitle->setAlignment(Qt::AlignHCenter);
    header->addWidget(subtitle);
    column->addLayout(header);

    SetupChoiceColumn::Options options;
    options.name = &SetupChoice::dbChoice;
    options.fillOpacity = 0.07;
    options.outlineOpacity = 0.15;
    // Settled once, from the pointer given at construction. A state destroyed later is caught by
    // the null check in start instead.
    options.enabled = appState_ != nullptr;
    // Captures copies of the state pointer and the completion, not this, because the operation may
    // remove the step while the click is still being handled.
    options.clicked = [state = appState_, onComplete = onComplete_](const SetupChoice& choice) {
        start(state, onComplete, choice);
    };
    options_ = new SetupChoiceColumn(std::move(options), this, manager_);
    options_->setObjectName(QStringLiteral("setup_options"));
    column->addWidget(options_, 0, Qt::AlignHCenter);
    column->addStretch(1);
    refresh();
}

void OnboardingDBStep::importAppStoreEdition() {
    run(QString::fromLatin1(appStoreChoice));
}

void OnboardingDBStep::createFromScratch() {
    run(QString::fromLatin1(createFromScratchChoice));
}

void OnboardingDBStep::importLaunchpad() {
    run(QString::fromLatin1(importLaunchpadChoice));
}

void OnboardingDBStep::loadGridFile() {
    run(QString::fromLatin1(loadGridFileChoice));
}

// Searches the full list, so importAppStoreEdition finds its choice even when the row is not on
// screen. An unknown name starts nothing and completes nothing. The list lives until the loop
// ends, so the choice passed on does not depend on the step, and after start the method returns
// without touching a member.
void OnboardingDBStep::run(const QString& dbChoice) {
    for (const SetupChoice& choice : setupChoices(true)) {
        if (choice.dbChoice == dbChoice) {
            start(appState_, onComplete_, choice);
            return;
        }
    }
}

void OnboardingDBStep::start(QPointer<MosaroState> state, Completion onComplete, const SetupChoice& choice) {
    // Takes copies and touches no step: starting the operation may change
    // the state and so remove the step before onComplete runs.
    if (!state) {
        // Without a state the completion is skipped too, so a db choice is reported only after its
        // operation was called.
        return;
    }
    choice.start(*state);
    // An empty completion is allowed; calling an empty std::function would throw.
    if (onComplete) {
        onComplete(choice.dbChoice);
    }
}

void OnboardingDBStep::refresh() {
    options_->refresh();
}

QList<QPushButton*> OnboardingDBStep::setupOptions() const {
    return options_->buttons();
}

// The App Store database may have appeared or gone while the step was hidden, so its row is looked
// at again on each show.
void OnboardingDBStep::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
}

QWidget* OnboardingDBStep::setupOptionLabel(const QString& symbolName, const QString& key, QWidget* parent,
                                            const QColor& color, LanguageManager& languageManager) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("setup_option_label"));
    // The row is laid over a button. Letting mouse events through means a click on the symbol or
    // the text still reaches that button.
    row->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    auto* symbol = new QLabel(row);
    symbol->setObjectName(QStringLiteral("symbol"));
    // One width for all symbols makes the texts of the rows start at the same place, however wide
    // each symbol is.
    symbol->setFixedWidth(18);
    symbol->setAlignment(Qt::AlignCenter);
    // QFontInfo gives the size of the font really used, in points; QFont itself answers -1 when
    // its size was set in pixels.
    symbol->setPixmap(symbolImage(symbolName, QFontInfo(row->font()).pointSizeF(), color));
    // The pixmap does not tell which symbol it shows, so the name is kept beside it.
    symbol->setProperty("symbolName", symbolName);

    auto* text = new ReactiveLocalizedText(key, {}, row, languageManager);
    // Inside a button a label draws in the button's text colour: both roles.
    OnboardingStyle::setTextColor(text, color);

    layout->addWidget(symbol);
    layout->addWidget(text, 1);
    return row;
}

} // namespace mosaro
