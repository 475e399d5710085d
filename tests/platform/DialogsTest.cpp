/*
 * Checks that an alert shown with no handler set answers with the index of its last button, or 0
 * when it has none, and that a handler, once set, decides the answer.
 */
#include "platform/Dialogs.h"

#include <gtest/gtest.h>

using namespace mosaro;

TEST(Dialogs, WithoutAHandlerNoChoiceIsConfirmed) {
    Dialogs::setAlertHandler(nullptr);
    struct Case {
        QStringList buttons;
        int answer;
    };
    const Case cases[] = {
        {{}, 0},
        {{"OK"}, 0},
        {{"Import", "Cancel"}, 1},
        {{"Replace", "Keep Both", "Cancel"}, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Dialogs::showAlert({"Title", "Text", Dialogs::Alert::Style::warning, c.buttons}), c.answer)
            << c.buttons.join(',').toStdString();
    }
    int seen = -1;
    Dialogs::setAlertHandler([&seen](const Dialogs::Alert& alert) {
        seen = int(alert.buttons.size());
        return 0;
    });
    EXPECT_EQ(Dialogs::showAlert({"Title", "Text", Dialogs::Alert::Style::warning, {"Import", "Cancel"}}), 0);
    EXPECT_EQ(seen, 2);
    // The handler refers to the local seen, so it has to be removed before the test returns.
    Dialogs::setAlertHandler(nullptr);
}
