/*
 * Shows the panel where the user types an instruction, runs it and then keeps or undoes the
 * resulting changes. What is visible follows from isLoading_ and result_: state derives one State
 * from them and refresh redraws the rows for it, so a change to either has to be followed by
 * refresh. submit starts a run, its completion hands the result to setResult, and accept and
 * revert both end in settle. The host is told through the setPresented and setPendingConfirmation
 * callbacks, and reports back through presentedChanged, which clears the panel.
 */
#include "ai/AIConfirmationPanel.h"

#include "ai/AIServiceSettings.h"
#include "ai/PillButton.h"
#include "ai/UserCharacters.h"
#include "model/MosaroState.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "settings/Configuration.h"
#include "settings/LanguageManager.h"
#include "settings/MosaroLogger.h"
#include "settings/ReactiveLocalizedText.h"
#include "settings/ReactiveTextField.h"
#include "shell/AnalyticsService.h"
#include "views/overlays/CircularProgressIndicator.h"
#include "views/overlays/SymbolImage.h"
#include "views/overlays/TextColor.h"
#include "views/toolbar/ToolbarSymbols.h"

#include <QDesktopServices>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGraphicsDropShadowEffect>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace mosaro {

namespace {

const QColor systemGreen(52, 199, 89);
const QColor systemRed(255, 59, 48);

// The panel's own surface: square top corners, round bottom ones, a
// translucent fill; clicks on it stay with it.
class PanelSurface : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Each lower corner is a curve whose control point is the rectangle's own corner, starting 20
    // before it and ending 20 past it. A panel lower than 20 would fold these curves over.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        const qreal radius = 20;
        QPainterPath shape;
        shape.moveTo(r.topLeft());
        shape.lineTo(r.topRight());
        shape.lineTo(r.right(), r.bottom() - radius);
        shape.quadTo(r.bottomRight(), QPointF(r.right() - radius, r.bottom()));
        shape.lineTo(r.left() + radius, r.bottom());
        shape.quadTo(r.bottomLeft(), QPointF(r.left(), r.bottom() - radius));
        shape.closeSubpath();
        QColor fill = palette().color(QPalette::Window);
        fill.setAlphaF(0.97f);
        p.fillPath(shape, fill);
    }
    // QWidget ignores a press by default and passes it to the parent; here that is the host, whose
    // mousePressEvent would close the panel.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
};

// A layout without margins, its items the given distance apart.
template <typename Layout> Layout* tight(Layout* layout, int spacing) {
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QLabel* symbolLabel(const QPixmap& pixmap, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(pixmap);
    return label;
}

// maxLines of 1 turns wrapping off, a larger number wraps and caps the height, and 0 wraps without
// a cap. With a line spacing of 16, three lines give 16 * 3 + 2 = 50.
QLabel* plainLabel(qreal pointSize, QFont::Weight weight, int maxLines, QWidget* parent) {
    auto* label = new QLabel(parent);
    // A result's reason is shown in such labels; plain text keeps markup in it from being
    // interpreted.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(maxLines != 1);
    QFont f = label->font();
    f.setPointSizeF(pointSize);
    f.setWeight(weight);
    label->setFont(f);
    if (maxLines > 0) {
        label->setMaximumHeight(QFontMetrics(f).lineSpacing() * maxLines + 2);
    }
    return label;
}

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    // A plain QFrame line is drawn in the palette's text colour, so setting that colour tints the
    // divider.
    setWindowTextColor(line, secondaryTextColor(parent));
    return line;
}

// Without an address the link stays visible but disabled.
QToolButton* linkButton(const QString& key, std::optional<QUrl> url, QWidget* parent) {
    auto* link = new QToolButton(parent);
    link->setAutoRaise(true);
    link->setCursor(Qt::PointingHandCursor);
    link->setFocusPolicy(Qt::NoFocus);
    bindLocalizedTitle(link, key);
    QFont f = link->font();
    f.setPointSizeF(11);
    link->setFont(f);
    link->setStyleSheet(QStringLiteral("QToolButton { border: none; color: palette(highlight); }"));
    link->setEnabled(url.has_value());
    QObject::connect(link, &QToolButton::clicked, link, [url] {
        if (url) {
            // openURL is looked up at the click, so a function installed after the button was
            // built is used too.
            AIConfirmationPanel::openURL()(*url);
        }
    });
    return link;
}

