// The instruction panel, for real, offscreen, over a real state and a
// loopback service.

#include "ai/AIConfirmationPanel.h"
#include "ai/LoopbackHttpService.h"
#include "ai/PillButton.h"
#include "platform/DeadlinePastTheRequest.h"
#include "settings/LanguageManager.h"
#include "settings/ReactiveTextField.h"
#include "support/GridStateFixture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

namespace mosaro {
namespace {

using test::LoopbackHttpService;
using test::tree;
using State = AIConfirmationPanel::State;

// Each test drives the panel with key and mouse events, while the service answers with whatever
// `reply` holds when the request comes in. What the panel tells its host is gathered in
// `presented` and `pendingChanges`.
class AIPanelTest : public test::GridStateTest {
protected:
    LoopbackHttpService service;
    QWidget window;
    // The panel is also a child of `window`. It is declared after it and so destroyed first; the
    // other way round, the window would delete the panel and this pointer would delete it again.
    std::unique_ptr<AIConfirmationPanel> panel;
    bool presented = true;
    // Each value the panel reports, in order, so that a test can also see that nothing was
    // reported twice.
    std::vector<bool> pendingChanges;
    std::optional<LoopbackHttpService::Reply> reply; // nothing: the service keeps the request

    void SetUp() override {
        GridStateTest::SetUp();
        // The acknowledgement is kept in the user defaults and would outlast a test. Removing it
        // makes the notice show at the start of each one.
        UserDefaults::standard().remove(QString::fromLatin1(AIConfirmationPanel::privacyNoticeKey));
        service.setHandler([this](const LoopbackHttpService::Request& request) {
            // Outcome reports are answered at once, so holding back a rearrange request by leaving
            // `reply` empty does not hold them back too.
            if (request.method == "PATCH") {
                return std::optional(LoopbackHttpService::Reply{200, {}});
            }
            return reply;
        });
        open(tree({{"A", "B", "C"}, {"D"}}));
        window.resize(900, 700);
        makePanel();
        // A child widget counts as visible only when its window is shown, and shown() relies on
        // isVisible().
        window.show();
    }
    void TearDown() override {
        // The panel holds a raw pointer to the state, so it goes before the base class tears down.
        panel.reset();
        GridStateTest::TearDown();
    }

    // Replaces any earlier panel. The new one is built before the old one is destroyed, and both
    // report to the same `presented` and `pendingChanges`, which are not reset here.
    void makePanel(std::chrono::milliseconds deadline = AIAPIClient().rearrangeTimeout,
                   std::optional<QString> baseURL = std::nullopt) {
        AIConfirmationPanel::Inputs inputs;
        inputs.appState = state.get();
        inputs.apiClient = AIAPIClient(baseURL.value_or(service.baseURL()));
        inputs.apiClient.rearrangeTimeout = deadline;
        inputs.setPresented = [this](bool p) { presented = p; };
        inputs.setPendingConfirmation = [this](bool p) { pendingChanges.push_back(p); };
        panel = std::make_unique<AIConfirmationPanel>(std::move(inputs), &window);
        // The panel covers the whole window, so points in window coordinates can be used for its
        // mask and for clicks on its backdrop.
        panel->setGeometry(window.rect());
        panel->show();
    }

    void type(const QString& text) {
        panel->textField()->setFocus();
        // keyClicks() adds to what is there, so the old text has to go first.
        panel->textField()->clear();
        QTest::keyClicks(panel->textField(), text);
    }

    void submitAndWait(const QByteArray& answer, State until) {
        submitAndWait(LoopbackHttpService::json(200, answer), until);
    }
    void submitAndWait(const LoopbackHttpService::Reply& answer, State until) {
        // Set before Return is pressed, because the handler reads it when the request arrives. The
        // typed text has no influence on the answer.
        reply = answer;
        type(QStringLiteral("put A on page 2"));
        QTest::keyClick(panel->textField(), Qt::Key_Return);
        settle([&] { return panel->state() == until; });
    }

