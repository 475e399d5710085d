#pragma once

// The instruction panel: it hangs from the top of the launcher window, takes
// a plain-language instruction, runs it (AIRearrangeAction) and shows what
// came of it. Applied changes wait for Keep (Command-Return) or Revert
// (Command-Z); while they wait the panel shows only that choice and clicks
// beside it reach the grid. Every other state closes on a click beside the
// panel, the close button or Escape in the field, and closing rolls back
// changes still waiting. The host builds a new panel at every opening and
// deletes it (later) once it asked to close. Texts from the service are
// shown as plain text.

#include "ai/AIAPIClient.h"
#include "ai/AIRearrangeAction.h"
#include "ai/AIRearrangeResult.h"

#include <QPointer>
#include <QUrl>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QLabel;
class QScrollArea;
class QToolButton;

namespace mosaro {

class CircularProgressIndicator;
class MosaroState;
class PillButton;
class ReactiveTextField;
class ToastManager;

class AIConfirmationPanel : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QPointer<MosaroState> appState;
        AIAPIClient apiClient;
        // The host's flags: the panel shown, and changes waiting for a decision.
        std::function<void(bool)> setPresented;
        std::function<void(bool)> setPendingConfirmation;
        QPointer<ToastManager> toastManager; // held for the window; the panel shows no toast
    };

    enum class State {
        idle,
        running,
        awaitingConfirmation,
        alreadyInPlace,
        failed,
        appliedWithoutConfirmation
    };

    static constexpr qsizetype longestInstruction = 200;
    static constexpr int sideInset = 40;
    static constexpr const char* privacyNoticeKey = "aiPrivacyNoticeDismissed";

    explicit AIConfirmationPanel(Inputs inputs, QWidget* parent = nullptr);
    ~AIConfirmationPanel() override;

    // How the privacy and licence links open; tests replace it.
    static std::function<bool(const QUrl&)>& openURL();

    State state() const;
    static const char* stateName(State state);
    const QString& instruction() const { return instruction_; }
    void setInstruction(const QString& text);
    bool isLoading() const { return isLoading_; }
    const std::optional<AIRearrangeResult>& result() const { return result_; }
    bool privacyNoticeDismissed() const { return privacyNoticeDismissed_; }
    bool canSubmit() const;
    // The chip texts in the current language, in their order.
    static QStringList exampleChipTexts();

    void submit();
    void acceptChanges();
    void revertChanges();
    void dismissResult();
    void presentedChanged(bool presented);
    void cancelAndReset();

    // Parts, for the host and tests.
    QWidget* panelFrame() const { return panel_; }
    ReactiveTextField* textField() const { return field_; }
    QToolButton* sendButton() const { return send_; }
    QToolButton* closeButton() const { return close_; }
    QWidget* activityIndicator() const;
    std::vector<PillButton*> chipButtons() const { return chips_; }
    PillButton* acceptButton() const { return accept_; }
    PillButton* revertButton() const { return revert_; }
    PillButton* alreadyInPlaceButton() const { return gotItInPlace_; }
    PillButton* privacyButton() const { return gotItPrivacy_; }
    QLabel* resultLabel() const;
    QWidget* privacyNotice() const { return privacy_; }
    QWidget* exampleChips() const;
    QWidget* inputRow() const { return inputRow_; }
    QWidget* header() const { return header_; }

protected:
    // Escape anywhere in the panel closes it, as in its field, unless a
    // change waits (then the keys are not the panel's).
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void build();
    void buildChips();
    void refresh();
    void layOutPanel();
    void setResult(std::optional<AIRearrangeResult> result);
    void settle(bool keep);
    void close();
    void acknowledgePrivacyNotice();

    Inputs inputs_;
    QString instruction_;
    bool isLoading_ = false;
    std::optional<AIRearrangeResult> result_;
    std::shared_ptr<AIRearrangeAction::Handle> applyTask_;
    bool privacyNoticeDismissed_ = false;
    bool lastPending_ = false;
    bool isSyncingField_ = false;
    State loggedState_ = State::idle;
    QString loggedFailure_;

    QWidget* panel_ = nullptr;
    QWidget* header_ = nullptr;
    QToolButton* close_ = nullptr;
    QScrollArea* chipsArea_ = nullptr;
    QWidget* chipsRow_ = nullptr;
    std::vector<PillButton*> chips_;
    QWidget* inputRow_ = nullptr;
    ReactiveTextField* field_ = nullptr;
    QToolButton* send_ = nullptr;
    CircularProgressIndicator* busy_ = nullptr;
    QWidget* privacy_ = nullptr;
    PillButton* gotItPrivacy_ = nullptr;
    QWidget* resultDivider_ = nullptr;
    QWidget* resultView_ = nullptr;
    QLabel* changesLabel_ = nullptr;
    PillButton* revert_ = nullptr;
    PillButton* accept_ = nullptr;
    QWidget* inPlaceView_ = nullptr;
    QLabel* inPlaceLabel_ = nullptr;
    PillButton* gotItInPlace_ = nullptr;
    QWidget* failureView_ = nullptr;
    QLabel* failureLabel_ = nullptr;
};

} // namespace mosaro