void sendEvent(const char* name, const AIRearrangeResult& result) {
    AnalyticsService::shared().captureEvent(
        QString::fromLatin1(name),
        {{QStringLiteral("action"), result.action},
         {QStringLiteral("change_count"), result.changeCount},
         {QStringLiteral("execution_id"), result.executionId ? QVariant(*result.executionId) : QVariant()}});
}

} // namespace

// Returned by reference so that the opener can be replaced; by default the address goes to the
// desktop's own handler.
std::function<bool(const QUrl&)>& AIConfirmationPanel::openURL() {
    static std::function<bool(const QUrl&)> open = [](const QUrl& url) {
        return QDesktopServices::openUrl(url);
    };
    return open;
}

// The stored dismissal is read before build and refresh, so an acknowledged privacy notice never
// appears, not even briefly.
AIConfirmationPanel::AIConfirmationPanel(Inputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)),
      privacyNoticeDismissed_(UserDefaults::standard().boolean(QString::fromLatin1(privacyNoticeKey))) {
    setObjectName(QStringLiteral("ai_panel_host"));
    build();
    refresh();
    qCInfo(MosaroLogger::ui(), "AI panel shown");
    // The field takes the keyboard a moment after the panel appears.
    QPointer<AIConfirmationPanel> self(this);
    // The QPointer covers a panel destroyed during the delay, and the enabled test covers a run
    // started within it, which disables the field.
    MainQueue::asyncAfter(0.15, [self] {
        if (self && self->field_->isEnabled()) {
            self->field_->setFocus(Qt::OtherFocusReason);
        }
    });
}

AIConfirmationPanel::~AIConfirmationPanel() {
    // A command still running ends here; changes waiting for a decision are
    // rolled back by the host's close, or by the state when the window goes.
    if (applyTask_) {
        applyTask_->cancel();
    }
}

QWidget* AIConfirmationPanel::exampleChips() const {
    return chipsArea_;
}

QWidget* AIConfirmationPanel::activityIndicator() const {
    return busy_;
}

// The label that speaks for the current state, or nullptr when no result is on show. The labels
// themselves exist from build on.
QLabel* AIConfirmationPanel::resultLabel() const {
    if (!result_) {
        return nullptr;
    }
    switch (state()) {
    case State::awaitingConfirmation:
        return changesLabel_;
    case State::alreadyInPlace:
        return inPlaceLabel_;
    case State::failed:
        return failureLabel_;
    default:
        return nullptr;
    }
}

// Translated at the time of the call, which is why the chips have to be rebuilt when the language
// changes. The page renaming example is offered only with the category page selector.
QStringList AIConfirmationPanel::exampleChipTexts() {
    QStringList texts;
    for (const char* key : {"ai_example_group_all", "ai_example_group_browsers", "ai_example_move_games",
                            "ai_example_sort_page", "ai_example_move_microsoft"}) {
        texts << localized(key);
    }
    if (Configuration::shared().pageSelectorStyle() == PageSelectorStyle::category) {
        texts << localized("ai_example_rename_page");
    }
    return texts;
}

