#pragma once

// The settings store: 28 settings loaded once from the user defaults, written
// back on every assignment, with notifications for the layout-relevant ones.
// Every assignment (also of an unchanged value) announces objectWillChange,
// stores, writes the user defaults, emits the setting's own changed signal and
// then posts its notifications, in that order.

#include "settings/Luminance.h"
#include "settings/SettingsEnums.h"

#include <QColor>
#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <atomic>
#include <optional>

class QScreen;

namespace mosaro {

class UserDefaults;

class Configuration : public QObject {
    Q_OBJECT
    Q_PROPERTY(qint64 MAX_ROWS READ MAX_ROWS WRITE setMAX_ROWS NOTIFY MAX_ROWSChanged)
    Q_PROPERTY(qint64 MAX_COLS READ MAX_COLS WRITE setMAX_COLS NOTIFY MAX_COLSChanged)
    Q_PROPERTY(QColor liquidGlassBackgroundColor READ liquidGlassBackgroundColor WRITE
                   setLiquidGlassBackgroundColor NOTIFY liquidGlassBackgroundColorChanged)
    Q_PROPERTY(double liquidGlassBackgroundOpacity READ liquidGlassBackgroundOpacity WRITE
                   setLiquidGlassBackgroundOpacity NOTIFY liquidGlassBackgroundOpacityChanged)
    Q_PROPERTY(QColor solidBackgroundColor READ solidBackgroundColor WRITE setSolidBackgroundColor NOTIFY
                   solidBackgroundColorChanged)
    Q_PROPERTY(double solidBackgroundOpacity READ solidBackgroundOpacity WRITE setSolidBackgroundOpacity
                   NOTIFY solidBackgroundOpacityChanged)
    Q_PROPERTY(bool blurCustomBackground READ blurCustomBackground WRITE setBlurCustomBackground NOTIFY
                   blurCustomBackgroundChanged)
    Q_PROPERTY(
        bool compactGroupView READ compactGroupView WRITE setCompactGroupView NOTIFY compactGroupViewChanged)
    Q_PROPERTY(QColor liquidGlassGroupColor READ liquidGlassGroupColor WRITE setLiquidGlassGroupColor NOTIFY
                   liquidGlassGroupColorChanged)
    Q_PROPERTY(double liquidGlassGroupOpacity READ liquidGlassGroupOpacity WRITE setLiquidGlassGroupOpacity
                   NOTIFY liquidGlassGroupOpacityChanged)
    Q_PROPERTY(
        QColor solidGroupColor READ solidGroupColor WRITE setSolidGroupColor NOTIFY solidGroupColorChanged)
    Q_PROPERTY(double solidGroupOpacity READ solidGroupOpacity WRITE setSolidGroupOpacity NOTIFY
                   solidGroupOpacityChanged)
    Q_PROPERTY(bool autoHideTopControls READ autoHideTopControls WRITE setAutoHideTopControls NOTIFY
                   autoHideTopControlsChanged)
    Q_PROPERTY(double windowSidePaddingPercent READ windowSidePaddingPercent WRITE setWindowSidePaddingPercent
                   NOTIFY windowSidePaddingPercentChanged)
    Q_PROPERTY(double pageSidePaddingPercent READ pageSidePaddingPercent WRITE setPageSidePaddingPercent
                   NOTIFY pageSidePaddingPercentChanged)
    Q_PROPERTY(double preferredIconSize READ preferredIconSize WRITE setPreferredIconSize NOTIFY
                   preferredIconSizeChanged)
    Q_PROPERTY(double appLabelFontSize READ appLabelFontSize WRITE setAppLabelFontSize NOTIFY
                   appLabelFontSizeChanged)
    Q_PROPERTY(bool showAppLabels READ showAppLabels WRITE setShowAppLabels NOTIFY showAppLabelsChanged)
    Q_PROPERTY(bool useLocalizedAppNames READ useLocalizedAppNames WRITE setUseLocalizedAppNames NOTIFY
                   useLocalizedAppNamesChanged)
    Q_PROPERTY(bool useCustomLabelColor READ useCustomLabelColor WRITE setUseCustomLabelColor NOTIFY
                   useCustomLabelColorChanged)
    Q_PROPERTY(QColor appLabelColor READ appLabelColor WRITE setAppLabelColor NOTIFY appLabelColorChanged)

public:
    // Loads every setting from defaults (see Configuration.cpp for the rules).
    explicit Configuration(UserDefaults& defaults, QObject* parent = nullptr);

    // The one store of the process, over the standard user defaults.
    static Configuration& shared();

    // Notification names posted by the store.
    static constexpr const char* itemSizingChangedNotification = "ItemSizingChanged";
    static constexpr const char* labelSettingsChangedNotification = "LabelSettingsChanged";
    static constexpr const char* groupBackgroundStyleChangedNotification = "GroupBackgroundStyleChanged";

