/*
 * Runs a numbered sequence of steps inside a fixed-width card and records the user's gesture
 * choices until a set-up choice completes it. Navigation goes through setCurrentStep, which
 * refreshes the content first and the header, buttons and card height after it. The step number is
 * turned into a kind by stepKind, and a new step widget is built when that kind differs from the
 * one on show. The two gesture selections are shared state: they decide both the number of steps
 * and what step 6 is. Completion is queued on the main queue with copied choices, so it does not
 * depend on the view.
 */
#include "views/preferences/OnboardingView.h"

#include "model/MosaroState.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "settings/Configuration.h"
#include "settings/MosaroLogger.h"
#include "settings/ReactiveLocalizedText.h"
#include "shell/AnalyticsService.h"
#include "shell/HotkeyManager.h"
#include "shell/HotkeyRecorderView.h"
#include "views/preferences/OnboardingAccessibilityStep.h"
#include "views/preferences/OnboardingAppearanceStep.h"
#include "views/preferences/OnboardingDBStep.h"
#include "views/preferences/OnboardingGesturesStep.h"
#include "views/preferences/OnboardingHotkeyStep.h"
#include "views/preferences/OnboardingLanguageStep.h"
#include "views/preferences/OnboardingStyle.h"
#include "views/preferences/OnboardingWelcomeStep.h"

#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QShortcut>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGraphicsDropShadowEffect>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace mosaro {

using namespace OnboardingStyle;

namespace {

constexpr int transitionMilliseconds = 250;

// The card: a rounded rectangle in the window background colour with a
// faint outline.
class Card : public QWidget {
public:
    explicit Card(QWidget* parent) : QWidget(parent) {
        // A click on the card, wherever its controls leave room, is the
        // card's: never a click on the window's empty space.
        setAttribute(Qt::WA_NoMousePropagation);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(palette().color(QPalette::Window));
        p.setPen(QPen(primaryColor(this, 0.1), 1));
        // A pen one unit wide is centred on its path, so the half-unit inset keeps the outline
        // inside the widget and on whole pixels.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
    }
};

// A still picture of the step that leaves.
class Snapshot : public QWidget {
public:
    Snapshot(const QPixmap& pixmap, QWidget* parent) : QWidget(parent), pixmap_(pixmap) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).drawPixmap(0, 0, pixmap_); }

private:
    QPixmap pixmap_;
};

// Holds the step on show at its full size; a new step moves in from the
// trailing edge while a picture of the old one moves out to the leading one.
class StepHost : public QWidget {
public:
    using QWidget::QWidget;

    // Takes ownership of the step and deletes the one before it. The slide is skipped for the
    // first step and while the host is hidden or has no width, as there is nothing to picture
    // then.
    void setStep(QWidget* step, bool animated) {
        const bool slide = animated && current_ && isVisible() && width() > 0;
        QPixmap leaving;
        if (slide) {
            // The picture has to be taken before the delete below, which destroys the old step at
            // once.
            leaving = current_->grab();
        }
        delete current_;
        current_ = step;
        step->setParent(this);
        step->setGeometry(rect());
        // setParent leaves a widget hidden, so it has to be shown explicitly.
        step->show();
        if (!slide) {
            return;
        }
        if (group_) {
            // Stopping also fires the old group's stateChanged handler. The step that group was
            // moving in is already deleted by now, which is why the handler holds it in a
            // QPointer.
            group_->stop(); // drops the previous picture
        }
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // With a width of 520 the picture goes from 0 to -520 while the step comes from 520 to 0;
        // in a right-to-left layout both signs turn round.
        const int trailing = rtl ? -width() : width();
        auto* snapshot = new Snapshot(leaving, this);
        snapshot->setGeometry(rect());
        snapshot->show();
        // The snapshot is the newer child and would otherwise lie above the arriving step.
        step->raise();
        auto* group = new QParallelAnimationGroup(this);
        auto* out = new QPropertyAnimation(snapshot, "pos", group);
        out->setStartValue(QPoint(0, 0));
        out->setEndValue(QPoint(-trailing, 0));
        auto* in = new QPropertyAnimation(step, "pos", group);
        in->setStartValue(QPoint(trailing, 0));
        in->setEndValue(QPoint(0, 0));
        for (auto* animation : {out, in}) {
            animation->setDuration(transitionMilliseconds);
            animation->setEasingCurve(QEasingCurve::InOutQuad);
        }
        QPointer<QWidget> arriving(step);
        // Covers a slide that ran to its end as well as one cut short: the picture goes and a step
        // that still exists lands at the origin. With the snapshot as context, the connection ends
        // when the snapshot does.
        QObject::connect(group, &QAbstractAnimation::stateChanged, snapshot,
                         [snapshot, arriving](QAbstractAnimation::State state) {
                             if (state != QAbstractAnimation::Stopped) {
                                 return;
                             }
                             snapshot->deleteLater();
                             if (arriving) {
                                 arriving->move(0, 0);
                             }
                         });
        group_ = group;
        // The group deletes itself once stopped; group_ is a QPointer and turns null then, so the
        // check before stop() stays valid.
        group->start(QAbstractAnimation::DeleteWhenStopped);
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        if (current_) {
            // Changes the size and not the position, so a slide in progress keeps its place.
            current_->resize(size());
        }
    }

private:
    QPointer<QWidget> current_;
    QPointer<QParallelAnimationGroup> group_;
};

