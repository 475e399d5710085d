#pragma once

// The first-run flow: a card centred over a dimming layer that leads
// through up to seven steps (welcome, language, appearance, hot key,
// gestures, Accessibility, set-up). The Accessibility step is there only
// while a hot corner or a pinch is chosen, so the number of steps is 7 or
// 6, and the last one is always the set-up. The flow keeps the step, the
// header and the navigation, sends the onboarding events, and completes
// when a set-up choice is made: it applies the gesture choices to the
// monitors and stores "OnboardingCompleted". It never leaves the
// onboarding state itself; the set-up operation moves the state on and the
// window replaces the flow.

#include "settings/LanguageManager.h"
#include "shell/HotCornerMonitor.h"
#include "shell/PinchGestureMonitor.h"

#include <QPointer>
#include <QString>
#include <QtWidgets/QWidget>

class QPushButton;

namespace mosaro {

class MosaroState;
class ReactiveLocalizedText;

class OnboardingView : public QWidget {
    Q_OBJECT
public:
    static constexpr int cardWidth = 520;
    static constexpr int cardHeight = 550;

    // The selections start from the hot-corner and pinch monitors.
    explicit OnboardingView(MosaroState* appState,
                            LanguageManager& languageManager = LanguageManager::shared(),
                            QWidget* parent = nullptr);
    ~OnboardingView() override;

    MosaroState* appState() const { return appState_; }
    int currentStep() const { return currentStep_; }
    HotCorner selectedHotCorner() const { return selectedHotCorner_; }
    void setSelectedHotCorner(HotCorner corner);
    PinchFingerCount selectedPinch() const { return selectedPinch_; }
    void setSelectedPinch(PinchFingerCount count);

    // Either gesture needs the Accessibility permission.
    bool needsAccessibilityStep() const;
    // 7 with the Accessibility step, else 6; also the number of the set-up step.
    int totalSteps() const;

    void nextStep();
    void previousStep();
    void skipToSetup();
    // The set-up step's completion, given the db choice. Runs as a main-queue
    // task with the values of this moment, also after the flow is gone; may
    // run more than once.
    void completeOnboarding(const QString& dbChoice);

    QWidget* card() const { return card_; }
    // The view of the current step.
    QWidget* stepContent() const { return content_; }
    QPushButton* nextButton() const { return next_; }
    QPushButton* backButton() const { return back_; }
    QPushButton* skipButton() const { return skip_; }

signals:
    void currentStepChanged(int step);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    enum class StepKind { none, welcome, language, appearance, hotkey, gestures, accessibility, setup };
    struct Choices {
        HotCorner hotCorner;
        PinchFingerCount pinch;
    };

    StepKind stepKind(int step) const;
    QWidget* makeStep(StepKind kind);
    void setCurrentStep(int step);
    // Shows the view of the current step when it is not the one on show.
    void updateContent(bool animated);
    void updateChrome();
    void stepViewed();
    void reportStarted();
    Choices choices() const;
    static void scheduleCompletion(Choices choices, const QString& dbChoice,
                                   LanguageManager& languageManager);

    QPointer<MosaroState> appState_;
    LanguageManager& manager_;
    int currentStep_ = 1;
    HotCorner selectedHotCorner_;
    PinchFingerCount selectedPinch_;
    bool started_ = false;

    QWidget* card_;
    ReactiveLocalizedText* counter_;
    QPushButton* skip_;
    QWidget* stepHost_;
    QWidget* content_ = nullptr;
    StepKind contentKind_ = StepKind::none;
    QWidget* navigation_;
    QPushButton* back_;
    QPushButton* next_;
};

} // namespace mosaro