// Creates the rows for all states once, from top to bottom; refresh later only shows, hides and
// fills them. The members it sets are used there without null checks, so build must run before the
// first refresh.
void AIConfirmationPanel::build() {
    panel_ = new PanelSurface(this);
    panel_->setObjectName(QStringLiteral("ai_panel"));
    auto* shadow = new QGraphicsDropShadowEffect(panel_);
    shadow->setColor(QColor(0, 0, 0, 64));
    shadow->setBlurRadius(32);
    shadow->setOffset(0, 8);
    panel_->setGraphicsEffect(shadow);

    auto* column = new QVBoxLayout(panel_);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    const QColor secondary = secondaryTextColor(panel_);
    const QColor accent = palette().color(QPalette::Highlight);

    // Header.
    header_ = new QWidget(panel_);
    auto* headerRow = new QHBoxLayout(header_);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->addWidget(symbolLabel(toolbarSymbol(QStringLiteral("sparkles"), 15, accent), header_));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(1);
    auto* title = new ReactiveLocalizedText(QStringLiteral("ai_rearrange_title"), {}, header_);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(15);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    auto* subtitle = new ReactiveLocalizedText(QStringLiteral("ai_rearrange_subtitle"), {}, header_);
    QFont subtitleFont = subtitle->font();
    subtitleFont.setPointSizeF(11);
    subtitle->setFont(subtitleFont);
    setWindowTextColor(subtitle, secondary);
    titles->addWidget(title);
    titles->addWidget(subtitle);
    headerRow->addLayout(titles);
    headerRow->addStretch(1);
    close_ = new QToolButton(header_);
    close_->setObjectName(QStringLiteral("ai_close"));
    close_->setIcon(QIcon(symbolImage(QStringLiteral("xmark"), 12, secondary)));
    close_->setIconSize(QSize(12, 12));
    close_->setFixedSize(24, 24);
    close_->setCursor(Qt::PointingHandCursor);
    close_->setFocusPolicy(Qt::NoFocus);
    QColor closeFill = secondary;
    closeFill.setAlphaF(0.15f);
    close_->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 12px; background: %1; }")
                              .arg(closeFill.name(QColor::HexArgb)));
    // Unlike Escape or a click on the backdrop, which only ask the host to close, this also clears
    // the result and the text directly.
    connect(close_, &QToolButton::clicked, this, [this] { dismissResult(); });
    headerRow->addWidget(close_, 0, Qt::AlignVCenter);
    column->addWidget(header_);

    // Example chips.
    chipsArea_ = new QScrollArea(panel_);
    chipsArea_->setFrameShape(QFrame::NoFrame);
    chipsArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipsArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipsArea_->setWidgetResizable(true);
    chipsArea_->viewport()->setAutoFillBackground(false);
    chipsArea_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    buildChips();
    column->addWidget(chipsArea_);

    // Input row.
    inputRow_ = new QWidget(panel_);
    auto* inputs = tight(new QHBoxLayout(inputRow_), 8);
    field_ = new ReactiveTextField(QStringLiteral("ai_ask_placeholder"), inputRow_);
    field_->setObjectName(QStringLiteral("ai_instruction"));
    QFont fieldFont = field_->font();
    fieldFont.setPointSizeF(14);
    field_->setFont(fieldFont);
    QColor fieldFill = palette().color(QPalette::WindowText);
    fieldFill.setAlphaF(0.06f);
    field_->setStyleSheet(QStringLiteral("QLineEdit { border: none; border-radius: 10px; padding: 8px 12px; "
                                         "background: %1; }")
                              .arg(fieldFill.name(QColor::HexArgb)));
    field_->installEventFilter(this);
    connect(field_, &QLineEdit::textChanged, this, [this](const QString& text) {
        // The flag is set while setInstruction writes to the field itself; without the test that
        // write would call setInstruction again from within.
        if (!isSyncingField_) {
            setInstruction(text);
        }
    });
    // Return reaches submit even while the send button is disabled, so submit makes its own
    // checks.
    connect(field_, &QLineEdit::returnPressed, this, [this] { submit(); });
    inputs->addWidget(field_, 1);
    send_ = new QToolButton(inputRow_);
    send_->setObjectName(QStringLiteral("ai_send"));
    send_->setAutoRaise(true);
    send_->setIconSize(QSize(31, 31));
    send_->setCursor(Qt::PointingHandCursor);
    send_->setFocusPolicy(Qt::NoFocus);
    send_->setStyleSheet(QStringLiteral("QToolButton { border: none; }"));
    connect(send_, &QToolButton::clicked, this, [this] { submit(); });
    inputs->addWidget(send_);
    busy_ = new CircularProgressIndicator(16, secondary, inputRow_);
    inputs->addWidget(busy_);
    column->addWidget(inputRow_);

    // Privacy notice.
    privacy_ = new QWidget(panel_);
    auto* privacyColumn = tight(new QVBoxLayout(privacy_), 16);
    privacyColumn->addWidget(divider(privacy_));
    auto* privacyRow = new QHBoxLayout;
    privacyRow->setSpacing(10);
    auto* notice = new ReactiveLocalizedText(QStringLiteral("ai_privacy_notice"), {}, privacy_);
    notice->setWordWrap(true);
    QFont noticeFont = notice->font();
    noticeFont.setPointSizeF(11);
    notice->setFont(noticeFont);
    setWindowTextColor(notice, secondary);
    privacyRow->addWidget(notice, 1, Qt::AlignTop);
    auto* links = new QHBoxLayout;
    links->setSpacing(12);
    links->addWidget(
        linkButton(QStringLiteral("ai_privacy_link"), AIServiceSettings::privacyPageURL(), privacy_));
    links->addWidget(
        linkButton(QStringLiteral("ai_eula_link"), AIServiceSettings::licenceTermsURL(), privacy_));
    gotItPrivacy_ = new PillButton(PillButton::Style::plain, privacy_);
    bindLocalizedTitle(gotItPrivacy_, QStringLiteral("ai_got_it"));
    connect(gotItPrivacy_, &PillButton::clicked, this, [this] { acknowledgePrivacyNotice(); });
    links->addWidget(gotItPrivacy_);
    privacyRow->addLayout(links);
    privacyColumn->addLayout(privacyRow);
    column->addWidget(privacy_);

    // Result section.
    resultDivider_ = divider(panel_);
    column->addWidget(resultDivider_);

    resultView_ = new QWidget(panel_);
    auto* resultColumn = tight(new QVBoxLayout(resultView_), 12);
    auto* appliedRow = new QHBoxLayout;
    appliedRow->setSpacing(8);
    appliedRow->addWidget(
        symbolLabel(symbolImage(QStringLiteral("checkmark.circle.fill"), 14, systemGreen), resultView_));
    changesLabel_ = plainLabel(13, QFont::Medium, 1, resultView_);
    appliedRow->addWidget(changesLabel_, 1);
    resultColumn->addLayout(appliedRow);
    auto* choiceRow = new QHBoxLayout;
    choiceRow->setSpacing(10);
    revert_ = new PillButton(PillButton::Style::plain, resultView_);
    revert_->setObjectName(QStringLiteral("ai_revert"));
    bindLocalizedTitle(revert_, QStringLiteral("ai_revert"));
    connect(revert_, &PillButton::clicked, this, [this] { revertChanges(); });
    accept_ = new PillButton(PillButton::Style::prominent, resultView_);
    accept_->setObjectName(QStringLiteral("ai_accept"));
    bindLocalizedTitle(accept_, QStringLiteral("ai_accept"));
    connect(accept_, &PillButton::clicked, this, [this] { acceptChanges(); });
    choiceRow->addWidget(revert_);
    choiceRow->addWidget(accept_);
    choiceRow->addStretch(1);
    resultColumn->addLayout(choiceRow);
    column->addWidget(resultView_);
    // Return and Enter are different keys to Qt, the main one and the keypad's, so accepting needs
    // both. By default Qt maps Qt::CTRL to the Command key on macOS.
    for (const auto& [keys, slot] :
         std::vector<std::pair<std::vector<QKeySequence>, void (AIConfirmationPanel::*)()>>{
             {{QKeySequence(Qt::CTRL | Qt::Key_Z)}, &AIConfirmationPanel::revertChanges},
             {{QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)},
              &AIConfirmationPanel::acceptChanges}}) {
        for (const QKeySequence& key : keys) {
            // The shortcuts belong to resultView_ because Qt ignores a shortcut whose parent
            // widget is hidden. They therefore work only while changes wait for a decision.
            auto* shortcut = new QShortcut(key, resultView_);
            shortcut->setContext(Qt::WindowShortcut);
            connect(shortcut, &QShortcut::activated, this, slot);
        }
    }

    inPlaceView_ = new QWidget(panel_);
    auto* inPlaceColumn = tight(new QVBoxLayout(inPlaceView_), 12);
    auto* inPlaceRow = new QHBoxLayout;
    inPlaceRow->setSpacing(8);
    inPlaceRow->addWidget(
        symbolLabel(symbolImage(QStringLiteral("checkmark.circle.fill"), 14, systemGreen), inPlaceView_), 0,
        Qt::AlignTop);
    inPlaceLabel_ = plainLabel(13, QFont::Normal, 3, inPlaceView_);
    setWindowTextColor(inPlaceLabel_, secondary);
    inPlaceRow->addWidget(inPlaceLabel_, 1);
    inPlaceColumn->addLayout(inPlaceRow);
    auto* inPlaceButtons = new QHBoxLayout;
    gotItInPlace_ = new PillButton(PillButton::Style::prominent, inPlaceView_);
    bindLocalizedTitle(gotItInPlace_, QStringLiteral("ai_got_it"));
    connect(gotItInPlace_, &PillButton::clicked, this, [this] { dismissResult(); });
    // The same keys as for accepting, without ambiguity: inPlaceView_ and resultView_ are never
    // visible together, and a hidden parent silences its shortcut.
    auto* gotItShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), inPlaceView_);
    gotItShortcut->setContext(Qt::WindowShortcut);
    connect(gotItShortcut, &QShortcut::activated, this, [this] { dismissResult(); });
    inPlaceButtons->addWidget(gotItInPlace_);
    inPlaceButtons->addStretch(1);
    inPlaceColumn->addLayout(inPlaceButtons);
    column->addWidget(inPlaceView_);

    failureView_ = new QWidget(panel_);
    auto* failureRow = tight(new QHBoxLayout(failureView_), 8);
    failureRow->addWidget(
        symbolLabel(symbolImage(QStringLiteral("xmark.circle.fill"), 14, systemRed), failureView_), 0,
        Qt::AlignTop);
    failureLabel_ = plainLabel(13, QFont::Normal, 2, failureView_);
    failureLabel_->setObjectName(QStringLiteral("ai_failure"));
    setWindowTextColor(failureLabel_, secondary);
    failureRow->addWidget(failureLabel_, 1);
    column->addWidget(failureView_);

    // Texts bound to a key are not touched here; the chips and the labels filled by refresh hold
    // finished strings and have to be made anew.
    connect(&LanguageManager::shared(), &LanguageManager::currentLanguageChanged, this, [this] {
        buildChips();
        refresh();
    });
}