    QStringList outcomes() const {
        QStringList out;
        for (const auto& r : service.requests()) {
            if (r.method == "PATCH") {
                // Target and outcome are joined into one string, for example
                // "/api/ai/rearrange/p1/outcome accepted", so one comparison covers both.
                out << QString::fromLatin1(r.target) + " " +
                           QJsonDocument::fromJson(r.body).object().value("outcome").toString();
            }
        }
        return out;
    }

    // The id of A is looked up at each call. Keep it that way rather than storing the answer: a
    // moved item gets a new id, and an old one would match nothing. The "p1" comes back in the
    // outcome's address and as the event's execution_id.
    QByteArray moveA() const {
        return QStringLiteral(R"({"id":"p1","action":"move_to_page","success":true,"confidence":1,
                                  "mutations":{"app_ids":[%1],"target_page":2}})")
            .arg(id("A"))
            .toUtf8();
    }

    // What the panel shows: one letter per part, in order.
    QString shown() const {
        QString parts;
        parts += panel->header()->isVisible() ? 'h' : '-';
        parts += panel->exampleChips()->isVisible() ? 'c' : '-';
        parts += panel->inputRow()->isVisible() ? 'i' : '-';
        parts += panel->privacyNotice()->isVisible() ? 'p' : '-';
        parts += panel->acceptButton()->isVisible() ? 'a' : '-';
        parts += panel->alreadyInPlaceButton()->isVisible() ? 'n' : '-';
        // The label can be null while there is no result, so it is tested before it is asked.
        parts += panel->resultLabel() && panel->resultLabel()->isVisible() ? 'r' : '-';
        return parts;
    }
};

TEST_F(AIPanelTest, TheFieldDecidesWhatCanBeSent) {
    EXPECT_EQ(panel->state(), State::idle);
    EXPECT_EQ(shown(), QStringLiteral("hcip---"));
    EXPECT_FALSE(panel->sendButton()->isEnabled());

    panel->textField()->setFocus();
    // Blank text counts as nothing to send: neither the button nor Return may start a request.
    panel->textField()->setText(QStringLiteral("  \n\t "));
    EXPECT_FALSE(panel->sendButton()->isEnabled());
    QTest::keyClick(panel->textField(), Qt::Key_Return);
    EXPECT_EQ(panel->state(), State::idle);

    // 201 thumbs with a skin tone (four code units each) leave 200 of them.
    const QString thumb = QStringLiteral("\U0001F44D\U0001F3FD");
    // 201 * 4 = 804 code units are cut to 800, so the limit counts characters as seen and does not
    // split a thumb from its skin tone. Field and instruction have to agree afterwards.
    panel->textField()->setText(thumb.repeated(201));
    EXPECT_EQ(panel->instruction(), thumb.repeated(200));
    EXPECT_EQ(panel->textField()->text(), thumb.repeated(200));
    EXPECT_TRUE(panel->sendButton()->isEnabled());
    EXPECT_TRUE(service.requests().isEmpty());
}

TEST_F(AIPanelTest, AChipFillsTheFieldWithoutSending) {
    const auto chips = panel->chipButtons();
    ASSERT_EQ(chips.size(), 5u);
    // Text already in the field shows that the chip replaces it and does not add to it.
    type(QStringLiteral("something else"));
    QTest::mouseClick(chips[2], Qt::LeftButton);
    EXPECT_EQ(panel->instruction(), localized("ai_example_move_games"));
    EXPECT_EQ(panel->state(), State::idle);
    EXPECT_TRUE(service.requests().isEmpty());

    Configuration::shared().setPageSelectorStyle(PageSelectorStyle::category);
    // The panel is made again after the style has changed; the extra chip for renaming a page
    // comes last.
    makePanel();
    EXPECT_EQ(panel->chipButtons().size(), 6u);
    EXPECT_EQ(panel->chipButtons().back()->text(), localized("ai_example_rename_page"));
    // The configuration is shared with later tests, so the category style must not outlast this
    // one.
    Configuration::shared().setPageSelectorStyle(PageSelectorStyle::circle);
}

TEST_F(AIPanelTest, RunningThenAcceptedKeepsTheChanges) {
    reply.reset(); // held until the test answers
    type(QStringLiteral("put A on page 2"));
    QTest::keyClick(panel->textField(), Qt::Key_Return);
    EXPECT_EQ(panel->state(), State::running);
    EXPECT_EQ(shown(), QStringLiteral("h-ip---"));
    EXPECT_FALSE(panel->textField()->isEnabled());
    EXPECT_TRUE(panel->activityIndicator()->isVisible());
    panel->submit(); // refused while one runs
    settle([&] { return service.requests().size() == 1; });

    // Destroys the panel while its request is still unanswered. The second half then starts with a
    // new panel and an empty list of requests.
    panel.reset();
    reply = LoopbackHttpService::json(200, moveA());
    service.clearRequests();
    makePanel();
    submitAndWait(moveA(), State::awaitingConfirmation);
    EXPECT_EQ(shown(), QStringLiteral("----a-r"));
    EXPECT_EQ(panel->resultLabel()->text(), localizedFormat("ai_changes_applied", 1));
    // A single entry: the run that was cut off above reported nothing, and this one reported once.
    EXPECT_EQ(pendingChanges, std::vector<bool>{true});
    EXPECT_EQ(layout(root()), QStringLiteral("B C | D A"));
    // Clicks beside the panel go to the grid.
    EXPECT_FALSE(panel->mask().contains(QPoint(5, window.height() - 5)));
    EXPECT_TRUE(panel->mask().contains(panel->panelFrame()->geometry().center()));

    QTest::keyClick(panel->acceptButton(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_FALSE(state->isAIPendingConfirmation);
    EXPECT_FALSE(presented);
    EXPECT_EQ(layout(savedTree()), QStringLiteral("B C | D A"));
    // The report is sent after the panel has closed itself, so it has to be waited for and cannot
    // be read straight away.
    settle([&] { return outcomes().size() == 1; });
    EXPECT_EQ(outcomes(), QStringList{"/api/ai/rearrange/p1/outcome accepted"});
    const auto accepted = events().back();
    EXPECT_EQ(accepted.name, QStringLiteral("mosaromac_ai_result_accepted"));
    EXPECT_EQ(accepted.properties.value("change_count").toLongLong(), 1);
    EXPECT_EQ(accepted.properties.value("execution_id").toString(), QStringLiteral("p1"));
}

TEST_F(AIPanelTest, RevertAndClosingRollBack) {
    const QString before = layout(root());
    submitAndWait(moveA(), State::awaitingConfirmation);
    QTest::keyClick(panel->revertButton(), Qt::Key_Z, Qt::ControlModifier);
    // The rollback is not finished when the key press returns; the layout is compared once the
    // state is ready again.
    settle([&] { return state->isReady(); });
    EXPECT_EQ(layout(root()), before);
    settle([&] { return outcomes().size() == 1; });
    EXPECT_EQ(outcomes(), QStringList{"/api/ai/rearrange/p1/outcome undone"});
    EXPECT_EQ(events().back().name, QStringLiteral("mosaromac_ai_result_undone"));

    // The host closing the panel rolls back too, and reports nothing.
    makePanel();
    submitAndWait(moveA(), State::awaitingConfirmation);
    panel->presentedChanged(false);
    settle([&] { return state->isReady(); });
    EXPECT_EQ(layout(root()), before);
    EXPECT_EQ(panel->state(), State::idle);
    EXPECT_EQ(pendingChanges.back(), false);
    // Still the one report from the first half, so closing sent neither "undone" nor "accepted".
    EXPECT_EQ(outcomes().size(), 1);
}

TEST_F(AIPanelTest, FailuresAndNoOpsShowTheirTextAsPlainText) {
    // An empty reason falls back to the general text, and markup in a reason is shown as typed. In
    // the last case A is on page 1 already, so a successful answer changes nothing and has its own
    // state.
    const struct {
        const char* name;
        QByteArray answer;
        State state;
        QString label;
    } cases[] = {
        {"failure without reason", R"({"action":"rename_group","success":false,"confidence":0,"reason":""})",
         State::failed, localized("ai_couldnt_apply")},
        {"failure with markup",
         R"({"action":"remove","success":false,"confidence":0,"reason":"<b>No</b> way"})", State::failed,
         QStringLiteral("<b>No</b> way")},
        {"already in place", R"({"action":"move_to_page","success":true,"confidence":1,
            "mutations":{"app_ids":[%A%],"target_page":1}})",
         State::alreadyInPlace, localized("ai_already_in_place")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makePanel();
        QByteArray answer = c.answer;
        // The id is known only at run time, so the answers carry %A% in its place; those without
        // it pass through unchanged.
        answer.replace("%A%", QByteArray::number(id("A")));
        submitAndWait(answer, c.state);
        ASSERT_TRUE(panel->resultLabel());
        EXPECT_EQ(panel->resultLabel()->text(), c.label);
        EXPECT_EQ(panel->resultLabel()->textFormat(), Qt::PlainText);
        // After a failure the field and chips are there for another try. The case already in place
        // adds its button to them.
        EXPECT_EQ(shown(), c.state == State::failed ? QStringLiteral("hcip--r") : QStringLiteral("hcip-nr"));
        EXPECT_FALSE(state->isAIPendingConfirmation);
    }
    presented = true;
    // This uses the panel left by the last case, which is the one already in place; a case added
    // after it would hide this button.
    QTest::mouseClick(panel->alreadyInPlaceButton(), Qt::LeftButton);
    EXPECT_FALSE(presented);
}

TEST_F(AIPanelTest, AnswersBeyondTheClientsLimitsFailWithTheirReason) {
    // Where a followed redirect would land.
    LoopbackHttpService elsewhere([this](const auto&) { return LoopbackHttpService::json(200, moveA()); });
    // Spaces after the JSON keep it valid, so size alone is what makes that answer fail: the
    // padding takes up the whole limit and moveA() goes beyond it.
    const QByteArray padding(AIAPIClient::maxAnswerBytes, ' ');
    const struct {
        const char* name;
        LoopbackHttpService::Reply reply;
        QString reason;
        bool endedByTheDeadline = false;
    } cases[] = {
        {"redirected",
         {307, {}, {{"Location", elsewhere.baseURL().toUtf8() + "/api/ai/rearrange"}}},
         localizedFormat("ai_error_http", qint64(307))},
        {"too large", {200, moveA() + padding}, localizedFormat("ai_error_answer_too_large", qint64(4))},
        {"trickled past the deadline", {200, moveA(), {}, true, 40}, localized("ai_error_timed_out"), true},
    };
    const QString before = layout(root());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Returns whether the request reached the service at all. A deadline that ran out before
        // that would not test the slow answer.
        const auto submit = [&](std::chrono::milliseconds deadline) {
            const qsizetype sent = service.requests().size();
            makePanel(deadline);
            submitAndWait(c.reply, State::failed);
            return service.requests().size() > sent;
        };
        // moveA() is over 100 bytes long, and at 40 ms a byte that takes more than the 4000 ms
        // given below, so the answer cannot be complete in time.
        if (c.endedByTheDeadline) {
            // Short of the trickle's whole length (40 ms for each of its bytes).
            ASSERT_NE(test::deadlinePastTheRequest(submit, std::chrono::milliseconds(1000),
                                                   std::chrono::milliseconds(4000))
                          .count(),
                      0);
        } else {
            // Ample time, so that a slow machine does not turn the expected reason into a timeout.
            submit(test::generousDeadline);
        }
        ASSERT_TRUE(panel->resultLabel());
        EXPECT_EQ(panel->resultLabel()->text(), c.reason);
        // The large and the slow answer both carry a valid move of A, so an unchanged layout shows
        // that nothing of a refused answer was applied.
        EXPECT_EQ(layout(root()), before);
        EXPECT_FALSE(state->isAIPendingConfirmation);
    }
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}

TEST_F(AIPanelTest, ARefusedConnectionIsToldInTheChosenLanguage) {
    // A loopback port with nothing listening on it.
    quint16 port = 0;
    {
        // Listening makes the system pick a free port; the probe closes at the end of the block,
        // and connections to that port are then refused.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    // A destructor, because a failing ASSERT leaves the test early and the language is shared with
    // the tests that follow.
    struct English {
        ~English() { LanguageManager::shared().setCurrentLanguage(QStringLiteral("en")); }
    } restore;
    const QString socketText = QStringLiteral("Connection refused");
    for (const char* code : {"de", "fr"}) {
        SCOPED_TRACE(code);
        LanguageManager::shared().setCurrentLanguage(QString::fromLatin1(code));
        ASSERT_TRUE(LanguageManager::shared().bundleMatchesLanguage());
        const QString expected =
            LanguageManager::shared().bundle()->lookup(QStringLiteral("ai_error_connection_refused"));
        // The key itself must not pass for a translation, or the comparison with the label below
        // would prove nothing.
        ASSERT_NE(expected, QStringLiteral("ai_error_connection_refused"));
        makePanel(std::chrono::milliseconds(10000), QStringLiteral("http://127.0.0.1:%1").arg(port));
        type(QStringLiteral("put A on page 2"));
        QTest::keyClick(panel->textField(), Qt::Key_Return);
        settle([&] { return panel->state() == State::failed; });
        ASSERT_EQ(panel->state(), State::failed);
        ASSERT_TRUE(panel->resultLabel());
        EXPECT_TRUE(panel->resultLabel()->isVisible());
        EXPECT_EQ(panel->resultLabel()->text(), expected);
        EXPECT_FALSE(panel->resultLabel()->text().contains(socketText, Qt::CaseInsensitive));
    }
    // The two languages say it in their own words.
    LanguageManager::shared().setCurrentLanguage(QStringLiteral("en"));
    EXPECT_NE(localized("ai_error_connection_refused"),
              LanguageManager::shared()
                  .bundleForLanguage(QStringLiteral("de"))
                  ->lookup(QStringLiteral("ai_error_connection_refused")));
}

TEST_F(AIPanelTest, TheBackdropAndEscapeClose) {
    // The point lies near the lower left corner, inside the panel widget but beside its frame, so
    // it hits the backdrop.
    QTest::mouseClick(panel.get(), Qt::LeftButton, {}, QPoint(10, window.height() - 10));
    EXPECT_FALSE(presented);
    presented = true;
    // Here the point is relative to the frame, and a click inside it must not close the panel.
    QTest::mouseClick(panel->panelFrame(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(presented);
    QTest::keyClick(panel->textField(), Qt::Key_Escape);
    EXPECT_FALSE(presented);
}

TEST_F(AIPanelTest, TheAcknowledgedPrivacyNoticeStaysAway) {
    ASSERT_TRUE(panel->privacyNotice()->isVisible());
    QTest::mouseClick(panel->privacyButton(), Qt::LeftButton);
    EXPECT_FALSE(panel->privacyNotice()->isVisible());
    // A new panel has to read the acknowledgement from the user defaults, so this shows it was
    // stored and not just hidden in the first one.
    makePanel();
    EXPECT_FALSE(panel->privacyNotice()->isVisible());
    EXPECT_TRUE(UserDefaults::standard().boolean(QString::fromLatin1(AIConfirmationPanel::privacyNoticeKey)));
}

} // namespace
} // namespace mosaro
