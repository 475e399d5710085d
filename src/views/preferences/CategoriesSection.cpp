#include "views/preferences/CategoriesSection.h"

#include "settings/ReactiveLocalizedText.h"
#include "settings/ReactiveTooltip.h"
#include "views/preferences/PositionedColorPicker.h"
#include "views/preferences/PreferencesWidgets.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace mosaro {

using namespace PreferencesWidgets;
using TextStyle = OnboardingStyle::TextStyle;

namespace {

QPushButton* iconButton(const QString& symbol, const QColor& color, QWidget* parent) {
    auto* b = new QPushButton(parent);
    b->setFlat(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setProperty("symbol", symbol);
    QLabel probe;
    setSymbol(&probe, symbol, 14, color);
    if (!probe.pixmap().isNull()) {
        b->setIcon(QIcon(probe.pixmap()));
    } else {
        b->setText(probe.text());
        OnboardingStyle::setTextColor(b, color);
    }
    b->setFixedSize(24, 24);
    return b;
}

} // namespace

CategoryRow::CategoryRow(int categoryId, QString internalName, QWidget* parent,
                         CategoryManager& categoryManager, LanguageManager& languageManager)
    : QWidget(parent), categoryId_(categoryId), internalName_(std::move(internalName)),
      categoryManager_(categoryManager), manager_(languageManager) {
    setObjectName(QStringLiteral("category_row_%1").arg(categoryId_));
    setAttribute(Qt::WA_Hover);
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(8, 8, 8, 8);

    // Name: the label line, with the rename field laid over it while editing.
    auto* nameArea = new QWidget(this);
    auto* nameGrid = new QGridLayout(nameArea);
    nameGrid->setContentsMargins(0, 0, 0, 0);
    labelLine_ = new QWidget(nameArea);
    auto* labels = new QHBoxLayout(labelLine_);
    labels->setContentsMargins(0, 0, 0, 0);
    labels->setSpacing(4);
    name_ = new QLabel(labelLine_);
    name_->setObjectName(QStringLiteral("category_name"));
    name_->setTextFormat(Qt::PlainText);
    name_->setFont(OnboardingStyle::font(font(), TextStyle::headline, QFont::DemiBold));
    caption_ =
        new ReactiveLocalizedText(LocalizationKey("category_custom_caption"), {}, labelLine_, manager_);
    caption_->setObjectName(QStringLiteral("custom_caption"));
    caption_->setTextFormat(Qt::PlainText);
    caption_->setFont(OnboardingStyle::font(font(), TextStyle::caption));
    OnboardingStyle::setTextColor(caption_, OnboardingStyle::secondaryColor(this));
    labels->addWidget(name_);
    labels->addWidget(caption_);
    labels->addStretch(1);
    labelLine_->installEventFilter(this);
    name_->installEventFilter(this);
    caption_->installEventFilter(this);
    field_ = new QLineEdit(nameArea);
    field_->setObjectName(QStringLiteral("category_name_field"));
    nameGrid->addWidget(labelLine_, 0, 0);
    nameGrid->addWidget(field_, 0, 0);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(8);
    nameRow->addWidget(nameArea);
    resetName_ =
        iconButton(QStringLiteral("arrow.counterclockwise"), OnboardingStyle::secondaryColor(this), this);
    resetName_->setObjectName(QStringLiteral("reset_category_name"));
    ReactiveTooltip::attach(resetName_, LocalizationKey("reset_category_name"), true, {}, manager_);
    nameRow->addWidget(resetName_);
    line->addLayout(nameRow);
    line->addStretch(1);

    auto* colorArea = new QHBoxLayout;
    colorArea->setSpacing(8);
    commit_ = iconButton(QStringLiteral("checkmark.circle.fill"), green(), this);
    commit_->setObjectName(QStringLiteral("commit_category_name"));
    cancel_ = iconButton(QStringLiteral("xmark.circle.fill"), red(), this);
    cancel_->setObjectName(QStringLiteral("cancel_category_name"));
    resetColor_ =
        iconButton(QStringLiteral("arrow.counterclockwise"), OnboardingStyle::secondaryColor(this), this);
    resetColor_->setObjectName(QStringLiteral("reset_category_color"));
    ReactiveTooltip::attach(resetColor_, LocalizationKey("reset_category_color"), true, {}, manager_);
    well_ = new PositionedColorPicker([this] { return categoryColor(); },
                                      [this](const QColor& c) { setCategoryColor(c); }, this);
    colorArea->addWidget(commit_);
    colorArea->addWidget(cancel_);
    colorArea->addWidget(resetColor_);
    colorArea->addWidget(well_);
    line->addLayout(colorArea);

    connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) { editingName_ = text; });
    connect(field_, &QLineEdit::returnPressed, this, &CategoryRow::commitCategoryRename);
    connect(commit_, &QPushButton::clicked, this, &CategoryRow::commitCategoryRename);
    connect(cancel_, &QPushButton::clicked, this, &CategoryRow::cancelEditing);
    connect(resetName_, &QPushButton::clicked, this, &CategoryRow::resetCategoryName);
    connect(resetColor_, &QPushButton::clicked, this, &CategoryRow::resetCategoryColor);
    connect(&categoryManager_, &CategoryManager::customCategoryNamesChanged, this, &CategoryRow::refresh);
    connect(&categoryManager_, &CategoryManager::customCategoryColorsChanged, this, &CategoryRow::refresh);
    connect(&manager_, &LanguageManager::currentLanguageChanged, this, &CategoryRow::refresh);
    refresh();
}