// A plain-style button in the secondary colour.
QPushButton* plainButton(const char* key, QWidget* parent, LanguageManager& languageManager,
                         TextStyle style) {
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(key));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(font(parent->font(), style));
    setTextColor(button, secondaryColor(parent));
    bindLocalizedTitle(button, QString::fromLatin1(key), languageManager);
    return button;
}

// The card keeps its size while its step fits in it; a step whose texts need
// more height (long translations, tall glyphs) makes it taller.
void fitCardToStep(QWidget* card, QWidget* step, const QWidget* navigation) {
    if (!step) {
        return;
    }
    const auto* header = card->findChild<QWidget*>(QStringLiteral("onboarding_header"));
    // Wrapped texts get taller as the width shrinks, so a step that supports it is measured at the
    // card's width; its plain size hint could assume another width.
    const int stepHeight = step->hasHeightForWidth() ? step->heightForWidth(OnboardingView::cardWidth)
                                                     : step->sizeHint().height();
    const int chrome = (header ? header->sizeHint().height() : 0) +
                       (navigation->isHidden() ? 0 : navigation->sizeHint().height());
    // With 110 for header and navigation, a step of 300 needs 410 and the card stays at 550, while
    // a step of 500 makes it 610.
    card->setFixedHeight(std::max(OnboardingView::cardHeight, chrome + stepHeight));
}

} // namespace

