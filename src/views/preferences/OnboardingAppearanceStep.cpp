/*
 * Fills two groups of selection rows from two constant tables, one for window modes and one for
 * page indicators. A click runs a setter that writes the configuration, and the configuration's
 * change signals lead back to updateRows, which works out the check marks afresh. The rows
 * therefore keep no choice of their own, and a click here and a change made elsewhere take the
 * same way to the screen. Choosing a window mode also calls applyWindowMode_ after the value is
 * stored.
 */
#include "views/preferences/OnboardingAppearanceStep.h"

#include "settings/ReactiveLocalizedText.h"
#include "shell/AppDelegate.h"
#include "views/preferences/OnboardingSelectionRow.h"
#include "views/preferences/OnboardingStyle.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace mosaro {

using namespace OnboardingStyle;

namespace {

struct WindowModeRow {
    const char* icon;
    const char* titleKey;
    const char* subtitleKey;
    WindowMode mode;
};

struct PageSelectorRow {
    const char* icon;
    const char* titleKey;
    PageSelectorStyle style;
};

// The order counts twice: it is the order on screen, and updateRows pairs entry i with row i. A
// new mode needs only a new entry here.
const WindowModeRow windowModeTable[] = {
    {"macwindow.on.rectangle", LocalizationKey("full_screen"),
     LocalizationKey("onboarding_appearance_fullscreen_desc"), WindowMode::fullScreen},
    {"macwindow", LocalizationKey("window"), LocalizationKey("onboarding_appearance_window_desc"),
     WindowMode::window},
};

// Paired by index with pageSelectorRows_ in the same way. These entries have no subtitle key, so
// their rows show a title alone.
const PageSelectorRow pageSelectorTable[] = {
    {"circle.fill", LocalizationKey("page_indicator_dots_classic"), PageSelectorStyle::circle},
    {"tag.fill", LocalizationKey("page_indicator_category_labels"), PageSelectorStyle::category},
    {"eye.slash", LocalizationKey("page_indicator_hidden"), PageSelectorStyle::hidden},
};

// A heading over a column of rows.
QVBoxLayout* section(const char* headingKey, QWidget* parent, QVBoxLayout* column,
                     LanguageManager& languageManager) {
    // Two nested layouts keep the gaps apart: 10 between heading and rows, 6 between the rows. The
    // inner one is returned, so the caller's rows land below the heading.
    auto* block = new QVBoxLayout;
    block->setSpacing(10);
    block->addWidget(OnboardingStyle::text(QString::fromLatin1(headingKey), parent, languageManager,
                                           TextStyle::headline, primaryColor(parent)));
    auto* rows = new QVBoxLayout;
    rows->setSpacing(6);
    block->addLayout(rows);
    column->addLayout(block);
    return rows;
}

} // namespace

OnboardingAppearanceStep::OnboardingAppearanceStep(QWidget* parent, Configuration& config,
                                                   LanguageManager& languageManager,
                                                   std::function<void()> applyWindowMode)
    : QWidget(parent), config_(config), applyWindowMode_(std::move(applyWindowMode)) {
    setObjectName(QStringLiteral("onboarding_appearance_step"));
    // An empty function is replaced here, so setWindowMode can call it without a check. The
    // delegate is looked up at each click, not now; while there is none, a click only stores the
    // mode.
    if (!applyWindowMode_) {
        applyWindowMode_ = [] {
            if (AppDelegate::hasShared()) {
                AppDelegate::shared().applyWindowMode();
            }
        };
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 8, 28, 0);
    column->setSpacing(28);

    auto* header = stepHeader(LocalizationKey("onboarding_appearance_title"),
                              LocalizationKey("onboarding_appearance_subtitle"), this, languageManager);
    // The cast relies on stepHeader giving its widget a QVBoxLayout; change the two together. The
    // caption goes into the header's own layout, so it follows that block's spacing and not the 28
    // between sections.
    static_cast<QVBoxLayout*>(header->layout())
        ->addWidget(OnboardingStyle::text(LocalizationKey("onboarding_appearance_change_anytime"), header,
                                          languageManager, TextStyle::caption, secondaryColor(this)));
    column->addWidget(header);

    QVBoxLayout* modes =
        section(LocalizationKey("onboarding_appearance_window_mode"), this, column, languageManager);
    for (const WindowModeRow& row : windowModeTable) {
        // The click handler outlives the loop, so it captures a copy of the mode.
        const WindowMode mode = row.mode;
        auto* button = new OnboardingSelectionRow(
            QString::fromLatin1(row.icon), QString::fromLatin1(row.titleKey),
            QString::fromLatin1(row.subtitleKey), false, [this, mode] { setWindowMode(mode); }, this,
            languageManager);
        button->setProperty("windowMode", enumRaw(mode));
        modes->addWidget(button);
        // Appended in table order, which updateRows depends on. The row was made unselected; its
        // mark is set at the end of the constructor.
        windowModeRows_ << button;
    }

    QVBoxLayout* selectors =
        section(LocalizationKey("onboarding_appearance_page_selector"), this, column, languageManager);
    for (const PageSelectorRow& row : pageSelectorTable) {
        const PageSelectorStyle style = row.style;
        auto* button = new OnboardingSelectionRow(
            QString::fromLatin1(row.icon), QString::fromLatin1(row.titleKey), std::nullopt, false,
            [this, style] { setPageSelectorStyle(style); }, this, languageManager);
        button->setProperty("pageSelectorStyle", enumRaw(style));
        selectors->addWidget(button);
        pageSelectorRows_ << button;
    }
    column->addStretch(1);

    connect(&config_, &Configuration::windowModeChanged, this, &OnboardingAppearanceStep::updateRows);
    connect(&config_, &Configuration::pageSelectorStyleChanged, this, &OnboardingAppearanceStep::updateRows);
    // The signals tell only of later changes, so the marks for the present settings need this
    // first call, made once both lists are filled.
    updateRows();
}

// The value is stored first because applyWindowMode_ gets no argument and has to find the new mode
// in the settings.
void OnboardingAppearanceStep::setWindowMode(WindowMode mode) {
    config_.setWindowMode(mode);
    applyWindowMode_();
}

void OnboardingAppearanceStep::setPageSelectorStyle(PageSelectorStyle style) {
    config_.setPageSelectorStyle(style);
}

// Compares every row with the stored value, so the old mark goes as the new one comes. With
// WindowMode::window stored, row 0 (fullScreen) gets false and row 1 gets true. A stored value
// that is in no table entry leaves its group without a mark.
void OnboardingAppearanceStep::updateRows() {
    for (int i = 0; i < windowModeRows_.size(); ++i) {
        windowModeRows_[i]->setSelected(windowModeTable[i].mode == config_.windowMode());
    }
    for (int i = 0; i < pageSelectorRows_.size(); ++i) {
        pageSelectorRows_[i]->setSelected(pageSelectorTable[i].style == config_.pageSelectorStyle());
    }
}

} // namespace mosaro
