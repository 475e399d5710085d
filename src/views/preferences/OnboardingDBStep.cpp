#include "views/preferences/OnboardingDBStep.h"

#include "settings/ReactiveLocalizedText.h"
#include "views/overlays/SymbolImage.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

namespace mosaro {

QWidget* OnboardingDBStep::setupOptionLabel(const QString& symbolName, const QString& key, QWidget* parent,
                                            const QColor& color, LanguageManager& languageManager) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("setup_option_label"));
    row->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    auto* symbol = new QLabel(row);
    symbol->setObjectName(QStringLiteral("symbol"));
    symbol->setFixedWidth(18);
    symbol->setAlignment(Qt::AlignCenter);
    symbol->setPixmap(symbolImage(symbolName, QFontInfo(row->font()).pointSizeF(), color));
    symbol->setProperty("symbolName", symbolName);

    auto* text = new ReactiveLocalizedText(key, {}, row, languageManager);
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, color);
    text->setPalette(palette);

    layout->addWidget(symbol);
    layout->addWidget(text, 1);
    return row;
}

} // namespace mosaro
