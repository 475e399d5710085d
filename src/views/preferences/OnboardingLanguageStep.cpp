/*
 * Builds a scrolling list of row buttons from Language::allLanguages() and keeps their checked
 * look in line with the language manager. A click runs selectLanguage, which hands the code to the
 * manager and touches no row itself. The look changes when the manager emits
 * currentLanguageChanged, which runs updateRows over the stored rows. A row is tied to its
 * language by its object name, the shared prefix plus the code, so building, lookup and restyling
 * depend on the same naming.
 */
#include "views/preferences/OnboardingLanguageStep.h"

#include "settings/Language.h"
#include "views/preferences/OnboardingSelectionRow.h"
#include "views/preferences/OnboardingStyle.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace mosaro {

using namespace OnboardingStyle;

namespace {

const QString rowPrefix = QStringLiteral("language_row_");

} // namespace

OnboardingLanguageStep::OnboardingLanguageStep(QWidget* parent, LanguageManager& languageManager)
    : QWidget(parent), manager_(languageManager) {
    setObjectName(QStringLiteral("onboarding_language_step"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 8, 28, 0);
    column->setSpacing(24);
    column->addWidget(stepHeader(LocalizationKey("onboarding_language_title"),
                                 LocalizationKey("onboarding_language_subtitle"), this, manager_));

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("language_list"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The list takes the width of the viewport, so with the horizontal bar off the rows fit the
    // step instead of running past its edge.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* list = new QWidget(scroll);
    list->setAutoFillBackground(false);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    for (const Language& language : Language::allLanguages()) {
        auto* row = new RoundedFrameButton(list);
        row->setObjectName(rowPrefix + language.code);
        row->setAccessibleName(language.nativeName);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(16, 10, 16, 10);
        layout->setSpacing(12);
        auto* flag = new QLabel(language.flag, row);
        flag->setObjectName(QStringLiteral("flag"));
        flag->setTextFormat(Qt::PlainText);
        flag->setFont(OnboardingStyle::font(row->font(), TextStyle::title3));
        auto* name = new QLabel(language.nativeName, row);
        name->setObjectName(QStringLiteral("native_name"));
        name->setTextFormat(Qt::PlainText);
        setTextColor(name, primaryColor(row));
        // The labels lie on top of the button, so they let the mouse through; otherwise a press on
        // the flag or the name would land on the label.
        for (QLabel* label : {flag, name}) {
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            layout->addWidget(label, 0, Qt::AlignVCenter);
        }
        layout->addStretch(1);
        layout->addWidget(OnboardingSelectionRow::makeCheckmark(row), 0, Qt::AlignVCenter);
        // The click handler outlives the loop, so it captures its own copy of the code rather than
        // the loop's reference.
        const QString code = language.code;
        connect(row, &QPushButton::clicked, this, [this, code] { selectLanguage(code); });
        rows->addWidget(row);
        rows_ << row;
    }
    rows->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);

    connect(&manager_, &LanguageManager::currentLanguageChanged, this, &OnboardingLanguageStep::updateRows);
    // The signal reports later changes, so the first checked row has to be set here, once the rows
    // exist.
    updateRows();
}

void OnboardingLanguageStep::selectLanguage(const QString& code) {
    // Also for the language in use: it is stored again.
    manager_.setCurrentLanguage(code);
}

// Compares object names one by one and returns null for a code that has no row.
QPushButton* OnboardingLanguageStep::rowFor(const QString& code) const {
    for (QPushButton* row : rows_) {
        if (row->objectName() == rowPrefix + code) {
            return row;
        }
    }
    return nullptr;
}

void OnboardingLanguageStep::updateRows() {
    const QString current = manager_.currentLanguage();
    for (QPushButton* row : rows_) {
        // The cast holds because the constructor fills rows_ with RoundedFrameButton objects
        // alone. The check mark is found by the name makeCheckmark gives it, so the two names must
        // stay equal.
        OnboardingSelectionRow::applySelectionLook(static_cast<RoundedFrameButton*>(row),
                                                   row->findChild<QLabel*>(QStringLiteral("checkmark")),
                                                   row->objectName() == rowPrefix + current);
    }
}

} // namespace mosaro