void AIConfirmationPanel::buildChips() {
    // takeWidget hands the old row back to the caller, so it is deleted here together with its
    // chips; on the first call it returns null and the delete does nothing. chips_ must be cleared
    // along with it, or it would keep dangling pointers.
    delete chipsArea_->takeWidget();
    chips_.clear();
    chipsRow_ = new QWidget;
    chipsRow_->setAutoFillBackground(false);
    auto* row = tight(new QHBoxLayout(chipsRow_), 8);
    for (const QString& text : exampleChipTexts()) {
        auto* chip = new PillButton(PillButton::Style::chip, chipsRow_);
        chip->setText(text);
        // The size is read before the chip is added, so the names count from 0.
        chip->setObjectName(QStringLiteral("ai_example_chip_%1").arg(chips_.size()));
        // A chip only fills in the field, leaving the user to edit the text before sending it.
        connect(chip, &PillButton::clicked, this, [this, text] {
            setInstruction(text);
            field_->setFocus(Qt::OtherFocusReason);
        });
        row->addWidget(chip);
        chips_.push_back(chip);
    }
    row->addStretch(1);
    // Set after the row has its layout and chips, as QScrollArea expects. The fixed height then
    // follows the chips' size hint in the current language.
    chipsArea_->setWidget(chipsRow_);
    chipsArea_->setFixedHeight(chipsRow_->sizeHint().height());
}

