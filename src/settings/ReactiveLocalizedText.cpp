#include "settings/ReactiveLocalizedText.h"

#include <QtWidgets/QAbstractButton>

namespace mosaro {

ReactiveLocalizedText::ReactiveLocalizedText(const QString& key, const QVariantList& arguments,
                                             QWidget* parent, LanguageManager& languageManager)
    : QLabel(parent), key_(key), arguments_(arguments), manager_(languageManager) {
    setTextFormat(Qt::PlainText);
    connect(&manager_, &LanguageManager::currentLanguageChanged, this, &ReactiveLocalizedText::refresh);
    refresh();
}

void ReactiveLocalizedText::setKey(const QString& key) {
    key_ = key;
    refresh();
}

void ReactiveLocalizedText::setArguments(const QVariantList& arguments) {
    arguments_ = arguments;
    refresh();
}

QString ReactiveLocalizedText::lookUp(const LanguageManager& manager, const QString& key,
                                      const QVariantList& arguments) {
    const QString text = manager.localizedString(key);
    return arguments.isEmpty() ? text : formatLocalized(text, arguments);
}

void ReactiveLocalizedText::refresh() {
    setText(lookUp(manager_, key_, arguments_));
}

void bindLocalizedTitle(QAbstractButton* button, const QString& key, LanguageManager& languageManager) {
    auto apply = [button, key, &languageManager] {
        const QString title = languageManager.localizedString(key);
        QString escaped = title;
        button->setText(escaped.replace(QLatin1Char('&'), QStringLiteral("&&")));
        button->setAccessibleName(title);
    };
    QObject::connect(&languageManager, &LanguageManager::currentLanguageChanged, button, apply);
    apply();
}

} // namespace mosaro
