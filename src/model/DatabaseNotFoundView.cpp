/*
 * Puts together a centred column of error text, language button, header and setup choices, and
 * keeps it in step with the language and the state. The constructor builds the widgets once; from
 * then on only the error label, the flag and name, and the list of choices are updated. A language
 * picked in the menu goes to the language manager, whose change signal leads back to
 * updateLanguageLabel and refresh. The choices are also refreshed whenever the view is shown or
 * its error message is set.
 */
#include "model/DatabaseNotFoundView.h"

#include "model/MosaroState.h"
#include "settings/Language.h"
#include "settings/ReactiveLocalizedText.h"
#include "settings/TypeScale.h"
#include "settings/Utils.h"
#include "views/overlays/RoundedFrameButton.h"
#include "views/overlays/SymbolImage.h"
#include "views/preferences/SetupChoiceColumn.h"

#include <QPainter>
#include <QPointer>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QVBoxLayout>

namespace mosaro {
namespace {

QColor white(qreal alpha) {
    QColor c(Qt::white);
    c.setAlphaF(float(alpha));
    return c;
}

// Works on a copy of the widget's palette and replaces one role, so its other colours stay.
// WindowText is the role a QLabel draws plain text with.
void setTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

} // namespace

DatabaseNotFoundView::DatabaseNotFoundView(MosaroState* database, QWidget* parent,
                                           LanguageManager& languageManager, std::vector<Language> languages)
    : QWidget(parent), database_(database), manager_(languageManager), languages_(std::move(languages)) {
    setObjectName(QStringLiteral("database_not_found_view"));
    const QFont base = font();

    auto* column = new QVBoxLayout(this);
    column->setSpacing(30);
    // This stretch and the equal one added last share the spare height, which keeps the column in
    // the vertical middle.
    column->addStretch(1);

    // Error text.
    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("database_error"));
    // Plain text keeps a message that contains angle brackets or a path from being taken for rich
    // text.
    error_->setTextFormat(Qt::PlainText);
    error_->setWordWrap(true);
    error_->setAlignment(Qt::AlignCenter);
    error_->setContentsMargins(20, 0, 20, 0);
    setTextColor(error_, Qt::red);
    // Hidden until setErrorMessage gets a message; a hidden widget takes no room in the layout.
    error_->hide();
    column->addWidget(error_);

    // Language block.
    auto* languageBlock = new QVBoxLayout;
    languageBlock->setSpacing(8);
    languageBlock->setContentsMargins(0, 0, 0, 15);
    auto* languageTitle =
        new ReactiveLocalizedText(LocalizationKey("language_selection"), {}, this, manager_);
    languageTitle->setObjectName(QStringLiteral("language_selection"));
    languageTitle->setFont(TypeScale::font(TypeScale::Style::caption, QFont::Normal, base));
    setTextColor(languageTitle, white(0.7));
    languageBlock->addWidget(languageTitle, 0, Qt::AlignHCenter);

    auto* button = new RoundedFrameButton(this);
    button->setObjectName(QStringLiteral("language_menu"));
    button->setFrameStyle(white(0.15), white(0.3), 1, 8);
    auto* label = new QHBoxLayout(button);
    label->setSpacing(8);
    label->setContentsMargins(16, 10, 16, 10);
    languageFlag_ = new QLabel(button);
    languageFlag_->setObjectName(QStringLiteral("language_flag"));
    languageFlag_->setTextFormat(Qt::PlainText);
    languageFlag_->setFont(TypeScale::font(TypeScale::Style::title3, QFont::Normal, base));
    languageName_ = new QLabel(button);
    languageName_->setObjectName(QStringLiteral("language_name"));
    languageName_->setTextFormat(Qt::PlainText);
    languageName_->setFont(TypeScale::font(TypeScale::Style::subheadline, QFont::Normal, base));
    auto* chevron = new QLabel(button);
    chevron->setPixmap(
        symbolImage(QStringLiteral("chevron.down"), TypeScale::size(TypeScale::Style::caption), white(0.9)));
    for (QLabel* l : {languageFlag_, languageName_, chevron}) {
        setTextColor(l, white(0.9));
        // The labels lie on top of the button, so presses and hovering must pass through them to
        // reach it and open the menu.
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->addWidget(l);
    }
    languageMenu_ = new QMenu(button);
    languageMenu_->setObjectName(QStringLiteral("language_menu_items"));
    for (const Language& language : languages_) {
        QAction* item =
            languageMenu_->addAction(Utils::menuText(language.flag + QLatin1Char(' ') + language.nativeName));
        item->setData(language.code);
        // The handler runs long after this loop has ended, so it holds its own copy of the code,
        // not a reference to the loop variable.
        const QString code = language.code;
        connect(item, &QAction::triggered, this, [this, code] { manager_.setCurrentLanguage(code); });
    }
    button->setMenu(languageMenu_);
    languageButton_ = button;
    languageBlock->addWidget(button, 0, Qt::AlignHCenter);
    column->addLayout(languageBlock);