// The order of the tests matters. Loading hides whatever result is held, and a failure outranks
// the pending flag, so a failed result never asks for confirmation. For example, success without
// pendingConfirmation but with noOp gives alreadyInPlace.
AIConfirmationPanel::State AIConfirmationPanel::state() const {
    if (isLoading_) {
        return State::running;
    }
    if (!result_) {
        return State::idle;
    }
    if (!result_->success) {
        return State::failed;
    }
    if (result_->pendingConfirmation) {
        return State::awaitingConfirmation;
    }
    return result_->noOp ? State::alreadyInPlace : State::appliedWithoutConfirmation;
}

// A text of exactly longestInstruction characters is still allowed. The count is that of
// UserCharacters, not of QString's UTF-16 units, the same measure that setInstruction cuts by.
bool AIConfirmationPanel::canSubmit() const {
    const QString trimmed = instruction_.trimmed();
    return !trimmed.isEmpty() && UserCharacters::count(trimmed) <= longestInstruction;
}

// The way in for typed text, chips and resets alike. Text over the limit is cut to its first
// longestInstruction characters, so pasting too much leaves the beginning in the field.
void AIConfirmationPanel::setInstruction(const QString& text) {
    instruction_ = UserCharacters::count(text) > longestInstruction
                       ? UserCharacters::prefix(text, longestInstruction)
                       : text;
    // Writing only on a difference matters while typing: setText moves the cursor to the end,
    // which would disturb an edit in the middle of the text.
    if (field_->text() != instruction_) {
        isSyncingField_ = true;
        field_->setText(instruction_);
        isSyncingField_ = false;
    }
    refresh();
}

