/*
 * Builds the language popup and keeps its rows in step with one selected code. A row click goes
 * through setSelectedLanguage, which stores the code and lets updateRows restyle every row and the
 * Apply button. The language manager is written only in applyLanguage; until then the choice lives
 * in this view. Rows are found again by object name, which carries the language code.
 */
#include "settings/LanguageSelectionView.h"

#include "settings/Language.h"
#include "settings/ReactiveLocalizedText.h"
#include "settings/TypeScale.h"
#include "views/overlays/RoundedFrameButton.h"
#include "views/overlays/SymbolImage.h"

#include <QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace mosaro {
namespace {

// The card: a rounded, slightly translucent panel.
class Card : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The fill comes from the palette at each paint, so the card follows a palette change. Only
    // the area inside the rounded corners is painted.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::Window);
        fill.setAlphaF(0.94f);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 12, 12);
    }
};

void setTextColor(QWidget* widget, QPalette::ColorRole role) {
    QPalette palette = widget->palette();
    // The role's colour is resolved now and stored as WindowText, the role a QLabel draws its text
    // with. The label keeps that colour until this is called again.
    palette.setColor(QPalette::WindowText, widget->palette().color(role));
    widget->setPalette(palette);
}

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    // The label sits on top of a row button; letting mouse events pass through makes a click on
    // the text or flag reach the button beneath.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

LanguageSelectionView::LanguageSelectionView(QWidget* parent, LanguageManager& languageManager)
    : PopupBaseView(parent), manager_(languageManager) {
    setObjectName(QStringLiteral("language_selection_view"));
    auto* card = new Card;
    card->setObjectName(QStringLiteral("language_selection_card"));
    card->setFixedWidth(400);
    const QFont base = card->font();
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(20);

    auto* title = new ReactiveLocalizedText(LocalizationKey("language_selection"), {}, card, manager_);
    title->setObjectName(QStringLiteral("language_selection"));
    title->setFont(TypeScale::font(TypeScale::Style::title, QFont::DemiBold, base));
    column->addWidget(title);

    auto* list = new QVBoxLayout;
    list->setSpacing(12);
    auto* description =
        new ReactiveLocalizedText(LocalizationKey("select_language_description"), {}, card, manager_);
    description->setObjectName(QStringLiteral("select_language_description"));
    description->setWordWrap(true);
    description->setFont(TypeScale::font(TypeScale::Style::subheadline, QFont::Normal, base));
    setTextColor(description, QPalette::PlaceholderText);
    list->addWidget(description);

    for (const Language& language : Language::allLanguages()) {
        auto* row = new RoundedFrameButton(card);
        // rowFor and updateRows compare against this exact name, so the prefix must stay the same
        // in all three places.
        row->setObjectName(QStringLiteral("language_row_") + language.code);
        row->setAccessibleName(language.nativeName);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(8, 8, 8, 8);
        auto* flag = plainLabel(language.flag, row);
        flag->setFont(TypeScale::font(TypeScale::Style::title2, QFont::Normal, base));
        layout->addWidget(flag);
        auto* names = new QVBoxLayout;
        names->setSpacing(2);
        auto* native = plainLabel(language.nativeName, row);
        native->setFont(TypeScale::font(TypeScale::Style::headline, QFont::DemiBold, base));
        auto* english = plainLabel(language.name, row);
        english->setFont(TypeScale::font(TypeScale::Style::caption, QFont::Normal, base));
        setTextColor(english, QPalette::PlaceholderText);
        names->addWidget(native);
        names->addWidget(english);
        layout->addLayout(names);
        // The stretch takes up the free width, which keeps the check mark at the right edge and
        // the names in place when it is shown or hidden.
        layout->addStretch(1);
        auto* check = plainLabel(QString(), row);
        check->setObjectName(QStringLiteral("checkmark"));
        check->setPixmap(symbolImage(QStringLiteral("checkmark"), 16, palette().color(QPalette::Highlight)));
        layout->addWidget(check);
        const QString code = language.code;
        connect(row, &QPushButton::clicked, this, [this, code] { setSelectedLanguage(code); });
        list->addWidget(row);
        rows_ << row;
    }
    column->addLayout(list);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = new QPushButton(card);
    cancel_->setObjectName(QStringLiteral("cancel"));
    bindLocalizedTitle(cancel_, LocalizationKey("cancel"), manager_);
    apply_ = new QPushButton(card);
    apply_->setObjectName(QStringLiteral("apply_language"));
    apply_->setDefault(true);
    bindLocalizedTitle(apply_, LocalizationKey("apply_language"), manager_);
    buttons->addWidget(cancel_);
    buttons->addWidget(apply_);
    column->addLayout(buttons);

    // Cancel leaves the marked code as it is; the next showing overwrites it through the handler
    // below.
    connect(cancel_, &QPushButton::clicked, this, [this] { setIsPresented(false); });
    connect(apply_, &QPushButton::clicked, this, &LanguageSelectionView::applyLanguage);
    // Every showing starts from the language in use.
    connect(this, &PopupBaseView::isPresentedChanged, this, [this](bool presented) {
        if (presented) {
            setSelectedLanguage(manager_.currentLanguage());
        }
    });

    setContent(card);
    // Needs rows_ and apply_ to be filled, so it comes last. Nothing is selected yet, so no row is
    // marked and Apply starts disabled.
    updateRows();
}

void LanguageSelectionView::setSelectedLanguage(const QString& code) {
    selectedLanguage_ = code;
    // The rows are updated before the signal goes out, so a slot that inspects them sees the new
    // marking. The code itself is not checked against the list of languages.
    updateRows();
    emit selectedLanguageChanged();
}

void LanguageSelectionView::applyLanguage() {
    // An empty selection leaves the manager untouched, but the popup closes either way.
    if (!selectedLanguage_.isEmpty()) {
        manager_.setCurrentLanguage(selectedLanguage_);
    }
    setIsPresented(false);
}

QPushButton* LanguageSelectionView::rowFor(const QString& code) const {
    for (QPushButton* row : rows_) {
        if (row->objectName() == QStringLiteral("language_row_") + code) {
            return row;
        }
    }
    // Reached for a code that has no row, so callers must be ready for null.
    return nullptr;
}

void LanguageSelectionView::updateRows() {
    QColor accent = palette().color(QPalette::Highlight);
    QColor accentFill = accent;
    accentFill.setAlphaF(0.1f);
    QColor grey(Qt::gray);
    grey.setAlphaF(0.3f);
    for (QPushButton* row : rows_) {
        // The whole name is compared: with "de" selected only "language_row_de" matches, and an
        // empty selection matches no row.
        const bool marked = row->objectName() == QStringLiteral("language_row_") + selectedLanguage_;
        row->setProperty("marked", marked);
        // The cast holds because the constructor puts only RoundedFrameButton objects into rows_.
        // The marked row gets the accent colour at 10% as fill and at full strength as frame; the
        // others get a transparent fill and a 30% grey frame.
        static_cast<RoundedFrameButton*>(row)->setFrameStyle(marked ? accentFill : QColor(Qt::transparent),
                                                             marked ? accent : grey, 1, 8);
        if (auto* check = row->findChild<QLabel*>(QStringLiteral("checkmark"))) {
            check->setVisible(marked);
        }
    }
    apply_->setEnabled(!selectedLanguage_.isEmpty());
}

} // namespace mosaro