    // Fixed default colours.
    static QColor defaultLiquidGlassBackgroundColor();
    static QColor defaultSolidBackgroundColor();
    static QColor defaultSolidGroupColor();
    static QColor defaultAppLabelColor();
    // Black under a dark appearance, else white; computed at each call.
    static QColor defaultLiquidGlassGroupColor();
    static constexpr double defaultPageSidePaddingPercent = 12.842592592592592;

    // Settings, in table order.
    qint64 MAX_ROWS() const { return maxRows_; }
    qint64 MAX_COLS() const { return maxCols_; }
    OptimizationMode optimizationMode() const { return optimizationMode_; }
    BackgroundMode backgroundMode() const { return backgroundMode_; }
    QColor liquidGlassBackgroundColor() const { return liquidGlassBackgroundColor_; }
    double liquidGlassBackgroundOpacity() const { return liquidGlassBackgroundOpacity_; }
    QColor solidBackgroundColor() const { return solidBackgroundColor_; }
    double solidBackgroundOpacity() const { return solidBackgroundOpacity_; }
    WindowMode windowMode() const { return windowMode_; }
    std::optional<QString> customBackgroundImageName() const { return customBackgroundImageName_; }
    bool blurCustomBackground() const { return blurCustomBackground_; }
    bool compactGroupView() const { return compactGroupView_; }
    GroupBackgroundStyle groupBackgroundStyle() const { return groupBackgroundStyle_; }
    QColor liquidGlassGroupColor() const { return liquidGlassGroupColor_; }
    double liquidGlassGroupOpacity() const { return liquidGlassGroupOpacity_; }
    QColor solidGroupColor() const { return solidGroupColor_; }
    double solidGroupOpacity() const { return solidGroupOpacity_; }
    bool autoHideTopControls() const { return autoHideTopControls_; }
    PageSelectorStyle pageSelectorStyle() const { return pageSelectorStyle_; }
    MenuBarIconStyle menuBarIconStyle() const { return menuBarIconStyle_; }
    double windowSidePaddingPercent() const { return windowSidePaddingPercent_; }
    double pageSidePaddingPercent() const { return pageSidePaddingPercent_; }
    double preferredIconSize() const { return preferredIconSize_; }
    double appLabelFontSize() const { return appLabelFontSize_; }
    bool showAppLabels() const { return showAppLabels_; }
    bool useLocalizedAppNames() const { return useLocalizedAppNames_.load(); }
    bool useCustomLabelColor() const { return useCustomLabelColor_; }
    QColor appLabelColor() const { return appLabelColor_; }

    void setMAX_ROWS(qint64 value);
    void setMAX_COLS(qint64 value);
    void setOptimizationMode(OptimizationMode value);
    void setBackgroundMode(BackgroundMode value);
    void setLiquidGlassBackgroundColor(const QColor& value);
    void setLiquidGlassBackgroundOpacity(double value);
    void setSolidBackgroundColor(const QColor& value);
    void setSolidBackgroundOpacity(double value);
    void setWindowMode(WindowMode value);
    void setCustomBackgroundImageName(const std::optional<QString>& value);
    void setBlurCustomBackground(bool value);
    void setCompactGroupView(bool value);
    void setGroupBackgroundStyle(GroupBackgroundStyle value);
    void setLiquidGlassGroupColor(const QColor& value);
    void setLiquidGlassGroupOpacity(double value);
    void setSolidGroupColor(const QColor& value);
    void setSolidGroupOpacity(double value);
    void setAutoHideTopControls(bool value);
    void setPageSelectorStyle(PageSelectorStyle value);
    void setMenuBarIconStyle(MenuBarIconStyle value);
    void setWindowSidePaddingPercent(double value);
    void setPageSidePaddingPercent(double value);
    void setPreferredIconSize(double value);
    void setAppLabelFontSize(double value);
    void setShowAppLabels(bool value);
    void setUseLocalizedAppNames(bool value);
    void setUseCustomLabelColor(bool value);
    void setAppLabelColor(const QColor& value);

    // Measured width of the category page selector; not stored.
    double categorySelectorWidth() const { return categorySelectorWidth_; }
    void setCategorySelectorWidth(double width) { categorySelectorWidth_ = width; }

    // How light the background picture on show is, part by part, measured
    // when it is set; not stored. None while no picture is shown.
    const std::optional<Luminance::Map>& backgroundPictureLightness() const {
        return backgroundPictureLightness_;
    }
    void setBackgroundPictureLightness(std::optional<Luminance::Map> lightness);
    // Its mean luminance; setting one stands for a picture of one lightness.
    std::optional<double> backgroundPictureLuminance() const;
    void setBackgroundPictureLuminance(std::optional<double> luminance);

