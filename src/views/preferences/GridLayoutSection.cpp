#include "views/preferences/GridLayoutSection.h"

#include "actions/ActionManager.h"
#include "model/MosaroState.h"
#include "views/preferences/PositionedColorPicker.h"
#include "views/preferences/PreferenceSlider.h"
#include "views/preferences/PreferencesWidgets.h"

#include <QLocale>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace mosaro {

using namespace PreferencesWidgets;
using TextStyle = OnboardingStyle::TextStyle;

namespace {

// A stored size as a stepper-sized number (stored values are taken unchecked).
int boundedInt(qint64 value) {
    return int(std::clamp<qint64>(value, 0, 1'000'000));
}

QSpinBox* stepper(int lower, int upper, QWidget* parent) {
    auto* box = new QSpinBox(parent);
    box->setRange(lower, upper);
    box->setSingleStep(1);
    box->setAlignment(Qt::AlignRight);
    QFont mono = box->font();
    mono.setFamily(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    box->setFont(mono);
    box->setMinimumWidth(30 + 40);
    return box;
}

} // namespace

GridLayoutSection::GridLayoutSection(ActionManager* actionManager, QWidget* parent, Configuration& config,
                                     LanguageManager& languageManager)
    : QWidget(parent), actionManager_(actionManager), config_(config), manager_(languageManager) {
    setObjectName(QStringLiteral("grid_layout_section"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    auto* form = new QVBoxLayout;
    form->setSpacing(8);
    stack->addLayout(form);

    // Grid size.
    QVBoxLayout* grid = formSection(LocalizationKey("grid_layout"), this, form, manager_);
    const auto stepperRow = [&](const char* key, QSpinBox* box) {
        auto* row = new QHBoxLayout;
        auto* name = label(QString::fromLatin1(key), this, manager_);
        row->addLayout(atLeastWide(name, 80));
        row->addWidget(box);
        row->addStretch(1);
        grid->addLayout(row);
    };
    colsStepper_ = stepper(minCols, maxCols, this);
    colsStepper_->setObjectName(QStringLiteral("columns_stepper"));
    stepperRow(LocalizationKey("columns"), colsStepper_);
    rowsStepper_ = stepper(minRows, maxRows, this);
    rowsStepper_->setObjectName(QStringLiteral("rows_stepper"));
    stepperRow(LocalizationKey("rows"), rowsStepper_);
    summary_ = label(LocalizationKey("grid_summary"), this, manager_, TextStyle::caption, true);
    grid->addWidget(summary_);

    resizeButton_ = button(LocalizationKey("resize_grid"), this, manager_);
    resizeButton_->setDefault(false);
    grid->addWidget(resizeButton_, 0, Qt::AlignLeading);

    auto* box = new TintedBox(orange(), this);
    box->setObjectName(QStringLiteral("shrink_confirmation"));
    box->setContentsMargins(12, 12, 12, 12);
    auto* warning = new QVBoxLayout(box);
    warning->setSpacing(12);
    auto* firstLine = new QHBoxLayout;
    firstLine->addWidget(symbolLabel(QStringLiteral("exclamationmark.triangle.fill"), 13, orange(), box));
    auto* message = description(LocalizationKey("making_grid_smaller_warning"), box, manager_);
    firstLine->addWidget(message, 1);
    warning->addLayout(firstLine);
    auto* secondLine = new QHBoxLayout;
    secondLine->setSpacing(12);
    resizeAnywayButton_ = button(LocalizationKey("resize_anyway"), box, manager_);
    cancelButton_ = button(LocalizationKey("cancel"), box, manager_);
    secondLine->addWidget(resizeAnywayButton_);
    secondLine->addWidget(cancelButton_);
    secondLine->addStretch(1);
    warning->addLayout(secondLine);
    confirmation_ = box;
    grid->addWidget(confirmation_);

    // Icon size.
    QVBoxLayout* icons = formSection(LocalizationKey("icon_size"), this, form, manager_);
    iconSize_ = sliderRow(
        LocalizationKey("icon_size"), this, [this] { return config_.preferredIconSize(); },
        [this](double v) { config_.setPreferredIconSize(v); }, 48, 192, 4, false);
    icons->addWidget(iconSize_.row);
    icons->addWidget(description(LocalizationKey("icon_size_fit_description"), this, manager_));

    // Labels.
    QVBoxLayout* labels = formSection(LocalizationKey("labels"), this, form, manager_);
    showLabels_ = toggle(LocalizationKey("show_labels"), this, manager_);
    labels->addWidget(showLabels_);
    fontSize_ = sliderRow(
        LocalizationKey("app_label_font_size"), this, [this] { return config_.appLabelFontSize(); },
        [this](double v) { config_.setAppLabelFontSize(v); }, 8, 24, 1, false);
    labels->addWidget(fontSize_.row);
    customColorRow_ = new QWidget(this);
    auto* colorRow = new QHBoxLayout(customColorRow_);
    colorRow->setContentsMargins(0, 0, 0, 0);
    customColor_ = toggle(LocalizationKey("custom_label_color"), customColorRow_, manager_);
    colorRow->addWidget(customColor_);
    colorRow->addStretch(1);
    labelColorWell_ =
        new PositionedColorPicker([this] { return config_.appLabelColor(); },
                                  [this](const QColor& c) { config_.setAppLabelColor(c); }, customColorRow_);
    labelColorWell_->setObjectName(QStringLiteral("label_color_well"));
    colorRow->addWidget(labelColorWell_);
    labels->addWidget(customColorRow_);

    // Side padding.
    QVBoxLayout* paddingSection = formSection(QString(), this, form, manager_);
    padding_ = sliderRow(
        LocalizationKey("side_padding"), this, [this] { return padding(); },
        [this](double v) { setPadding(v); }, 0, 25, 0.5, true);
    paddingSection->addWidget(padding_.row);
    form->addStretch(1);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(0, 8, 0, 8);
    bar->addStretch(1);
    resetButton_ = button(LocalizationKey("reset_to_defaults"), this, manager_);
    bar->addWidget(resetButton_);
    stack->addLayout(bar);

    connect(colsStepper_, &QSpinBox::valueChanged, this, [this](int v) {
        newCols_ = v;
        updateGridControls();
    });
    connect(rowsStepper_, &QSpinBox::valueChanged, this, [this](int v) {
        newRows_ = v;
        updateGridControls();
    });
    connect(resizeButton_, &QPushButton::clicked, this, &GridLayoutSection::requestGridResize);
    connect(resizeAnywayButton_, &QPushButton::clicked, this, &GridLayoutSection::confirmGridResize);
    connect(cancelButton_, &QPushButton::clicked, this, &GridLayoutSection::cancelGridResize);
    connect(resetButton_, &QPushButton::clicked, this, &GridLayoutSection::resetGridLayoutDefaults);
    connect(showLabels_, &QCheckBox::toggled, this, [this](bool on) { config_.setShowAppLabels(on); });
    connect(customColor_, &QCheckBox::toggled, this, [this](bool on) { config_.setUseCustomLabelColor(on); });
    for (auto signal :
         {&Configuration::preferredIconSizeChanged, &Configuration::appLabelFontSizeChanged,
          &Configuration::showAppLabelsChanged, &Configuration::useCustomLabelColorChanged,
          &Configuration::appLabelColorChanged, &Configuration::windowModeChanged,
          &Configuration::windowSidePaddingPercentChanged, &Configuration::pageSidePaddingPercentChanged}) {
        connect(&config_, signal, this, &GridLayoutSection::syncFromConfig);
    }
    updateGridControls();
    syncFromConfig();
}

GridLayoutSection::SliderRow GridLayoutSection::sliderRow(const QString& key, QWidget* parent,
                                                          std::function<double()> get,
                                                          std::function<void(double)> set, double lower,
                                                          double upper, double step, bool percent) {
    SliderRow r;
    r.row = new QWidget(parent);
    r.row->setObjectName(key + QStringLiteral("_row"));
    auto* line = new QHBoxLayout(r.row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(label(key, r.row, manager_));
    line->addStretch(1);
    auto* content = new QWidget(r.row);
    content->setMaximumWidth(260);
    auto* inner = new QHBoxLayout(content);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(12);
    // One position per step of the setting, so the arrows, Page Up/Down and
    // the wheel move by whole steps.
    r.slider = new PreferenceSlider(content);
    r.slider->setObjectName(key + QStringLiteral("_slider"));
    r.slider->setRange(0, int(std::lround((upper - lower) / step)));
    r.slider->setSingleStep(1);
    r.slider->setPageStep(std::max(1, r.slider->maximum() / 10));
    r.value = new QLabel(content);
    r.value->setTextFormat(Qt::PlainText);
    r.value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    r.value->setFixedWidth(48);
    OnboardingStyle::setTextColor(r.value, OnboardingStyle::secondaryColor(this));
    inner->addWidget(r.slider, 1);
    inner->addWidget(r.value);
    line->addWidget(content, 1);

    QSlider* slider = r.slider;
    QLabel* value = r.value;
    const auto refresh = [=] {
        const double v = get();
        const QSignalBlocker block(slider);
        slider->setValue(int(std::lround((std::clamp(v, lower, upper) - lower) / step)));
        value->setText(formatValue(v, percent));
    };
    sliderRefreshers_.push_back(refresh);
    connect(r.slider, &QSlider::valueChanged, this, [=](int position) {
        set(snapToStep(lower + position * step, lower, upper, step));
        refresh();
    });
    refresh();
    return r;
}

double GridLayoutSection::snapToStep(double value, double lower, double upper, double step) {
    const double k = std::round((value - lower) / step); // halves away from zero
    double w = k * step + lower;
    if (!(w >= lower)) { // also NaN
        w = lower;
    }
    if (w > upper) {
        w = upper;
    }
    return w;
}

QString GridLayoutSection::formatValue(double value, bool percent) {
    const QLocale locale;
    if (percent) {
        const double shown = std::round(value * 10) / 10;
        QString text = locale.toString(shown, 'f', 1);
        if (shown == std::round(shown)) {
            text = locale.toString(shown, 'f', 0);
        }
        return text + locale.percent();
    }
    return locale.toString(value, 'f', 0);
}

double GridLayoutSection::padding() const {
    return config_.windowMode() == WindowMode::window ? config_.windowSidePaddingPercent()
                                                      : config_.pageSidePaddingPercent();
}

void GridLayoutSection::setPadding(double value) {
    if (config_.windowMode() == WindowMode::window) {
        config_.setWindowSidePaddingPercent(value);
    } else {
        config_.setPageSidePaddingPercent(value);
    }
}

void GridLayoutSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!appeared_) {
        appeared_ = true;
        loadCurrentGrid();
    }
}

void GridLayoutSection::loadCurrentGrid() {
    originalRows_ = boundedInt(config_.MAX_ROWS());
    originalCols_ = boundedInt(config_.MAX_COLS());
    // The steppers show the nearest size they can offer.
    newRows_ = std::clamp(originalRows_, minRows, maxRows);
    newCols_ = std::clamp(originalCols_, minCols, maxCols);
    updateGridControls();
}

void GridLayoutSection::requestGridResize() {
    if (qint64(newCols_) * newRows_ < qint64(originalCols_) * originalRows_) {
        showConfirmWarning_ = true;
        updateGridControls();
        return;
    }
    applyResize();
}

void GridLayoutSection::confirmGridResize() {
    applyResize();
    showConfirmWarning_ = false;
    updateGridControls();
}

void GridLayoutSection::applyResize() {
    if (actionManager_ && !actionManager_->resizeGrid(newRows_, newCols_)) {
        // Refused (an AI change waits, say): the grid keeps its size.
        newRows_ = std::clamp(originalRows_, minRows, maxRows);
        newCols_ = std::clamp(originalCols_, minCols, maxCols);
        updateGridControls();
        return;
    }
    originalRows_ = newRows_;
    originalCols_ = newCols_;
}

void GridLayoutSection::cancelGridResize() {
    if (newRows_ != originalRows_ || newCols_ != originalCols_) {
        newRows_ = std::clamp(originalRows_, minRows, maxRows);
        newCols_ = std::clamp(originalCols_, minCols, maxCols);
    }
    showConfirmWarning_ = false;
    updateGridControls();
}

void GridLayoutSection::resetGridLayoutDefaults() {
    config_.setPreferredIconSize(128);
    config_.setAppLabelFontSize(12);
    config_.setShowAppLabels(true);
    config_.setUseCustomLabelColor(false);
    config_.setAppLabelColor(Configuration::defaultAppLabelColor());
    config_.setPageSidePaddingPercent(Configuration::defaultPageSidePaddingPercent);
    config_.setWindowSidePaddingPercent(4.0);
}

void GridLayoutSection::updateGridControls() {
    {
        const QSignalBlocker blockCols(colsStepper_);
        const QSignalBlocker blockRows(rowsStepper_);
        colsStepper_->setValue(newCols_);
        rowsStepper_->setValue(newRows_);
    }
    summary_->setArguments({qlonglong(newCols_), qlonglong(newRows_), qlonglong(newCols_) * newRows_});
    resizeButton_->setVisible(!showConfirmWarning_);
    confirmation_->setVisible(showConfirmWarning_);
}

void GridLayoutSection::syncFromConfig() {
    for (const auto& refresh : sliderRefreshers_) {
        refresh();
    }
    {
        const QSignalBlocker block(showLabels_);
        showLabels_->setChecked(config_.showAppLabels());
    }
    {
        const QSignalBlocker block(customColor_);
        customColor_->setChecked(config_.useCustomLabelColor());
    }
    fontSize_.row->setVisible(config_.showAppLabels());
    customColorRow_->setVisible(config_.showAppLabels());
    labelColorWell_->setVisible(config_.useCustomLabelColor());
    labelColorWell_->refresh();
}

} // namespace mosaro
