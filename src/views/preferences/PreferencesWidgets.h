#pragma once

// Building blocks shared by the preferences sections: live-localised
// labels, toggles, buttons and pickers, headed form sections, tinted
// notice boxes and symbol labels. Every control is named after its key so
// that the owner (and tests) can find it.

#include "settings/LanguageManager.h"
#include "settings/ReactiveLocalizedText.h"
#include "views/preferences/OnboardingStyle.h"

#include <QColor>
#include <QStringList>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QLayout;
class QPushButton;
class QVBoxLayout;

namespace mosaro {

// A pop-up menu whose items are localisation keys, re-translated when the
// language changes; the selection is the item's index.
class LocalizedPicker : public QComboBox {
    Q_OBJECT
public:
    LocalizedPicker(const QStringList& keys, QWidget* parent,
                    LanguageManager& languageManager = LanguageManager::shared());
    const QStringList& keys() const { return keys_; }
    // Selects without announcing the change.
    void setIndexSilently(int index);

private:
    void retranslate();
    QStringList keys_;
    LanguageManager& manager_;
};

// A rounded box filled with a colour at 0.1 and outlined with it at 0.3.
class TintedBox : public QFrame {
    Q_OBJECT
public:
    explicit TintedBox(const QColor& tint, QWidget* parent = nullptr);
    QColor tint() const { return tint_; }
    void setTint(const QColor& tint);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor tint_;
};

// A white card on the control background with a rounded outline.
class CardFrame : public QFrame {
    Q_OBJECT
public:
    explicit CardFrame(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

namespace PreferencesWidgets {

ReactiveLocalizedText* label(const QString& key, QWidget* parent, LanguageManager& languageManager,
                             OnboardingStyle::TextStyle style = OnboardingStyle::TextStyle::body,
                             bool secondary = false, QFont::Weight weight = QFont::Normal);
// A caption in the secondary colour that wraps.
ReactiveLocalizedText* description(const QString& key, QWidget* parent, LanguageManager& languageManager);
QCheckBox* toggle(const QString& key, QWidget* parent, LanguageManager& languageManager);
// widget laid out at least width wide and wider when its text needs it, in
// every language (a picker follows its longest item): a text is never cut.
QLayout* atLeastWide(QWidget* widget, int width);
QPushButton* button(const QString& key, QWidget* parent, LanguageManager& languageManager);
// One radio button per key in a vertical stack; the group's ids are the indexes.
QButtonGroup* radioGroup(const QStringList& keys, QWidget* parent, QVBoxLayout* into,
                         LanguageManager& languageManager);
// A headed section of a form: the header (when a key is given) above a
// column the caller fills.
QVBoxLayout* formSection(const QString& headerKey, QWidget* parent, QVBoxLayout* form,
                         LanguageManager& languageManager);
// The drawn symbol of a name, or a text stand-in when none is drawn; the
// label's "symbol" property holds the name.
QLabel* symbolLabel(const QString& name, qreal pointSize, const QColor& color, QWidget* parent);
void setSymbol(QLabel* label, const QString& name, qreal pointSize, const QColor& color);
// System colours of the notices.
QColor orange();
QColor red();
QColor blue();
QColor green();

} // namespace PreferencesWidgets
} // namespace mosaro