    // Derived values.
    double labelHeight() const;
    // The user's label colour when one is set, else the window's label colour.
    QColor effectiveLabelColor() const;
    // The window's own background as far as it is known: the plain colour or
    // the glass pane's tint over the system's window colour, or a grey as light
    // as the picture on show. With an area of the window (unit coordinates,
    // 0 to 1 both ways), as light as the part of the picture beneath it.
    QColor windowBackgroundColor(const QRectF& area = QRectF()) const;
    // The window's appearance: dark when its plain colour or picture is dark,
    // the system's appearance for the glass pane (or no picture yet); with an
    // area, dark when the part of the picture beneath it is.
    bool windowIsDark(const QRectF& area = QRectF()) const;
    // The system's label colour for the window's appearance, or for an area
    // of it: titles and glyphs drawn on the window's background.
    QColor windowLabelColor(const QRectF& area = QRectF()) const;
    // The smallest window in window mode; the width is capped to the screen's
    // available width when one is given.
    QSizeF minimumWindowSize(std::optional<double> screenAvailableWidth = std::nullopt) const;
    QSizeF minimumWindowSize(const QScreen* screen) const;
    QColor effectiveGroupColor() const;
    double effectiveGroupOpacity() const;

    // Background images.
    std::optional<QString> customBackgroundImagePath() const;
    // "BackgroundImages" in the user's Application Support folder, created
    // when missing; nothing when it cannot be made.
    std::optional<QString> backgroundImagesDirectory() const;
    // Copies the chosen image into the folder and makes it the background,
    // deleting the previous copy; only a picture that decodes is taken.
    // False, with nothing changed, when it is not taken.
    bool importBackgroundImage(const QString& sourcePath);

signals:
    // Announced before any setting changes.
    void objectWillChange();
    void MAX_ROWSChanged();
    void MAX_COLSChanged();
    void optimizationModeChanged();
    void backgroundModeChanged();
    void liquidGlassBackgroundColorChanged();
    void liquidGlassBackgroundOpacityChanged();
    void solidBackgroundColorChanged();
    void solidBackgroundOpacityChanged();
    void windowModeChanged();
    void customBackgroundImageNameChanged();
    void blurCustomBackgroundChanged();
    void compactGroupViewChanged();
    void groupBackgroundStyleChanged();
    void liquidGlassGroupColorChanged();
    void liquidGlassGroupOpacityChanged();
    void solidGroupColorChanged();
    void solidGroupOpacityChanged();
    void autoHideTopControlsChanged();
    void pageSelectorStyleChanged();
    void menuBarIconStyleChanged();
    void windowSidePaddingPercentChanged();
    void pageSidePaddingPercentChanged();
    void preferredIconSizeChanged();
    void appLabelFontSizeChanged();
    void showAppLabelsChanged();
    void useLocalizedAppNamesChanged();
    void useCustomLabelColorChanged();
    void appLabelColorChanged();
    // The window's appearance turned dark or light, or another picture lies
    // beneath its labels.
    void windowAppearanceChanged();

private:
    // Announces a turn of the appearance, or any change when the ground changed.
    void noteWindowAppearance(bool groundChanged = false);

    template <typename T, typename Write>
    void assign(T& field, const T& value, Write write, void (Configuration::*changed)(),
                std::initializer_list<const char*> notifications);
    void writeColor(const char* key, const QColor& color);

    UserDefaults& defaults_;

    qint64 maxRows_ = 5;
    qint64 maxCols_ = 7;
    OptimizationMode optimizationMode_ = OptimizationMode::speed;
    BackgroundMode backgroundMode_ = BackgroundMode::liquidGlass;
    QColor liquidGlassBackgroundColor_;
    double liquidGlassBackgroundOpacity_ = 0.3;
    QColor solidBackgroundColor_;
    double solidBackgroundOpacity_ = 1.0;
    WindowMode windowMode_ = WindowMode::fullScreen;
    std::optional<QString> customBackgroundImageName_;
    bool blurCustomBackground_ = true;
    bool compactGroupView_ = true;
    GroupBackgroundStyle groupBackgroundStyle_ = GroupBackgroundStyle::liquidGlass;
    QColor liquidGlassGroupColor_;
    double liquidGlassGroupOpacity_ = 0.5;
    QColor solidGroupColor_;
    double solidGroupOpacity_ = 0.7;
    bool autoHideTopControls_ = false;
    PageSelectorStyle pageSelectorStyle_ = PageSelectorStyle::circle;
    MenuBarIconStyle menuBarIconStyle_ = MenuBarIconStyle::monochrome;
    double windowSidePaddingPercent_ = 4.0;
    double pageSidePaddingPercent_ = defaultPageSidePaddingPercent;
    double preferredIconSize_ = 128.0;
    double appLabelFontSize_ = 12.0;
    bool showAppLabels_ = true;
    // Read by the application catalogue from any thread.
    std::atomic<bool> useLocalizedAppNames_{true};
    bool useCustomLabelColor_ = false;
    QColor appLabelColor_;
    double categorySelectorWidth_ = 0;
    std::optional<Luminance::Map> backgroundPictureLightness_;
    bool windowWasDark_ = false;
};

} // namespace mosaro
