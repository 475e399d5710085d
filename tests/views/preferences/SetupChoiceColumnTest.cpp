// The column of set-up buttons: named after the chosen field, framed in its
// text colour, and rebuilt from inside a click without pulling the clicked
// button away under it.

#include "views/preferences/SetupChoiceColumn.h"

#include "views/overlays/RoundedFrameButton.h"
#include "views/preferences/OnboardingFixture.h"

#include <QPointer>
#include <QtWidgets/QPushButton>

using namespace mosaro;
using namespace mosaro::test;

namespace {

// Builds the column of set-up buttons with different options and checks the names, colours and
// lifetime of its buttons. A column starts empty; refresh() creates the buttons from the choices
// available at that moment, so a test sets palette and options first and then refreshes. The
// second test calls refresh() again from the click handler, where the old buttons have to outlive
// the click that replaces them.
class SetupChoiceColumnTest : public OnboardingTest {
protected:
    static QStringList names(const QList<QPushButton*>& buttons) {
        QStringList out;
        for (QPushButton* b : buttons) {
            out << b->objectName();
        }
        return out;
    }
};

TEST_F(SetupChoiceColumnTest, ButtonsAreNamedAfterTheChosenFieldAndFramedInTheTextColour) {
    struct Case {
        // A pointer to member picks the field of a choice that names its button, so the same three
        // choices yield "load_grid_file" through dbChoice and "load_from_grid_file" through key.
        QString SetupChoiceColumn::SetupChoice::*name;
        QStringList names;
    };
    const std::vector<Case> cases{
        {&SetupChoiceColumn::SetupChoice::dbChoice,
         {"create_from_scratch", "import_launchpad", "load_grid_file"}},
        {&SetupChoiceColumn::SetupChoice::key,
         {"create_db_from_scratch", "import_launchpad_db_short", "load_from_grid_file"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names.join(' ').toStdString());
        SetupChoiceColumn::Options options;
        options.name = c.name;
        options.fillOpacity = 0.25;
        options.outlineOpacity = 0.5;
        SetupChoiceColumn column(options, nullptr, *languages);
        QPalette palette = column.palette();
        // An unusual colour, so that a button falling back to a default text colour would be
        // noticed.
        palette.setColor(QPalette::WindowText, QColor(200, 40, 10));
        column.setPalette(palette);
        EXPECT_TRUE(column.buttons().isEmpty()); // until the first refresh
        column.refresh();
        EXPECT_EQ(names(column.buttons()), c.names);
        for (QPushButton* b : column.buttons()) {
            auto* frame = qobject_cast<RoundedFrameButton*>(b);
            ASSERT_TRUE(frame);
            // rgb() leaves the alpha out, so the colour is compared here and the opacity on the
            // next line. The tolerance of 0.01 allows for rounding: 0.25 as an 8-bit alpha is
            // 64/255, about 0.251.
            EXPECT_EQ(frame->fillColor().rgb(), QColor(200, 40, 10).rgb());
            EXPECT_NEAR(frame->fillColor().alphaF(), 0.25, 0.01);
            EXPECT_EQ(frame->outlineColor().rgb(), QColor(200, 40, 10).rgb());
            EXPECT_NEAR(frame->outlineColor().alphaF(), 0.5, 0.01);
        }
    }
}

TEST_F(SetupChoiceColumnTest, ARebuildFromInsideAClickDeletesTheOldButtonsOnlyLater) {
    QStringList clicked;
    // The handler needs the column, but the column is built from the options that hold the
    // handler. The pointer closes this circle and must be set before the first click.
    SetupChoiceColumn* columnPointer = nullptr;
    SetupChoiceColumn::Options options;
    options.name = &SetupChoiceColumn::SetupChoice::dbChoice;
    options.clicked = [&](const SetupChoiceColumn::SetupChoice& choice) {
        clicked << choice.dbChoice;
        // The App Store edition's database turns up while the click runs.
        TempEnvironment::writeFile(MosaroState::appStoreDatabasePath(), "sqlite");
        columnPointer->refresh();
    };
    SetupChoiceColumn column(options, nullptr, *languages);
    columnPointer = &column;
    column.refresh();
    // A guarded pointer, so the checks below can tell a button that is merely hidden from one that
    // is deleted.
    QPointer<QPushButton> first = column.buttons().first();
    QTest::mouseClick(first, Qt::LeftButton);

    EXPECT_EQ(clicked, QStringList{"create_from_scratch"});
    // The new file adds a choice at the front, so the rebuilt column has four names while the old
    // first button is no longer among them.
    EXPECT_EQ(names(column.buttons()),
              (QStringList{"app_store", "create_from_scratch", "import_launchpad", "load_grid_file"}));
    ASSERT_TRUE(first); // still there after its own click
    EXPECT_TRUE(first->isHidden());
    // Deferred deletions are asked for by type, because no event loop runs in the test that would
    // carry them out. Only after this may the old button be gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
}

} // namespace
