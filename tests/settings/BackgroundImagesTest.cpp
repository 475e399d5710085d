/*
 * Checks how Configuration imports a background picture: the file is copied into a folder under
 * the home directory and its new name is kept in the user defaults. A successful import replaces
 * the previous copy, while a refused one leaves both the name and the folder's contents alone. The
 * tests therefore look at two places after an import, the name held by the configuration and the
 * files on disk. The folder is made on demand, so its absence is also a state to be checked.
 */
#include "platform/UserDefaults.h"
#include "settings/Configuration.h"
#include "support/PictureFiles.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace mosaro;

namespace {

class BackgroundImages : public test::EnvironmentTest {
protected:
    // The defaults have to be declared before the configuration, which is built on them: members
    // are initialised in the order of declaration.
    UserDefaults defaults{env->home() + "/defaults.plist"};
    Configuration config{defaults};

    QString folder() const { return env->home() + "/Library/Application Support/BackgroundImages"; }

    // The content is PNG whatever the name says, so a name without an extension still gives a
    // picture that decodes.
    QString makeImage(const QString& name) {
        const QString path = env->home() + "/Pictures/" + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }
    // Listing does not create the folder, and a folder that is missing gives an empty list.
    QStringList stored() const { return QDir(folder()).entryList(QDir::Files); }
};

} // namespace

TEST_F(BackgroundImages, ImportingCopiesUnderATimeNameKeepingTheExtensionAndReplacesThePreviousCopy) {
    ASSERT_TRUE(config.importBackgroundImage(makeImage("Beach.PNG")));
    const QString first = *config.customBackgroundImageName();
    EXPECT_TRUE(QRegularExpression(R"(^custom_background_\d+\.\d+\.PNG$)").match(first).hasMatch())
        << first.toStdString();
    EXPECT_EQ(defaults.string("CustomBackgroundImageName"), first);
    EXPECT_EQ(config.customBackgroundImagePath(), folder() + "/" + first);

    ASSERT_TRUE(config.importBackgroundImage(makeImage("noextension")));
    const QString second = *config.customBackgroundImageName();
    // The dot before the extension stays even when the source has none, so the name ends in a bare
    // dot.
    EXPECT_TRUE(second.endsWith('.')) << second.toStdString();
    EXPECT_EQ(stored(), QStringList{second});
    EXPECT_EQ(config.backgroundMode(), BackgroundMode::liquidGlass); // untouched
}

TEST_F(BackgroundImages, AFailedImportChangesNothing) {
    ASSERT_TRUE(config.importBackgroundImage(makeImage("a.png")));
    const QString current = *config.customBackgroundImageName();

    // The name ends in .png, so the refusal has to come from the content and not from the
    // extension.
    const QString text = env->home() + "/notes.png";
    test::TempEnvironment::writeFile(text, "plain text, not an image");
    EXPECT_FALSE(config.importBackgroundImage(text));
    EXPECT_FALSE(config.importBackgroundImage(env->home() + "/missing.png"));
    EXPECT_FALSE(config.importBackgroundImage(env->home())); // a folder

    EXPECT_EQ(config.customBackgroundImageName(), current);
    EXPECT_EQ(stored(), QStringList{current});
}

TEST_F(BackgroundImages, AChoiceThatLooksLikeAPictureButDoesNotDecodeKeepsThePreviousOne) {
    ASSERT_TRUE(config.importBackgroundImage(makeImage("a.png")));
    const QString current = *config.customBackgroundImageName();
    const QByteArray png = test::encoded(test::detailedPicture(), "PNG");
    const QString pictures = env->home() + "/Pictures/";
    struct Case {
        const char* name;
        QString path;
    };
    ASSERT_TRUE(test::writeBytes(pictures + "cut.png", png.left(png.size() / 2)));
    ASSERT_TRUE(test::writeBytes(pictures + "huge.png", test::pngClaiming(60000, 60000)));
    ASSERT_TRUE(
        test::writeBytes(pictures + "header.jpg", test::encoded(test::detailedPicture(), "JPEG").left(200)));
    // Opening a pipe for reading normally waits for a writer, and there is none here, so an import
    // that simply opened it would hang the test.
    ASSERT_TRUE(test::makeFifo(pictures + "pipe.png"));
    const Case cases[] = {
        {"a PNG cut in half", pictures + "cut.png"},
        {"a header claiming 60000 x 60000", pictures + "huge.png"},
        {"a JPEG cut inside its header", pictures + "header.jpg"},
        {"a pipe", pictures + "pipe.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(config.importBackgroundImage(c.path));
        EXPECT_EQ(config.customBackgroundImageName(), current);
        EXPECT_EQ(stored(), QStringList{current});
    }
    // As after a restart: the same picture, still there.
    Configuration restarted{defaults};
    EXPECT_EQ(restarted.customBackgroundImageName(), current);
    EXPECT_TRUE(QFileInfo(*restarted.customBackgroundImagePath()).isFile());
}

TEST_F(BackgroundImages, APhotographTooLargeToDecodeWholeIsTakenAsItIs) {
    ASSERT_TRUE(config.importBackgroundImage(makeImage("a.png")));
    const QString photo = env->home() + "/Pictures/photo.jpg";
    ASSERT_TRUE(test::writeLargePicture(photo, "JPEG"));
    // Confirms the premise first: a plain decode of this file is refused. The import must accept
    // it all the same and keep its bytes unchanged.
    ASSERT_TRUE(test::refusedWhole(photo));
    ASSERT_TRUE(config.importBackgroundImage(photo));
    EXPECT_EQ(stored(), QStringList{*config.customBackgroundImageName()});
    EXPECT_EQ(test::fileBytes(*config.customBackgroundImagePath()), test::fileBytes(photo)); // a copy
}

TEST_F(BackgroundImages, AStoredNameOutsideTheFolderIsNeverDeleted) {
    const QString victim = env->home() + "/Library/Application Support/important.db";
    test::TempEnvironment::writeFile(victim, "keep me");
    // Joined to the folder, the first name leads to the victim itself and the second to the
    // directory that holds it. Replacing the previous copy must not follow either of them.
    for (const QString& name :
         {QStringLiteral("../important.db"), QStringLiteral(".."), QStringLiteral("")}) {
        config.setCustomBackgroundImageName(name);
        ASSERT_TRUE(config.importBackgroundImage(makeImage("b.png")));
        EXPECT_TRUE(QFileInfo::exists(victim)) << name.toStdString();
        // Clears the copy just imported, so the next name starts without a folder.
        QDir(folder()).removeRecursively();
    }
}

TEST_F(BackgroundImages, NoNameMeansNoPathAndNoFolder) {
    // The order matters: asking for the path must leave the disk alone, while
    // backgroundImagesDirectory below creates the folder as it returns it.
    EXPECT_FALSE(config.customBackgroundImagePath());
    EXPECT_FALSE(QFileInfo::exists(folder()));
    EXPECT_EQ(config.backgroundImagesDirectory(), folder());
    EXPECT_TRUE(QFileInfo(folder()).isDir());
}

TEST_F(BackgroundImages, AFolderThatCannotBeMadeFailsTheImport) {
    QDir().mkpath(env->home() + "/Library");
    // A plain file takes the place of the parent directory, so the folder cannot be created
    // beneath it. The directory call then gives no value and the import fails without setting a
    // name.
    test::TempEnvironment::writeFile(env->home() + "/Library/Application Support", "a file in the way");
    EXPECT_FALSE(config.backgroundImagesDirectory());
    EXPECT_FALSE(config.importBackgroundImage(makeImage("c.png")));
    EXPECT_FALSE(config.customBackgroundImageName());
}