OnboardingView::OnboardingView(MosaroState* appState, LanguageManager& languageManager, QWidget* parent)
    : QWidget(parent), appState_(appState), manager_(languageManager),
      selectedHotCorner_(HotCornerMonitor::shared().activeCorner()),
      selectedPinch_(PinchGestureMonitor::shared().fingerCount()) {
    setObjectName(QStringLiteral("onboarding_view"));
    if (parent) {
        setGeometry(parent->rect());
    }

    card_ = new Card(this);
    card_->setObjectName(QStringLiteral("onboarding_card"));
    card_->setFixedSize(cardWidth, cardHeight);
    auto* shadow = new QGraphicsDropShadowEffect(card_);
    shadow->setColor(QColor(0, 0, 0, 128));
    shadow->setBlurRadius(80);
    shadow->setOffset(0, 20);
    card_->setGraphicsEffect(shadow);
    auto* centre = new QVBoxLayout(this);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addWidget(card_, 0, Qt::AlignCenter);

    auto* column = new QVBoxLayout(card_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header: "Step n of m" and the skip button.
    auto* header = new QWidget(card_);
    header->setObjectName(QStringLiteral("onboarding_header"));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(28, 24, 28, 8);
    // The arguments are placeholders; updateChrome sets the real ones before the constructor ends.
    counter_ =
        new ReactiveLocalizedText(LocalizationKey("onboarding_step_counter"), {1, 7}, header, manager_);
    counter_->setObjectName(QStringLiteral("onboarding_step_counter"));
    counter_->setFont(OnboardingStyle::font(font(), TextStyle::caption));
    setTextColor(counter_, secondaryColor(this));
    headerRow->addWidget(counter_);
    headerRow->addStretch(1);
    skip_ = plainButton(LocalizationKey("onboarding_skip"), header, manager_, TextStyle::caption);
    headerRow->addWidget(skip_);
    column->addWidget(header);

    stepHost_ = new StepHost(card_);
    stepHost_->setObjectName(QStringLiteral("onboarding_step_content"));
    // The stretch gives the host the height that header and navigation leave, so extra card height
    // goes to the step.
    column->addWidget(stepHost_, 1);

    // Navigation: back (from step 2 on) and next.
    navigation_ = new QWidget(card_);
    navigation_->setObjectName(QStringLiteral("onboarding_navigation"));
    auto* navigationRow = new QHBoxLayout(navigation_);
    navigationRow->setContentsMargins(28, 12, 28, 24);
    back_ = plainButton(LocalizationKey("onboarding_back"), navigation_, manager_, TextStyle::body);
    navigationRow->addWidget(back_);
    navigationRow->addStretch(1);
    next_ = new QPushButton(navigation_);
    next_->setObjectName(QStringLiteral("onboarding_next"));
    next_->setDefault(true);
    next_->setMinimumWidth(80 + 2 * 12);
    bindLocalizedTitle(next_, LocalizationKey("onboarding_next"), manager_);
    navigationRow->addWidget(next_);
    column->addWidget(navigation_);

    connect(skip_, &QPushButton::clicked, this, &OnboardingView::skipToSetup);
    connect(back_, &QPushButton::clicked, this, &OnboardingView::previousStep);
    connect(next_, &QPushButton::clicked, this, &OnboardingView::nextStep);
    // Return presses next; outside a dialog a default button does not take it
    // by itself.
    auto* returnKey = new QShortcut(QKeySequence(Qt::Key_Return), this);
    // The shortcut works while the focus is on this view or one of its children, which is why
    // updateChrome brings a lost focus back to the next button.
    returnKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(returnKey, &QShortcut::activated, this, [this] {
        // A hot key being recorded keeps the step on screen.
        for (const HotkeyRecorderView* recorder : content_->findChildren<HotkeyRecorderView*>()) {
            if (recorder->isRecording()) {
                return;
            }
        }
        // The navigation is hidden on the set-up step, so Return makes no choice there.
        if (navigation_->isVisible() && next_->isEnabled()) {
            next_->click();
        }
    });

    // The content comes first because updateChrome measures it to size the card. No slide here, as
    // there is no earlier step.
    updateContent(false);
    updateChrome();
    // New texts can wrap onto more or fewer lines, so the card height is worked out again.
    remeasureOnLanguageChange(
        this, [this] { fitCardToStep(card_, content_, navigation_); }, manager_);
    // The step it opens at is logged as every later one is.
    qCDebug(MosaroLogger::ui(), "Onboarding step %d of %d", currentStep_, totalSteps());
}

OnboardingView::~OnboardingView() = default;

// Choosing a corner can change the step count without changing the step. On step 5 the kind stays
// the same, so the step widget is kept and the counter moves from 5 of 6 to 5 of 7; on step 6 the
// content itself can switch between set-up and Accessibility.
void OnboardingView::setSelectedHotCorner(HotCorner corner) {
    selectedHotCorner_ = corner;
    updateContent(true);
    updateChrome();
}

void OnboardingView::setSelectedPinch(PinchFingerCount count) {
    selectedPinch_ = count;
    updateContent(true);
    updateChrome();
}

bool OnboardingView::needsAccessibilityStep() const {
    return !(selectedHotCorner_ == HotCorner::disabled && selectedPinch_ == PinchFingerCount::disabled);
}

int OnboardingView::totalSteps() const {
    return needsAccessibilityStep() ? 7 : 6;
}

void OnboardingView::nextStep() {
    // The upper bound is read at each call, since the gesture choices can change it. At the last
    // step setCurrentStep returns early, and stepViewed still reports that step.
    setCurrentStep(std::min(currentStep_ + 1, totalSteps()));
    stepViewed();
}

void OnboardingView::previousStep() {
    setCurrentStep(std::max(currentStep_ - 1, 1));
    stepViewed();
}

void OnboardingView::skipToSetup() {
    // Sent before the jump so that at_step holds the step being left: skipping from step 2 with a
    // hot corner chosen reports 2 and then lands on 7.
    AnalyticsService::shared().captureEvent(QStringLiteral("mosaromac_onboarding_skipped"),
                                            {{QStringLiteral("at_step"), currentStep_}});
    setCurrentStep(totalSteps());
    stepViewed();
}

void OnboardingView::completeOnboarding(const QString& dbChoice) {
    scheduleCompletion(choices(), dbChoice, manager_);
}

OnboardingView::Choices OnboardingView::choices() const {
    return {selectedHotCorner_, selectedPinch_};
}

void OnboardingView::scheduleCompletion(Choices choices, const QString& dbChoice,
                                        LanguageManager& languageManager) {
    // After the set-up action has returned, with these values only: the flow
    // may be gone by then.
    MainQueue::async([choices, dbChoice, &languageManager] {
        HotCornerMonitor::shared().setCorner(choices.hotCorner);
        UserDefaults::standard().setInteger(QStringLiteral("PinchFingerCount"), rawValue(choices.pinch));
        PinchGestureMonitor& pinch = PinchGestureMonitor::shared();
        pinch.setFingerCount(choices.pinch); // restarts the monitoring for the new count
        const Configuration& config = Configuration::shared();
        AnalyticsService::shared().captureEvent(
            QStringLiteral("mosaromac_onboarding_completed"),
            {{QStringLiteral("language"), languageManager.currentLanguage()},
             {QStringLiteral("window_mode"), config.windowMode() == WindowMode::window
                                                 ? QStringLiteral("window")
                                                 : QStringLiteral("full_screen")},
             {QStringLiteral("page_selector"), enumRaw(config.pageSelectorStyle())},
             {QStringLiteral("hot_corner_enabled"), choices.hotCorner != HotCorner::disabled},
             {QStringLiteral("pinch_enabled"), choices.pinch != PinchFingerCount::disabled},
             {QStringLiteral("db_choice"), dbChoice}});
        // Stored last, after the choices have been handed to the monitors.
        UserDefaults::standard().setBool(QStringLiteral("OnboardingCompleted"), true);
    });
}

void OnboardingView::setCurrentStep(int step) {
    if (step == currentStep_) {
        return;
    }
    // Set before the updates because both read it. The signal goes out at the end, so a listener
    // finds content and buttons already matching the new step.
    currentStep_ = step;
    qCDebug(MosaroLogger::ui(), "Onboarding step %d of %d", step, totalSteps());
    updateContent(true);
    updateChrome();
    emit currentStepChanged(step);
}

OnboardingView::StepKind OnboardingView::stepKind(int step) const {
    switch (step) {
    case 1:
        return StepKind::welcome;
    case 2:
        return StepKind::language;
    case 3:
        return StepKind::appearance;
    case 4:
        return StepKind::hotkey;
    case 5:
        return StepKind::gestures;
    case 6:
        // Without a gesture the Accessibility step drops out and set-up moves up to 6, which is
        // then also what totalSteps returns.
        return needsAccessibilityStep() ? StepKind::accessibility : StepKind::setup;
    case 7:
        return StepKind::setup;
    default:
        return StepKind::none;
    }
}

// The new widget has no parent; StepHost::setStep adopts it, and a caller that does not pass it on
// would have to delete it.
QWidget* OnboardingView::makeStep(StepKind kind) {
    switch (kind) {
    case StepKind::welcome:
        return new OnboardingWelcomeStep(nullptr, manager_);
    case StepKind::language:
        return new OnboardingLanguageStep(nullptr, manager_);
    case StepKind::appearance:
        return new OnboardingAppearanceStep(nullptr, Configuration::shared(), manager_);
    case StepKind::hotkey:
        return new OnboardingHotkeyStep(HotkeyManager::shared(), manager_);
    case StepKind::gestures: {
        // The getters and setters reach the view through a QPointer. If it is gone, the getters
        // answer disabled and the setters do nothing.
        QPointer<OnboardingView> self(this);
        return new OnboardingGesturesStep(
            {[self] { return self ? self->selectedHotCorner_ : HotCorner::disabled; },
             [self](HotCorner corner) {
                 if (self) {
                     self->setSelectedHotCorner(corner);
                 }
             }},
            {[self] { return self ? self->selectedPinch_ : PinchFingerCount::disabled; },
             [self](PinchFingerCount count) {
                 if (self) {
                     self->setSelectedPinch(count);
                 }
             }},
            nullptr, manager_);
    }
    case StepKind::accessibility:
        // The two flags are taken when the step is built. Going back to the gestures and forward
        // again builds a new step with the choices of that time.
        return new OnboardingAccessibilityStep(selectedHotCorner_ != HotCorner::disabled,
                                               selectedPinch_ != PinchFingerCount::disabled,
                                               PinchGestureMonitor::shared(), nullptr, manager_);
    case StepKind::setup: {
        // The choices are read when a set-up starts; should the flow be gone
        // by then, the ones of this moment stand in (the set-up step offers
        // no way back to change them).
        QPointer<OnboardingView> self(this);
        // Captured directly rather than through self, so the callback can still pass it on after
        // the view is destroyed.
        LanguageManager& manager = manager_;
        return new OnboardingDBStep(
            appState_,
            [self, fallback = choices(), &manager](const QString& dbChoice) {
                scheduleCompletion(self ? self->choices() : fallback, dbChoice, manager);
            },
            nullptr, manager_);
    }
    case StepKind::none:
        break;
    }
    // An empty widget rather than null, because setStep uses its argument without a check.
    auto* empty = new QWidget;
    empty->setObjectName(QStringLiteral("onboarding_no_step"));
    return empty;
}

void OnboardingView::updateContent(bool animated) {
    const StepKind kind = stepKind(currentStep_);
    // Keeping the widget matters beyond saving work: the gestures step calls the selection setters
    // through its own callbacks, and rebuilding it there would delete it while its code is still
    // running. It also keeps what the user has done in the step.
    if (content_ && kind == contentKind_) {
        return;
    }
    contentKind_ = kind;
    content_ = makeStep(kind);
    // The cast holds because the constructor creates stepHost_ as a StepHost. The call deletes the
    // previous step, and content_ already points to the new one by then.
    static_cast<StepHost*>(stepHost_)->setStep(content_, animated);
}

void OnboardingView::updateChrome() {
    // False on the last step, where skip, back and next all disappear and the set-up step is left
    // to continue by itself.
    const bool beforeSetup = currentStep_ < totalSteps();
    counter_->setArguments({currentStep_, totalSteps()});
    skip_->setVisible(beforeSetup);
    navigation_->setVisible(beforeSetup);
    back_->setVisible(currentStep_ >= 2);
    // Return needs the focus inside the flow, also after the step that held
    // it was replaced.
    const QWidget* focused = QApplication::focusWidget();
    // Focus that is already inside the flow is left alone, so a field in the current step does not
    // lose it. Before the first show nothing is done here; showEvent sets the initial focus.
    if (beforeSetup && isVisible() && !(focused && isAncestorOf(focused))) {
        next_->setFocus();
    }
    fitCardToStep(card_, content_, navigation_);
}

void OnboardingView::stepViewed() {
    AnalyticsService::shared().captureEvent(QStringLiteral("mosaromac_onboarding_step_viewed"),
                                            {{QStringLiteral("step"), currentStep_}});
}

void OnboardingView::reportStarted() {
    // The started event goes out ahead of the first step view, and started_ lets this pair be sent
    // once per view.
    AnalyticsService::shared().captureEvent(QStringLiteral("mosaromac_onboarding_started"));
    stepViewed();
}

void OnboardingView::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), QColor(0, 0, 0, 140));
}

void OnboardingView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Polished now: the texts have their fonts.
    fitCardToStep(card_, content_, navigation_);
    if (!started_) {
        started_ = true;
        reportStarted();
        next_->setFocus();
    }
}

} // namespace mosaro
