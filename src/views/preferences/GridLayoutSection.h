#pragma once

// The layout tab of the preferences: the size of a grid page (applied with
// a button, with a confirmation when a page would hold fewer cells), the
// icon size, the app labels and the side padding. Only the resize goes
// through the grid's actions; every other control writes its setting at
// once. "reset_to_defaults" restores the look, never the grid size.

#include "settings/Configuration.h"
#include "settings/LanguageManager.h"

#include <QPointer>
#include <QtWidgets/QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;

namespace mosaro {

class ActionManager;
class PositionedColorPicker;
class ReactiveLocalizedText;

class GridLayoutSection : public QWidget {
    Q_OBJECT
public:
    static constexpr int minCols = 3;
    static constexpr int maxCols = 12;
    static constexpr int minRows = 3;
    static constexpr int maxRows = 8;

    // A labelled slider over a Double setting.
    struct SliderRow {
        QWidget* row = nullptr;
        QSlider* slider = nullptr;
        QLabel* value = nullptr;
    };

    explicit GridLayoutSection(ActionManager* actionManager, QWidget* parent = nullptr,
                               Configuration& config = Configuration::shared(),
                               LanguageManager& languageManager = LanguageManager::shared());

    bool showConfirmWarning() const { return showConfirmWarning_; }
    int originalRows() const { return originalRows_; }
    int originalCols() const { return originalCols_; }
    int newRows() const { return newRows_; }
    int newCols() const { return newCols_; }

    void loadCurrentGrid();
    void requestGridResize();
    void confirmGridResize();
    void cancelGridResize();
    void resetGridLayoutDefaults();

    // The stepped value a slider write stores: rounded to the step from
    // lower (halves away from zero), then kept inside the range; NaN gives lower.
    static double snapToStep(double value, double lower, double upper, double step);
    // The value label of a slider row in the current locale.
    static QString formatValue(double value, bool percent);

    QSpinBox* columnsStepper() const { return colsStepper_; }
    QSpinBox* rowsStepper() const { return rowsStepper_; }
    ReactiveLocalizedText* summary() const { return summary_; }
    QPushButton* resizeButton() const { return resizeButton_; }
    QWidget* confirmation() const { return confirmation_; }
    QPushButton* resizeAnywayButton() const { return resizeAnywayButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    const SliderRow& iconSizeRow() const { return iconSize_; }
    const SliderRow& fontSizeRow() const { return fontSize_; }
    const SliderRow& paddingRow() const { return padding_; }
    QCheckBox* showLabelsToggle() const { return showLabels_; }
    QCheckBox* customColorToggle() const { return customColor_; }
    PositionedColorPicker* labelColorWell() const { return labelColorWell_; }
    QPushButton* resetButton() const { return resetButton_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    SliderRow sliderRow(const QString& key, QWidget* parent, std::function<double()> get,
                        std::function<void(double)> set, double lower, double upper, double step,
                        bool percent);
    void applyResize();
    void updateGridControls();
    void syncFromConfig();
    double padding() const;
    void setPadding(double value);

    QPointer<ActionManager> actionManager_;
    Configuration& config_;
    LanguageManager& manager_;
    bool showConfirmWarning_ = false;
    int originalRows_ = 0;
    int originalCols_ = 0;
    int newRows_ = 0;
    int newCols_ = 0;
    bool appeared_ = false;

    QSpinBox* colsStepper_ = nullptr;
    QSpinBox* rowsStepper_ = nullptr;
    ReactiveLocalizedText* summary_ = nullptr;
    QPushButton* resizeButton_ = nullptr;
    QWidget* confirmation_ = nullptr;
    QPushButton* resizeAnywayButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    SliderRow iconSize_;
    SliderRow fontSize_;
    SliderRow padding_;
    QCheckBox* showLabels_ = nullptr;
    QWidget* customColorRow_ = nullptr;
    QCheckBox* customColor_ = nullptr;
    PositionedColorPicker* labelColorWell_ = nullptr;
    QPushButton* resetButton_ = nullptr;
    std::vector<std::function<void()>> sliderRefreshers_;
};

} // namespace mosaro
