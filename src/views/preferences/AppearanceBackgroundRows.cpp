// The background and groups sections of the appearance tab.

#include "platform/Dialogs.h"
#include "views/preferences/AppearanceSection.h"
#include "views/preferences/PositionedColorPicker.h"
#include "views/preferences/PreferenceSlider.h"
#include "views/preferences/PreferencesWidgets.h"

#include <QFileInfo>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QVBoxLayout>

#include <cmath>
#include <cstdio>

namespace mosaro {

using namespace PreferencesWidgets;
using TextStyle = OnboardingStyle::TextStyle;

namespace {

// A QSlider holds whole numbers, so an opacity from 0 to 1 is spread over 1000 steps: 0.3 is
// position 300, and one step is 0.001.
constexpr int opacityResolution = 1000;

// Flushes after each line, because stdout sent to a pipe or a file is buffered and the line would
// show up late.
void say(const QString& line) {
    std::fputs(qUtf8Printable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

ReactiveLocalizedText* smallLabel(const QString& key, QWidget* parent, LanguageManager& manager,
                                  bool secondary) {
    return label(key, parent, manager, secondary ? TextStyle::subheadline : TextStyle::body, secondary);
}

} // namespace

// Caption on the left, colour well on the right. The well parameter must not be null, as it is
// written without a check. The row is returned outside any layout, so the caller has to add it to
// one.
QWidget* AppearanceSection::colorRow(const QString& key, std::function<QColor()> get,
                                     std::function<void(const QColor&)> set, PositionedColorPicker** well) {
    auto* row = new QWidget(this);
    row->setObjectName(key + QStringLiteral("_row"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(label(key, row, manager_));
    line->addStretch(1);
    *well = new PositionedColorPicker(std::move(get), std::move(set), row);
    (*well)->setObjectName(key + QStringLiteral("_well"));
    line->addWidget(*well);
    PositionedColorPicker* picker = *well;
    // Captures the picker itself and not the out parameter, which is gone by the time sync runs
    // this. The picker is a child of the row, which the section owns, so it stays valid while the
    // row does.
    refreshers_.push_back([picker] { picker->refresh(); });
    return row;
}

// Both functions are kept after this call: get in a refresher, set in the slider's connection.
// Whatever they capture must live as long as the section, and they should look up the current mode
// on each call.
AppearanceSection::OpacityBlock AppearanceSection::opacityBlock(std::function<double()> get,
                                                                std::function<void(double)> set) {
    OpacityBlock b;
    b.block = new QWidget(this);
    auto* column = new QVBoxLayout(b.block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(smallLabel(LocalizationKey("transparency"), b.block, manager_, false));
    auto* row = new QHBoxLayout;
    row->addWidget(smallLabel(LocalizationKey("transparent"), b.block, manager_, true));
    b.slider = new PreferenceSlider(b.block);
    b.slider->setRange(0, opacityResolution);
    // Continuous, but the keys and the wheel move it by a hundredth.
    b.slider->setSingleStep(opacityResolution / 100);
    b.slider->setPageStep(opacityResolution / 10);
    row->addWidget(b.slider, 1);
    row->addWidget(smallLabel(LocalizationKey("opaque"), b.block, manager_, true));
    column->addLayout(row);
    QSlider* slider = b.slider;
    refreshers_.push_back([slider, get] {
        // Without the blocker, setValue would emit valueChanged and save the rounded position as
        // if the user had moved the slider: a stored 0.3337 shows as 334 and would be written back
        // as 0.334.
        const QSignalBlocker block(slider);
        // Clamped first, so a stored 1.2 shows as 1000 and a negative value as 0. Rounded because
        // a fraction times 1000 can land just under a whole number, where a plain cast would show
        // one step too little.
        slider->setValue(int(std::lround(std::clamp(get(), 0.0, 1.0) * opacityResolution)));
    });
    // The cast makes this a division of doubles: position 250 gives 0.25, where whole numbers
    // would give 0 for everything below 1000.
    connect(b.slider, &QSlider::valueChanged, this,
            [set](int position) { set(double(position) / opacityResolution); });
    return b;
}

// Creates the controls of all the modes at once and leaves it to the refresher at the end to show
// the right ones. Meant to run once, before the first sync; a second run would add everything
// again.
void AppearanceSection::buildBackground(QVBoxLayout* form) {
    QVBoxLayout* rows = formSection(LocalizationKey("background"), this, form, manager_);
    auto* styleRow = new QHBoxLayout;
    styleRow->addWidget(label(LocalizationKey("background_style"), this, manager_));
    styleRow->addStretch(1);
    backgroundPicker_ = new LocalizedPicker(
        {LocalizationKey("liquid_glass"), LocalizationKey("custom_image"), LocalizationKey("solid_color")},
        this, manager_);
    backgroundPicker_->setObjectName(QStringLiteral("background_style_picker"));
    styleRow->addWidget(backgroundPicker_);
    rows->addLayout(styleRow);
    // The entry's position is the index into the enum's cases, so the labels above must stay in
    // the order of BackgroundMode. A new case needs its label in the same place.
    connect(backgroundPicker_, &QComboBox::currentIndexChanged, this,
            [this](int index) { config_.setBackgroundMode(enumAllCases<BackgroundMode>()[size_t(index)]); });

    // Each mode keeps its own colour and opacity; the rows edit the current one.
    const auto glass = [this] { return config_.backgroundMode() == BackgroundMode::liquidGlass; };
    // The mode is looked up on each call, so one well serves both colours. After a switch from
    // liquid glass to solid colour, the next refresh shows the solid colour and the other stays
    // stored.
    backgroundColorRow_ = colorRow(
        LocalizationKey("background_color"),
        [this, glass] {
            // In custom image mode this also falls to the solid colour, but the row is hidden
            // then, so the user can't edit it there.
            return glass() ? config_.liquidGlassBackgroundColor() : config_.solidBackgroundColor();
        },
        [this, glass](const QColor& c) {
            glass() ? config_.setLiquidGlassBackgroundColor(c) : config_.setSolidBackgroundColor(c);
        },
        &backgroundColorWell_);
    rows->addWidget(backgroundColorRow_);
    backgroundOpacity_ = opacityBlock(
        [this, glass] {
            return glass() ? config_.liquidGlassBackgroundOpacity() : config_.solidBackgroundOpacity();
        },
        [this, glass](double v) {
            glass() ? config_.setLiquidGlassBackgroundOpacity(v) : config_.setSolidBackgroundOpacity(v);
        });
    backgroundOpacity_.block->setObjectName(QStringLiteral("background_opacity"));
    rows->addWidget(backgroundOpacity_.block);

    customImageBlock_ = new QWidget(this);
    customImageBlock_->setObjectName(QStringLiteral("custom_image_block"));
    auto* block = new QVBoxLayout(customImageBlock_);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(8);
    auto* buttons = new QHBoxLayout;
    chooseImage_ = button(LocalizationKey("choose_image"), customImageBlock_, manager_);
    removeImage_ = button(LocalizationKey("remove_custom_image"), customImageBlock_, manager_);
    buttons->addWidget(chooseImage_);
    buttons->addWidget(removeImage_);
    buttons->addStretch(1);
    block->addLayout(buttons);
    currentImage_ = new QLabel(customImageBlock_);
    currentImage_->setObjectName(QStringLiteral("current_image_caption"));
    // With the default automatic format, a file name that looks like markup would be drawn as rich
    // text and not as it is written.
    currentImage_->setTextFormat(Qt::PlainText);
    currentImage_->setFont(OnboardingStyle::font(font(), TextStyle::caption));
    OnboardingStyle::setTextColor(currentImage_, OnboardingStyle::secondaryColor(this));
    block->addWidget(currentImage_);
    blurToggle_ = toggle(LocalizationKey("blur_image"), customImageBlock_, manager_);
    block->addWidget(blurToggle_);
    rows->addWidget(customImageBlock_);
    connect(chooseImage_, &QPushButton::clicked, this, &AppearanceSection::chooseImage);
    // Clears only the setting. The caption and this button are hidden by the refresher below, when
    // the name's change signal leads to sync.
    connect(removeImage_, &QPushButton::clicked, this,
            [this] { config_.setCustomBackgroundImageName(std::nullopt); });
    connect(blurToggle_, &QCheckBox::toggled, this, [this](bool on) { config_.setBlurCustomBackground(on); });
    // The caption's words follow the language; the name stays as stored.
    connect(&manager_, &LanguageManager::currentLanguageChanged, this,
            &AppearanceSection::showCurrentImageName);

    refreshers_.push_back([this] {
        const BackgroundMode mode = config_.backgroundMode();
        // Uses the enum's numeric value as the index, the reverse of the lookup in the change
        // handler. The two agree only while the cases are numbered from 0 in the order of the
        // labels.
        backgroundPicker_->setIndexSilently(int(mode));
        const bool image = mode == BackgroundMode::customImage;
        backgroundColorRow_->setVisible(!image);
        backgroundOpacity_.block->setVisible(!image);
        customImageBlock_->setVisible(image);
        const auto name = config_.customBackgroundImageName();
        removeImage_->setVisible(name.has_value());
        currentImage_->setVisible(name.has_value());
        showCurrentImageName();
        // setChecked emits toggled when the state changes, which would write the setting back in
        // the middle of a refresh.
        const QSignalBlocker block(blurToggle_);
        blurToggle_->setChecked(config_.blurCustomBackground());
    });
}

// Runs on a refresh and on a language change, so it must work with no image chosen: the text is
// then emptied.
void AppearanceSection::showCurrentImageName() {
    const auto name = config_.customBackgroundImageName();
    currentImage_->setText(
        name ? formatLocalized(manager_.localizedString(LocalizationKey("background_current_image")), {*name})
             : QString());
}

// Follows the pattern of buildBackground, but both styles have a colour and an opacity, so no row
// has to be hidden.
void AppearanceSection::buildGroups(QVBoxLayout* form) {
    QVBoxLayout* rows = formSection(LocalizationKey("groups"), this, form, manager_);
    compactGroupToggle_ = toggle(LocalizationKey("compact_group_view"), this, manager_);
    rows->addWidget(compactGroupToggle_);
    auto* styleRow = new QHBoxLayout;
    styleRow->addWidget(label(LocalizationKey("group_background_style"), this, manager_));
    styleRow->addStretch(1);
    groupStylePicker_ = new LocalizedPicker({LocalizationKey("liquid_glass"), LocalizationKey("solid_color")},
                                            this, manager_);
    groupStylePicker_->setObjectName(QStringLiteral("group_background_style_picker"));
    styleRow->addWidget(groupStylePicker_);
    rows->addLayout(styleRow);
    connect(compactGroupToggle_, &QCheckBox::toggled, this,
            [this](bool on) { config_.setCompactGroupView(on); });
    // Index 1 is solid colour and anything else counts as liquid glass, even the -1 a combo box
    // reports when nothing is selected. The refresher below maps the other way and must change
    // with this.
    connect(groupStylePicker_, &QComboBox::currentIndexChanged, this, [this](int index) {
        config_.setGroupBackgroundStyle(index == 1 ? GroupBackgroundStyle::solidColor
                                                   : GroupBackgroundStyle::liquidGlass);
    });

    const auto glass = [this] { return config_.groupBackgroundStyle() == GroupBackgroundStyle::liquidGlass; };
    rows->addWidget(colorRow(
        LocalizationKey("group_color"),
        [this, glass] { return glass() ? config_.liquidGlassGroupColor() : config_.solidGroupColor(); },
        [this, glass](const QColor& c) {
            glass() ? config_.setLiquidGlassGroupColor(c) : config_.setSolidGroupColor(c);
        },
        &groupColorWell_));
    groupOpacity_ = opacityBlock(
        [this, glass] { return glass() ? config_.liquidGlassGroupOpacity() : config_.solidGroupOpacity(); },
        [this, glass](double v) {
            glass() ? config_.setLiquidGlassGroupOpacity(v) : config_.setSolidGroupOpacity(v);
        });
    groupOpacity_.block->setObjectName(QStringLiteral("group_opacity"));
    rows->addWidget(groupOpacity_.block);

    refreshers_.push_back([this] {
        const QSignalBlocker block(compactGroupToggle_);
        compactGroupToggle_->setChecked(config_.compactGroupView());
        groupStylePicker_->setIndexSilently(
            config_.groupBackgroundStyle() == GroupBackgroundStyle::solidColor ? 1 : 0);
    });
}

// Asks for an image and hands the answer on. The flag is true only while the panel runs; it is
// cleared before the import, so it is already false when a failure alert appears.
void AppearanceSection::chooseImage() {
    showImagePicker_ = true;
    Dialogs::FilePanel panel;
    panel.kind = Dialogs::FilePanel::Kind::open;
    panel.title = manager_.localizedString(QStringLiteral("choose_image"));
    panel.allowedExtensions = {QStringLiteral("png"),  QStringLiteral("jpg"),  QStringLiteral("jpeg"),
                               QStringLiteral("gif"),  QStringLiteral("bmp"),  QStringLiteral("tif"),
                               QStringLiteral("tiff"), QStringLiteral("webp"), QStringLiteral("heic"),
                               QStringLiteral("icns"), QStringLiteral("svg")};
    const std::optional<QString> chosen = Dialogs::runFilePanel(panel);
    showImagePicker_ = false;
    importCustomBackground(chosen);
}

// No path means that nothing was chosen, and nothing changes. Success needs no step here either,
// as the controls follow the configuration's signals.
void AppearanceSection::importCustomBackground(const std::optional<QString>& path) {
    if (!path) {
        return;
    }
    if (!config_.importBackgroundImage(*path)) {
        say(QStringLiteral("Failed to set custom background image"));
        // The previous picture and its name stay; the user is told why
        // nothing changed.
        Dialogs::showAlert(
            {manager_.localizedString(LocalizationKey("background_image_failed_title")),
             formatLocalized(manager_.localizedString(LocalizationKey("background_image_failed_message")),
                             {QFileInfo(*path).fileName()}),
             Dialogs::Alert::Style::warning,
             {QStringLiteral("OK")}});
    }
}

} // namespace mosaro
