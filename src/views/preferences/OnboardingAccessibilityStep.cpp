/*
 * Shows whether the accessibility permission is granted, lets the user ask for it, and watches for
 * the grant. PinchGestureMonitor holds the permission flag: the first show checks it, a repeating
 * work item checks it again, and the monitor's change signal leads to updateStatus, which
 * refreshes the card, text and button. When the poll's own check finds the permission newly
 * granted, it also brings the window to the front. The poll starts at the first show and ends when
 * the destructor cancels the pending item.
 */
#include "views/preferences/OnboardingAccessibilityStep.h"

#include "platform/AppActivation.h"
#include "settings/ReactiveLocalizedText.h"
#include "shell/KeyableWindow.h"
#include "shell/PinchGestureMonitor.h"
#include "shell/ShellBridge.h"
#include "views/overlays/SymbolImage.h"
#include "views/preferences/OnboardingStyle.h"

#include <QPainter>
#include <QPointer>
#include <QVariantAnimation>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace mosaro {

using namespace OnboardingStyle;

namespace {

const QColor systemGreen(52, 199, 89);
const QColor systemOrange(255, 149, 0);

QColor withAlpha(QColor color, qreal alpha) {
    color.setAlphaF(float(alpha));
    return color;
}

// A rounded card tinted with one colour; a new colour fades in over 0.2 s.
class StatusCard : public QWidget {
public:
    explicit StatusCard(QWidget* parent) : QWidget(parent) {
        fade_.setDuration(200);
        fade_.setEasingCurve(QEasingCurve::InOutQuad);
        QObject::connect(&fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            color_ = value.value<QColor>();
            update();
        });
    }

    // Sets the colour at once when there is nothing to fade from, either because no colour was set
    // yet or because the card is not visible. Otherwise the fade starts from color_, which the
    // running animation keeps up to date, so an interrupted fade goes on from the shade it had
    // reached.
    void setColor(const QColor& color) {
        if (!color_.isValid() || !isVisible()) {
            color_ = color;
            update();
            return;
        }
        fade_.stop();
        fade_.setStartValue(color_);
        fade_.setEndValue(color);
        fade_.start();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(withAlpha(color_, 0.15));
        p.setPen(QPen(withAlpha(color_, 0.4), 1));
        // The half-pixel inset keeps the 1-pixel border inside the widget: for a width of 100 the
        // outline runs from 0.5 to 99.5 and the pen covers 0 to 100.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }

private:
    QColor color_;
    QVariantAnimation fade_;
};

} // namespace

// With neither feature enabled the hot corner text is used as well, since hotCornerEnabled is not
// looked at when pinch is off.
const char* OnboardingAccessibilityStep::subtitleKey(bool hotCornerEnabled, bool pinchEnabled) {
    if (pinchEnabled) {
        return hotCornerEnabled ? LocalizationKey("onboarding_accessibility_subtitle_both")
                                : LocalizationKey("onboarding_accessibility_subtitle_pinch");
    }
    return LocalizationKey("onboarding_accessibility_subtitle_hot_corner");
}