// Does nothing for blank text or during a run, so at most one run is started at a time. The length
// needs no test here, since setInstruction has already limited it.
void AIConfirmationPanel::submit() {
    const QString trimmed = instruction_.trimmed();
    if (trimmed.isEmpty() || isLoading_) {
        return;
    }
    // Drops the previous answer first, so that it cannot return to view if this run is cancelled.
    setResult(std::nullopt);
    isLoading_ = true;
    refresh();
    MosaroState* state = inputs_.appState;
    // The action gets its own copy of the client and the page index as it is now; without a state
    // no page is sent.
    const AIRearrangeAction action{trimmed, state,
                                   state ? std::optional(state->currentPageIndex()) : std::nullopt,
                                   AIAPIClient(inputs_.apiClient)};
    // The completion may arrive after the panel is gone; the QPointer is then null and the result
    // is dropped.
    QPointer<AIConfirmationPanel> self(this);
    applyTask_ = action.execute([self](AIRearrangeResult result) {
        if (!self) {
            return;
        }
        self->applyTask_.reset();
        // Loading has to end before setResult, whose refresh would otherwise still draw the
        // running state. The finished task is released first, so that a later close does not
        // cancel it.
        self->isLoading_ = false;
        self->setResult(std::move(result));
    });
}

// Ends a pending decision: keep accepts the changes, otherwise they are rolled back. The report
// and the event read result_ and so must come before dismissResult empties it.
void AIConfirmationPanel::settle(bool keep) {
    if (result_) {
        // A result without an id, or with an empty one, is not reported to the service, yet the
        // analytics event is still sent.
        if (result_->executionId && !result_->executionId->isEmpty()) {
            inputs_.apiClient.reportOutcome(*result_->executionId,
                                            keep ? QStringLiteral("accepted") : QStringLiteral("undone"));
        }
        sendEvent(keep ? "mosaromac_ai_result_accepted" : "mosaromac_ai_result_undone", *result_);
    }
    if (MosaroState* state = inputs_.appState) {
        // Must come before dismissResult: that closes the panel, and a host answering with
        // presentedChanged(false) would have still pending changes rolled back, even accepted
        // ones.
        keep ? state->acceptAIMutations() : state->rejectAIMutations();
    }
    dismissResult();
}