    // Header.
    auto* header = new QVBoxLayout;
    header->setSpacing(16);
    auto* symbol = new QLabel(this);
    symbol->setObjectName(QStringLiteral("header_symbol"));
    symbol->setPixmap(symbolImage(QStringLiteral("folder.badge.questionmark"), 48, white(0.8)));
    header->addWidget(symbol, 0, Qt::AlignHCenter);
    auto* title = new ReactiveLocalizedText(LocalizationKey("database_not_found"), {}, this, manager_);
    title->setObjectName(QStringLiteral("database_not_found"));
    title->setFont(TypeScale::font(TypeScale::Style::title2, QFont::DemiBold, base));
    setTextColor(title, Qt::white);
    header->addWidget(title, 0, Qt::AlignHCenter);
    auto* subtitle =
        new ReactiveLocalizedText(LocalizationKey("choose_how_to_setup_app_launcher"), {}, this, manager_);
    subtitle->setObjectName(QStringLiteral("choose_how_to_setup_app_launcher"));
    subtitle->setAlignment(Qt::AlignCenter);
    subtitle->setWordWrap(true);
    setTextColor(subtitle, white(0.7));
    header->addWidget(subtitle);
    column->addLayout(header);

    // Choices, named after their text keys.
    SetupChoiceColumn::Options options;
    options.name = &SetupChoiceColumn::SetupChoice::key;
    options.fillOpacity = 0.12;
    options.outlineOpacity = 0.2;
    options.enabled = database_ != nullptr;
    // The QPointer turns null when the state is destroyed, so a click that comes after that does
    // nothing instead of using a dead object.
    options.clicked = [state =
                           QPointer<MosaroState>(database_)](const SetupChoiceColumn::SetupChoice& choice) {
        if (state) {
            choice.start(*state);
        }
    };
    choices_ = new SetupChoiceColumn(std::move(options), this, manager_);
    choices_->setObjectName(QStringLiteral("setup_choices"));
    setTextColor(choices_, Qt::white);
    column->addWidget(choices_, 0, Qt::AlignHCenter);
    column->addStretch(1);

    // The manager is not owned by the view. Passing this as the context object ends the connection
    // when the view is destroyed, so the handler cannot run on a dead view.
    connect(&manager_, &LanguageManager::currentLanguageChanged, this, [this] {
        updateLanguageLabel();
        refresh();
    });
    // The signal reports changes only, so the first label and the first set of choices are filled
    // in by hand.
    updateLanguageLabel();
    refresh();
}

QString DatabaseNotFoundView::textForError(const std::optional<QString>& stateMessage) {
    // A damaged file (or no state at all) gets the fixed text; every other
    // failure is shown as the state words it, so the screen says what went
    // wrong.
    if (!stateMessage || stateMessage->isEmpty() ||
        *stateMessage == QLatin1String(MosaroState::integrityFailedMessage)) {
        return QString::fromLatin1(corruptedDatabaseText);
    }
    return *stateMessage;
}

// The presence of a message decides whether the label shows, not its text: std::nullopt hides it,
// while an empty string leaves a visible blank label. The text is shown as given; the mapping in
// textForError is not applied here.
void DatabaseNotFoundView::setErrorMessage(const std::optional<QString>& message) {
    errorMessage_ = message;
    error_->setText(message.value_or(QString()));
    error_->setVisible(message.has_value());
    refresh();
}

void DatabaseNotFoundView::refresh() {
    choices_->refresh();
}

QList<QPushButton*> DatabaseNotFoundView::choices() const {
    return choices_->buttons();
}

// Finds the current code in languages_. When no entry matches, current stays null and both labels
// are emptied and hidden, which leaves the button with its arrow alone. The pointer goes into
// languages_ and is used only within this call.
void DatabaseNotFoundView::updateLanguageLabel() {
    const QString code = manager_.currentLanguage();
    const Language* current = nullptr;
    for (const Language& language : languages_) {
        if (language.code == code) {
            current = &language;
        }
    }
    languageFlag_->setText(current ? current->flag : QString());
    languageName_->setText(current ? current->nativeName : QString());
    languageFlag_->setVisible(current != nullptr);
    languageName_->setVisible(current != nullptr);
    // The button has no text of its own, since the name sits in a child label, so a screen reader
    // needs the name set here.
    languageButton_->setAccessibleName(current ? current->nativeName : QString());
}

void DatabaseNotFoundView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Black at alpha 77 of 255, about 30 percent, darkens what lies behind the view; the child
    // widgets are painted on top of it.
    p.fillRect(rect(), QColor(0, 0, 0, 77));
}

void DatabaseNotFoundView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
}

} // namespace mosaro