OnboardingAccessibilityStep::OnboardingAccessibilityStep(bool hotCornerEnabled, bool pinchEnabled,
                                                         PinchGestureMonitor& pinchGestureMonitor,
                                                         QWidget* parent, LanguageManager& languageManager)
    : QWidget(parent), hotCornerEnabled_(hotCornerEnabled), pinchEnabled_(pinchEnabled),
      monitor_(pinchGestureMonitor) {
    setObjectName(QStringLiteral("onboarding_accessibility_step"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 8, 28, 0);
    column->setSpacing(20);
    column->addWidget(stepHeader(LocalizationKey("onboarding_accessibility_title"),
                                 QString::fromLatin1(subtitleKey(hotCornerEnabled_, pinchEnabled_)), this,
                                 languageManager));

    auto* card = new StatusCard(this);
    card->setObjectName(QStringLiteral("accessibility_status"));
    statusCard_ = card;
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    statusSymbol_ = new QLabel(card);
    statusSymbol_->setObjectName(QStringLiteral("status_symbol"));
    row->addWidget(statusSymbol_, 0, Qt::AlignVCenter);
    statusText_ = OnboardingStyle::text(LocalizationKey("accessibility_permission_required"), card,
                                        languageManager, TextStyle::callout, primaryColor(this));
    statusText_->setObjectName(QStringLiteral("status_text"));
    row->addWidget(statusText_, 1, Qt::AlignVCenter);
    column->addWidget(card);

    requestButton_ = new QPushButton(this);
    requestButton_->setObjectName(QStringLiteral("open_system_settings"));
    requestButton_->setMinimumWidth(160);
    bindLocalizedTitle(requestButton_, LocalizationKey("open_system_settings"), languageManager);
    column->addWidget(requestButton_, 0, Qt::AlignLeft);
    instructions_ = OnboardingStyle::text(LocalizationKey("onboarding_accessibility_steps"), this,
                                          languageManager, TextStyle::callout, secondaryColor(this));
    column->addWidget(instructions_);
    column->addStretch(1);
    column->addWidget(OnboardingStyle::text(LocalizationKey("onboarding_accessibility_later"), this,
                                            languageManager, TextStyle::caption, secondaryColor(this)));

    connect(requestButton_, &QPushButton::clicked, this,
            [this] { monitor_.requestAccessibilityPermission(); });
    connect(&monitor_, &PinchGestureMonitor::hasAccessibilityPermissionChanged, this,
            &OnboardingAccessibilityStep::updateStatus);
    // Runs last because it touches the card, symbol, text, button and instructions. The card has
    // no colour yet, so this first one is set without a fade.
    updateStatus();
}

OnboardingAccessibilityStep::~OnboardingAccessibilityStep() {
    // Null when the step was never shown, as no poll was started.
    if (grantPoll_) {
        grantPoll_->cancel();
    }
}

bool OnboardingAccessibilityStep::hasPermission() const {
    return monitor_.hasAccessibilityPermission();
}

void OnboardingAccessibilityStep::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (appeared_) {
        return;
    }
    appeared_ = true;
    // A permission already there is only shown; the window stays as it is.
    monitor_.checkAccessibilityPermission();
    updateStatus();
    schedulePoll();
}

// Each item checks once and then queues its successor, so one item is pending at a time and
// grantPoll_ refers to it. appeared_ lets the chain start once; a second chain would overwrite
// grantPoll_, and the destructor could then cancel just one of the two.
void OnboardingAccessibilityStep::schedulePoll() {
    QPointer<OnboardingAccessibilityStep> self(this);
    grantPoll_ = std::make_shared<WorkItem>([self] {
        if (self) {
            self->checkGrant();
            self->schedulePoll();
        }
    });
    MainQueue::asyncAfter(grantPollInterval, grantPoll_);
}

// Reacts to the change from missing to granted seen by its own check. If the flag is already true,
// for instance after the check in showEvent, it returns and the window is not moved.
void OnboardingAccessibilityStep::checkGrant() {
    if (monitor_.hasAccessibilityPermission()) {
        return;
    }
    monitor_.checkAccessibilityPermission();
    if (monitor_.hasAccessibilityPermission()) {
        bringWindowForward();
    }
}

void OnboardingAccessibilityStep::bringWindowForward() {
    // The grid window is the one this step is shown in.
    QWidget* grid = window();
    // window() returns the step itself when it has no parent window, so that case and a hidden
    // window go on to ShellBridge below.
    if (grid && grid != this && grid->isVisible()) {
        if (auto* keyable = qobject_cast<KeyableWindow*>(grid)) {
            keyable->makeKeyAndOrderFront();
        } else {
            grid->raise();
            grid->activateWindow();
        }
        AppActivation::shared()->activateIgnoringOtherApps();
        return;
    }
    ShellBridge::shared()->showWindow(true, QString::fromLatin1(grantedTrigger));
}

void OnboardingAccessibilityStep::updateStatus() {
    const bool granted = monitor_.hasAccessibilityPermission();
    const QColor color = granted ? systemGreen : systemOrange;
    // The cast holds because the constructor stores a StatusCard in statusCard_. The class has no
    // Q_OBJECT, so qobject_cast cannot be used for it.
    static_cast<StatusCard*>(statusCard_)->setColor(color);
    // QFontInfo gives a point size even for a font set in pixels, where QFont::pointSizeF returns
    // -1. The symbol is 1.2 times that size: 15.6 for a 13-point font.
    statusSymbol_->setPixmap(symbolImage(granted ? QStringLiteral("checkmark.circle.fill")
                                                 : QStringLiteral("exclamationmark.triangle.fill"),
                                         QFontInfo(font()).pointSizeF() * 1.2, color));
    statusSymbol_->setProperty("symbolName",
                               granted ? "checkmark.circle.fill" : "exclamationmark.triangle.fill");
    statusText_->setKey(granted ? QString::fromLatin1(LocalizationKey("onboarding_accessibility_granted"))
                                : QString::fromLatin1(LocalizationKey("accessibility_permission_required")));
    requestButton_->setVisible(!granted);
    instructions_->setVisible(!granted);
}

} // namespace mosaro