void AIConfirmationPanel::acceptChanges() {
    settle(true);
}

void AIConfirmationPanel::revertChanges() {
    settle(false);
}

// Only asks the host to hide the panel; result and text stay until the host calls presentedChanged
// or the caller clears them. An empty callback is allowed.
void AIConfirmationPanel::close() {
    if (inputs_.setPresented) {
        inputs_.setPresented(false);
    }
}

void AIConfirmationPanel::dismissResult() {
    close();
    setResult(std::nullopt);
    setInstruction(QString());
}

// Clears the panel on opening as well as on closing. Changes still undecided when it opens are
// rolled back, because the result that offered to keep them is about to be discarded.
void AIConfirmationPanel::presentedChanged(bool presented) {
    if (!presented) {
        cancelAndReset();
        return;
    }
    if (MosaroState* state = inputs_.appState; state && state->isAIPendingConfirmation) {
        state->rejectAIMutations();
    }
    setResult(std::nullopt);
    setInstruction(QString());
}

// Stops a run, rolls back undecided changes and empties the panel. It can be repeated, since each
// step first checks for something to undo or sets the same empty value again.
void AIConfirmationPanel::cancelAndReset() {
    if (applyTask_) {
        applyTask_->cancel();
        applyTask_.reset();
    }
    // Cleared before setResult, so that its refresh already draws the idle panel.
    isLoading_ = false;
    if (MosaroState* state = inputs_.appState; state && state->isAIPendingConfirmation) {
        state->rejectAIMutations();
    }
    setResult(std::nullopt);
    setInstruction(QString());
}

// The host hears about pending only when it changes: a pending result gives true once, clearing it
// gives false once, and clearing an empty panel gives nothing.
void AIConfirmationPanel::setResult(std::optional<AIRearrangeResult> result) {
    result_ = std::move(result);
    const bool pending = result_ && result_->pendingConfirmation;
    if (pending != lastPending_) {
        // Stored before the callback, so that a host calling back into the panel from there does
        // not set off the same notice again.
        lastPending_ = pending;
        if (inputs_.setPendingConfirmation) {
            inputs_.setPendingConfirmation(pending);
        }
    }
    refresh();
}

void AIConfirmationPanel::acknowledgePrivacyNotice() {
    // The member hides the notice at once, while the stored default keeps it hidden for panels
    // built later.
    privacyNoticeDismissed_ = true;
    UserDefaults::standard().setBool(QString::fromLatin1(privacyNoticeKey), true);
    refresh();
}

// Names for the log, kept apart from the localised texts; a value outside the enum gives an empty
// string.
const char* AIConfirmationPanel::stateName(State state) {
    switch (state) {
    case State::idle:
        return "idle";
    case State::running:
        return "running";
    case State::awaitingConfirmation:
        return "awaiting_confirmation";
    case State::alreadyInPlace:
        return "already_in_place";
    case State::failed:
        return "failed";
    case State::appliedWithoutConfirmation:
        return "applied";
    }
    return "";
}

