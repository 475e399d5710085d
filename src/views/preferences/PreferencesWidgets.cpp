/*
 * Makes the controls a settings form is put together from and ties their texts to the
 * LanguageManager, so a language change can reach controls that already exist. formSection adds an
 * optional header and a card to the caller's form and returns the card's column for filling; the
 * other helpers create widgets under the given parent and mostly leave placing them to the caller.
 * LocalizedPicker listens for the language signal itself, while the other controls hand their key
 * to bindLocalizedTitle or OnboardingStyle::text.
 */
#include "views/preferences/PreferencesWidgets.h"

#include "views/overlays/SymbolImage.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>

namespace mosaro {

LocalizedPicker::LocalizedPicker(const QStringList& keys, QWidget* parent, LanguageManager& languageManager)
    : QComboBox(parent), keys_(keys), manager_(languageManager) {
    // Empty items come first because retranslate only sets texts and never adds items; item i
    // therefore belongs to keys_[i] for good.
    for (int i = 0; i < keys_.size(); ++i) {
        addItem(QString());
    }
    retranslate();
    connect(&manager_, &LanguageManager::currentLanguageChanged, this, &LocalizedPicker::retranslate);
}

void LocalizedPicker::setIndexSilently(int index) {
    // Blocks the picker's own signals until the function returns, so a handler that stores the
    // user's choice does not run when code merely loads a stored value.
    const QSignalBlocker block(this);
    setCurrentIndex(index);
}

// Texts are replaced in place. Clearing and refilling the items would lose the current index and
// announce a change of selection.
void LocalizedPicker::retranslate() {
    for (int i = 0; i < keys_.size(); ++i) {
        setItemText(i, manager_.localizedString(keys_[i]));
    }
}

TintedBox::TintedBox(const QColor& tint, QWidget* parent) : QFrame(parent), tint_(tint) {
    setContentsMargins(12, 8, 12, 8);
}

void TintedBox::setTint(const QColor& tint) {
    tint_ = tint;
    update();
}

void TintedBox::paintEvent(QPaintEvent* event) {
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset keeps the one-pixel outline, which is centred on its path, inside the
    // widget: a box 100 wide is outlined from 0.5 to 99.5.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    QColor fill = tint_;
    // Replaces any alpha the tint came with rather than multiplying it.
    fill.setAlphaF(0.1);
    QColor stroke = tint_;
    stroke.setAlphaF(0.3);
    painter.fillPath(path, fill);
    painter.setPen(QPen(stroke, 1));
    painter.drawPath(path);
}

CardFrame::CardFrame(QWidget* parent) : QFrame(parent) {
    // Widget margins add to those of the layout that formSection installs in the card.
    setContentsMargins(16, 16, 16, 16);
}

void CardFrame::paintEvent(QPaintEvent* event) {
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(path, palette().color(QPalette::Base));
}

namespace PreferencesWidgets {

ReactiveLocalizedText* label(const QString& key, QWidget* parent, LanguageManager& languageManager,
                             OnboardingStyle::TextStyle style, bool secondary, QFont::Weight weight) {
    // The colour is looked up from the parent once, when the label is made.
    const QColor color =
        secondary ? OnboardingStyle::secondaryColor(parent) : OnboardingStyle::primaryColor(parent);
    return OnboardingStyle::text(key, parent, languageManager, style, color, weight, false);
}

ReactiveLocalizedText* description(const QString& key, QWidget* parent, LanguageManager& languageManager) {
    return OnboardingStyle::text(key, parent, languageManager, OnboardingStyle::TextStyle::caption,
                                 OnboardingStyle::secondaryColor(parent), QFont::Normal, true);
}

QCheckBox* toggle(const QString& key, QWidget* parent, LanguageManager& languageManager) {
    auto* box = new QCheckBox(parent);
    box->setObjectName(key);
    bindLocalizedTitle(box, key, languageManager);
    return box;
}

// The returned layout has no parent yet, so the caller must add it to one. With width 200, a
// widget whose hint is 150 gets 200 and one whose hint is 260 gets 260.
QLayout* atLeastWide(QWidget* widget, int width) {
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    // In a vertical layout a strut sets the least width, not a height.
    column->addStrut(width);
    column->addWidget(widget);
    // Minimum makes the size hint the lower bound, so the layout may widen the control but not
    // squeeze its text.
    widget->setSizePolicy(QSizePolicy::Minimum, widget->sizePolicy().verticalPolicy());
    if (auto* picker = qobject_cast<QComboBox*>(widget)) {
        // The default policy fixes the hint at first show; this one follows the items, so longer
        // texts after a language change widen the picker.
        picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    }
    return column;
}

QPushButton* button(const QString& key, QWidget* parent, LanguageManager& languageManager) {
    auto* b = new QPushButton(parent);
    b->setObjectName(key);
    // Inside a dialog a push button is otherwise auto-default, and Return could press it.
    b->setAutoDefault(false);
    bindLocalizedTitle(b, key, languageManager);
    return b;
}

QButtonGroup* radioGroup(const QStringList& keys, QWidget* parent, QVBoxLayout* into,
                         LanguageManager& languageManager) {
    // The group makes its buttons exclusive among themselves, so two groups can share one parent.
    // None is checked at first: checkedId() is -1 until the caller or user picks one.
    auto* group = new QButtonGroup(parent);
    for (int i = 0; i < keys.size(); ++i) {
        auto* radio = new QRadioButton(parent);
        radio->setObjectName(keys[i]);
        bindLocalizedTitle(radio, keys[i], languageManager);
        group->addButton(radio, i);
        into->addWidget(radio);
    }
    return group;
}

QVBoxLayout* formSection(const QString& headerKey, QWidget* parent, QVBoxLayout* form,
                         LanguageManager& languageManager) {
    if (!headerKey.isEmpty()) {
        auto* header = label(headerKey, parent, languageManager, OnboardingStyle::TextStyle::headline, true);
        form->addWidget(header);
    }
    auto* card = new CardFrame(parent);
    // As the card owns this layout, widgets the caller adds to the column become children of the
    // card.
    auto* column = new QVBoxLayout(card);
    column->setSpacing(10);
    form->addWidget(card);
    return column;
}

// Can be called again on the same label: setting a pixmap drops the earlier text, and setting text
// drops the earlier pixmap. The property is written first, so it names the symbol in both cases.
void setSymbol(QLabel* label, const QString& name, qreal pointSize, const QColor& color) {
    label->setProperty("symbol", name);
    const QPixmap pixmap = symbolImage(name, pointSize, color);
    if (!pixmap.isNull()) {
        label->setPixmap(pixmap);
        return;
    }
    static const QHash<QString, QString> glyphs{
        {QStringLiteral("info.circle"), QStringLiteral("ⓘ")},
        {QStringLiteral("exclamationmark.triangle"), QStringLiteral("⚠")},
        {QStringLiteral("xmark.octagon.fill"), QStringLiteral("⛔")},
        {QStringLiteral("arrow.counterclockwise"), QStringLiteral("↺")},
        {QStringLiteral("gear"), QStringLiteral("⚙")},
        {QStringLiteral("grid"), QStringLiteral("▦")},
        {QStringLiteral("paintbrush"), QStringLiteral("✎")},
        {QStringLiteral("keyboard"), QStringLiteral("⌨")},
        {QStringLiteral("folder.fill"), QStringLiteral("▰")},
    };
    label->setTextFormat(Qt::PlainText);
    // A name missing from the table shows a bullet, so the label is not left blank.
    label->setText(glyphs.value(name, QStringLiteral("•")));
    label->setFont(TypeScale::font(pointSize, QFont::Normal, label->font()));
    OnboardingStyle::setTextColor(label, color);
}

QLabel* symbolLabel(const QString& name, qreal pointSize, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(parent);
    setSymbol(label, name, pointSize, color);
    return label;
}

// These four are fixed and opaque, whatever the palette; a TintedBox applies its own alpha to
// them.
QColor orange() {
    return QColor(255, 149, 0);
}
QColor red() {
    return QColor(255, 59, 48);
}
QColor blue() {
    return QColor(0, 122, 255);
}
QColor green() {
    return QColor(52, 199, 89);
}

} // namespace PreferencesWidgets
} // namespace mosaro