CategoryRow::~CategoryRow() {
    qApp->removeEventFilter(this);
}

QString CategoryRow::categoryDisplayName() const {
    if (auto custom = categoryManager_.customName(categoryId_)) {
        return *custom;
    }
    return manager_.localizedString(CategoryManager::localizationKey(internalName_));
}

QColor CategoryRow::categoryColor() const {
    if (auto custom = categoryManager_.customColor(categoryId_)) {
        return *custom;
    }
    return CategoryManager::defaultCategoryColors().value(categoryId_, QColor(Qt::gray));
}

void CategoryRow::setCategoryColor(const QColor& color) {
    // The default colour picked still counts as the category's own.
    CategoryColorMap colors = categoryManager_.customCategoryColors();
    colors[categoryId_] = color;
    categoryManager_.setCustomCategoryColors(colors);
    categoryManager_.saveColors();
}

void CategoryRow::startEditing() {
    editingName_ = categoryDisplayName();
    field_->setText(editingName_);
    isEditingName_ = true;
    // Ahead of the panel's own Escape handling, while the field is open.
    qApp->removeEventFilter(this);
    qApp->installEventFilter(this);
    refresh();
    field_->setFocus(Qt::MouseFocusReason);
}

void CategoryRow::commitCategoryRename() {
    categoryManager_.setCustomName(editingName_, categoryId_);
    isEditingName_ = false;
    qApp->removeEventFilter(this);
    field_->clearFocus();
    refresh();
}

void CategoryRow::cancelEditing() {
    isEditingName_ = false;
    editingName_.clear();
    qApp->removeEventFilter(this);
    field_->clearFocus();
    refresh();
}

void CategoryRow::resetCategoryName() {
    CategoryNameMap names = categoryManager_.customCategoryNames();
    names.remove(categoryId_);
    categoryManager_.setCustomCategoryNames(names);
    categoryManager_.saveNames();
}

void CategoryRow::resetCategoryColor() {
    CategoryColorMap colors = categoryManager_.customCategoryColors();
    colors.remove(categoryId_);
    categoryManager_.setCustomCategoryColors(colors);
    categoryManager_.saveColors();
}

bool CategoryRow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && isEditingName_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        cancelEditing();
        return true;
    }
    if ((watched == labelLine_ || watched == name_ || watched == caption_) && !isEditingName_ &&
        event->type() == QEvent::MouseButtonPress) {
        startEditing();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CategoryRow::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    isHovering_ = true;
    refresh();
}

void CategoryRow::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    isHovering_ = false;
    refresh();
}

void CategoryRow::paintEvent(QPaintEvent* event) {
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 6, 6);
    painter.fillPath(path, OnboardingStyle::primaryColor(this, isHovering_ ? 0.05 : 0.001));
}

void CategoryRow::refresh() {
    const bool custom = categoryManager_.customName(categoryId_).has_value();
    const bool customColor = categoryManager_.customColor(categoryId_).has_value();
    name_->setText(categoryDisplayName());
    caption_->setVisible(custom);
    // The label keeps its room while the field covers it.
    name_->setStyleSheet(isEditingName_ ? QStringLiteral("color: transparent;") : QString());
    caption_->setStyleSheet(isEditingName_ ? QStringLiteral("color: transparent;") : QString());
    field_->setVisible(isEditingName_);
    resetName_->setVisible(!isEditingName_ && custom && isHovering_);
    commit_->setVisible(isEditingName_);
    cancel_->setVisible(isEditingName_);
    resetColor_->setVisible(!isEditingName_ && customColor);
    well_->setVisible(!isEditingName_);
    well_->refresh();
    update();
}

CategoriesSection::CategoriesSection(const std::vector<std::pair<int, QString>>& categories, QWidget* parent,
                                     CategoryManager& categoryManager, LanguageManager& languageManager)
    : QWidget(parent), categoryManager_(categoryManager) {
    setObjectName(QStringLiteral("categories_section"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    auto* list = new QVBoxLayout;
    list->setSpacing(12);
    auto* header =
        label(LocalizationKey("categories_list"), this, languageManager, TextStyle::headline, true);
    header->setContentsMargins(0, 8, 0, 0);
    list->addWidget(header);
    auto* rows = new QVBoxLayout;
    rows->setSpacing(0);
    for (size_t i = 0; i < categories.size(); ++i) {
        auto* row = new CategoryRow(categories[i].first, categories[i].second, this, categoryManager_,
                                    languageManager);
        rows_.push_back(row);
        rows->addWidget(row);
        if (categories[i].first != categories.back().first) {
            auto* divider = new QFrame(this);
            divider->setFrameShape(QFrame::HLine);
            divider->setObjectName(QStringLiteral("category_divider"));
            dividers_.push_back(divider);
            rows->addWidget(divider);
        }
    }
    list->addLayout(rows);
    auto* footer = description(LocalizationKey("categories_footer"), this, languageManager);
    footer->setContentsMargins(0, 0, 0, 8);
    list->addWidget(footer);
    stack->addLayout(list);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(0, 8, 0, 8);
    bar->addStretch(1);
    resetButton_ = button(LocalizationKey("reset_to_defaults"), this, languageManager);
    bar->addWidget(resetButton_);
    stack->addLayout(bar);
    connect(resetButton_, &QPushButton::clicked, this, &CategoriesSection::resetAllCategories);
}

void CategoriesSection::resetAllCategories() {
    categoryManager_.resetAll();
}

} // namespace mosaro