// Brings all rows in line with the current state and then fits the panel around them. It runs on
// each change of the text as well, hence the comparisons that keep the log to real changes.
void AIConfirmationPanel::refresh() {
    const State s = state();
    if (s != loggedState_) {
        loggedState_ = s;
        qCInfo(MosaroLogger::ui(), "AI panel state: %s", stateName(s));
    }
    const bool awaiting = s == State::awaitingConfirmation;
    // While changes wait, the header with its close button and the input row both go, leaving
    // revert and accept as the visible choices.
    header_->setVisible(!awaiting);
    chipsArea_->setVisible(s != State::running && !awaiting);
    inputRow_->setVisible(!awaiting);
    privacy_->setVisible(!awaiting && !privacyNoticeDismissed_);
    resultDivider_->setVisible(result_ && !awaiting);
    resultView_->setVisible(awaiting);
    inPlaceView_->setVisible(s == State::alreadyInPlace);
    failureView_->setVisible(s == State::failed);

    field_->setEnabled(!isLoading_);
    send_->setVisible(!isLoading_);
    busy_->setVisible(isLoading_);
    const bool sendable = canSubmit();
    send_->setEnabled(sendable);
    QColor sendColor = sendable ? palette().color(QPalette::Highlight) : secondaryTextColor(this);
    if (!sendable) {
        // Scales the alpha instead of replacing it, since the secondary colour may already be
        // translucent: 0.5 becomes 0.2.
        sendColor.setAlphaF(sendColor.alphaF() * 0.4f);
    }
    send_->setIcon(QIcon(symbolImage(QStringLiteral("arrow.up.circle.fill"), 26, sendColor)));

    if (result_) {
        // Only a count of 1 takes the singular text; 0 takes the plural.
        const char* changesKey =
            result_->changeCount == 1 ? "ai_changes_applied" : "ai_changes_applied_plural";
        changesLabel_->setText(localizedFormat(changesKey, result_->changeCount));
        // Both reason labels are filled whatever the state, as visibility was settled above. An
        // empty reason gets a general text, so neither label is left blank.
        inPlaceLabel_->setText(result_->reason.isEmpty() ? localized("ai_already_in_place")
                                                         : result_->reason);
        failureLabel_->setText(result_->reason.isEmpty() ? localized("ai_couldnt_apply") : result_->reason);
    }
    // What a failure says, as shown.
    const QString failure = s == State::failed ? failureLabel_->text() : QString();
    if (failure != loggedFailure_) {
        loggedFailure_ = failure;
        if (!failure.isEmpty()) {
            qCDebug(MosaroLogger::ui(), "AI panel failure shown: %s", qUtf8Printable(failure));
        }
    }
    // Last, because the rows' visibility and the label texts decide the height.
    layOutPanel();
}

// Fits the panel to the host's width less an inset on either side, never below 0, and to the
// height its visible rows need. It stays at the top edge.
void AIConfirmationPanel::layOutPanel() {
    const int width = qMax(0, this->width() - 2 * sideInset);
    QLayout* column = panel_->layout();
    // Makes the layout take in rows just shown or hidden before it is measured; otherwise the
    // height could still be that of the previous state.
    column->activate();
    // Wrapped labels grow taller as the panel narrows, so their height must be asked for at this
    // very width; the plain size hint serves only when no row depends on the width.
    const int height =
        column->hasHeightForWidth() ? column->totalHeightForWidth(width) : column->sizeHint().height();
    panel_->setGeometry(sideInset, 0, width, height);
    // While changes wait for a decision, only the panel takes clicks.
    if (state() == State::awaitingConfirmation) {
        // Outside the mask the host receives no mouse events, so clicks beside the panel reach
        // what lies beneath and the user can look over the changes.
        setMask(QRegion(panel_->geometry()));
    } else {
        clearMask();
    }
}

void AIConfirmationPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layOutPanel();
}

// The send icon is a pixmap painted in a palette colour, so it does not follow a new palette until
// refresh draws it again.
void AIConfirmationPanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        refresh();
    }
}

// While changes wait, Escape goes to the base class, which leaves the event unaccepted for the
// parent, so the key cannot discard them here.
void AIConfirmationPanel::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && state() != State::awaitingConfirmation) {
        event->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AIConfirmationPanel::mousePressEvent(QMouseEvent* event) {
    // The backdrop: a click beside the panel closes it, unless changes wait.
    event->accept();
    if (state() != State::awaitingConfirmation) {
        close();
    }
}

// Catches Escape before the text field handles it. No test for waiting changes is needed: the
// input row is hidden then, so the field cannot have the focus.
bool AIConfirmationPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace mosaro
