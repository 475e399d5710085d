#pragma once

// The categories tab of the preferences: the eight built-in categories,
// each renamed in place (click the name; Return or the check mark keeps
// the name, Escape or the cross drops it) and given a colour of its own,
// with per-row and overall resets. Names and colours are stored at once by
// the category manager.

#include "discovery/CategoryManager.h"
#include "settings/LanguageManager.h"

#include <QtWidgets/QWidget>

#include <utility>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

namespace mosaro {

class PositionedColorPicker;

class CategoryRow : public QWidget {
    Q_OBJECT
public:
    CategoryRow(int categoryId, QString internalName, QWidget* parent = nullptr,
                CategoryManager& categoryManager = CategoryManager::shared(),
                LanguageManager& languageManager = LanguageManager::shared());
    ~CategoryRow() override;

    int categoryId() const { return categoryId_; }
    const QString& editingName() const { return editingName_; }
    bool isEditingName() const { return isEditingName_; }
    bool isHovering() const { return isHovering_; }

    // The custom name as stored, else the localised built-in name.
    QString categoryDisplayName() const;
    QColor categoryColor() const;
    void setCategoryColor(const QColor& color);

    void startEditing();
    void commitCategoryRename();
    void cancelEditing();
    void resetCategoryName();
    void resetCategoryColor();

    QLabel* nameLabel() const { return name_; }
    QLabel* customCaption() const { return caption_; }
    QLineEdit* nameField() const { return field_; }
    QPushButton* resetNameButton() const { return resetName_; }
    QPushButton* resetColorButton() const { return resetColor_; }
    QPushButton* commitButton() const { return commit_; }
    QPushButton* cancelButton() const { return cancel_; }
    PositionedColorPicker* colorWell() const { return well_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    int categoryId_;
    QString internalName_;
    CategoryManager& categoryManager_;
    LanguageManager& manager_;
    QString editingName_;
    bool isEditingName_ = false;
    bool isHovering_ = false;

    QWidget* labelLine_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* caption_ = nullptr;
    QLineEdit* field_ = nullptr;
    QPushButton* resetName_ = nullptr;
    QPushButton* resetColor_ = nullptr;
    QPushButton* commit_ = nullptr;
    QPushButton* cancel_ = nullptr;
    PositionedColorPicker* well_ = nullptr;
};

class CategoriesSection : public QWidget {
    Q_OBJECT
public:
    CategoriesSection(const std::vector<std::pair<int, QString>>& categories, QWidget* parent = nullptr,
                      CategoryManager& categoryManager = CategoryManager::shared(),
                      LanguageManager& languageManager = LanguageManager::shared());

    void resetAllCategories();

    const std::vector<CategoryRow*>& rows() const { return rows_; }
    // The divider under each row; nothing under the last.
    const std::vector<QWidget*>& dividers() const { return dividers_; }
    QPushButton* resetButton() const { return resetButton_; }

private:
    CategoryManager& categoryManager_;
    std::vector<CategoryRow*> rows_;
    std::vector<QWidget*> dividers_;
    QPushButton* resetButton_ = nullptr;
};

} // namespace mosaro
