/*
 * Checks the desktop entry that starts the program at login: how its Exec value is quoted, how it
 * is written and removed, and how its status is read from disk. The quoting tests compare exact
 * text and also decode it again with a small reader of their own. The entry tests point
 * XDG_CONFIG_HOME into the test environment's home, so the user's own autostart folder stays
 * untouched. They then register, unregister or write entries by hand and compare the status that
 * results. The last tests cover the error codes and the replaceable shared service.
 */
#include "platform/LoginItemService.h"
#include "settings/Error.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace mosaro;

namespace {

// An Exec value read back as the session would: string escapes first, then
// the quoting of one argument; the rest of the line is returned in rest.
QString decodeFirstArgument(const QString& value, QString* rest) {
    QString unescaped;
    for (qsizetype i = 0; i < value.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (value[i] == '\\' && i + 1 < value.size()) {
            // Moves past the escaped character, so the second backslash of a pair is not taken as
            // the start of another escape. A character without a special meaning stands for
            // itself.
            const QChar next = value[++i];
            unescaped += next == 'n'   ? QChar('\n')
                         : next == 't' ? QChar('\t')
                         : next == 'r' ? QChar('\r')
                                       : next;
        } else {
            unescaped += value[i];
        }
    }
    // A doubled percent sign is a literal one, as single ones introduce field codes in an Exec
    // line.
    unescaped.replace("%%", "%");
    QString argument;
    EXPECT_TRUE(unescaped.startsWith('"'));
    // Starts after the opening quote. Only a quote without a backslash before it ends the
    // argument.
    qsizetype i = 1;
    for (; i < unescaped.size() && unescaped[i] != '"'; ++i) {
        // The second level of escapes. For the argument /a"b the value holds two backslashes
        // before the inner quote; the first pass leaves one, and this one removes it and keeps the
        // quote.
        if (unescaped[i] == '\\' && i + 1 < unescaped.size()) {
            ++i;
        }
        argument += unescaped[i];
    }
    *rest = unescaped.mid(i + 1);
    return argument;
}

TEST(LoginItemServiceQuoting, ExecArgumentsAreQuotedAndEscapedForDesktopEntries) {
    struct Case {
        QString argument;
        QString expected;
    };
    // Two levels of escaping add up. A quote, dollar sign or backtick gets one backslash from the
    // argument quoting, which the string level doubles to two; a backslash itself becomes two and
    // then four. Line breaks and tabs are escaped at the string level alone, percent signs are
    // doubled, and other shell characters need nothing inside the quotes.
    const Case cases[] = {
        {"/opt/Mosaro/MosaroMac", R"("/opt/Mosaro/MosaroMac")"},
        {"/a b/c", R"("/a b/c")"},
        {R"(/a"b)", R"("/a\\"b")"},
        {"/a$HOME", R"("/a\\$HOME")"},
        {"/a`id`", R"("/a\\`id\\`")"},
        {R"(/a\b)", R"("/a\\\\b")"},
        {"/100%d", R"("/100%%d")"},
        {"/line\nbreak\ttab", R"("/line\nbreak\ttab")"},
        {"/a'b;c&d|e", R"("/a'b;c&d|e")"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LoginItemService::quoteExecArgument(c.argument), c.expected) << c.argument.toStdString();
        QString rest;
        // The round trip catches an expected text that is itself wrong, and the empty rest shows
        // that the closing quote was the last character.
        EXPECT_EQ(decodeFirstArgument(LoginItemService::quoteExecArgument(c.argument), &rest), c.argument);
        EXPECT_TRUE(rest.isEmpty());
    }
    // The whole value: our executable, then "--hidden".
    const QString path = R"(/odd "path"/$x/\y/Mosaro Mac)";
    QString rest;
    EXPECT_EQ(decodeFirstArgument(LoginItemService("com.example.me", path).execValue(), &rest), path);
    // The rest begins right after the closing quote, so it keeps the space that separates the two
    // arguments.
    EXPECT_EQ(rest, " --hidden");
}

class LoginItemServiceEntry : public test::EnvironmentTest {
protected:
    void SetUp() override {
        oldConfig_ = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config()));
    }
    void TearDown() override {
        // Unset and empty are different states, so a null value is put back by unsetting.
        if (oldConfig_.isNull()) {
            qunsetenv("XDG_CONFIG_HOME");
        } else {
            qputenv("XDG_CONFIG_HOME", oldConfig_);
        }
    }
    QString config() const { return env->home() + "/xdg-config"; }
    QString entry() const { return config() + "/autostart/com.example.me.desktop"; }
    // A file that cannot be opened reads as an empty string, which makes the comparisons in the
    // tests fail instead of stopping them.
    static QString read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Built before SetUp changes the environment, so the service must look up its folder on each
    // call and not in its constructor. The space in the path makes the entry depend on the
    // quoting.
    LoginItemService service{"com.example.me", "/opt/Mosaro Mac/MosaroMac"};

private:
    QByteArray oldConfig_;
};

TEST_F(LoginItemServiceEntry, RegisteringWritesTheEntryAndUnregisteringRemovesIt) {
    EXPECT_EQ(service.status(), LoginItemService::Status::notRegistered);
    EXPECT_EQ(service.entryPath(), entry());

    service.registerService();
    ASSERT_TRUE(QFileInfo::exists(entry()));
    // The group header has to come first; the keys after it are looked up by content, so their
    // order is free. value(0) gives an empty string, not a crash, when the file is empty.
    const QStringList lines = read(entry()).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines.value(0), "[Desktop Entry]");
    EXPECT_TRUE(lines.contains("Type=Application"));
    EXPECT_TRUE(lines.contains("Name=Mosaro"));
    EXPECT_TRUE(lines.contains(R"(Exec="/opt/Mosaro Mac/MosaroMac" --hidden)"));
    EXPECT_TRUE(lines.contains("X-GNOME-Autostart-enabled=true"));
    EXPECT_EQ(service.status(), LoginItemService::Status::enabled);
    // Only the entry is there: no temporary files left behind.
    EXPECT_EQ(QDir(config() + "/autostart").entryList(QDir::Files | QDir::Hidden),
              QStringList{"com.example.me.desktop"});

    service.registerService(); // twice: still one entry, still enabled
    EXPECT_EQ(service.status(), LoginItemService::Status::enabled);

    service.unregisterService();
    EXPECT_FALSE(QFileInfo::exists(entry()));
    EXPECT_EQ(service.status(), LoginItemService::Status::notRegistered);
    EXPECT_NO_THROW(service.unregisterService()); // nothing left to remove
}

TEST_F(LoginItemServiceEntry, RegisteringReplacesWhateverHadTheEntrysName) {
    // The old file is far longer than the entry, so the full comparison below would show any of
    // its tail left behind. It has no group header and names another program, so it does not count
    // as registered.
    test::TempEnvironment::writeFile(entry(), QByteArray(4096, '#') + "\nExec=/usr/bin/other\n");
    EXPECT_EQ(service.status(), LoginItemService::Status::notRegistered);
    service.registerService();
    EXPECT_EQ(read(entry()), service.entryText());
    EXPECT_EQ(service.status(), LoginItemService::Status::enabled);
}

TEST_F(LoginItemServiceEntry, TheStatusReadsTheEntryOnDisk) {
    // Shared by the cases, so that a result other than enabled comes from the one thing each case
    // changes and not from a different command.
    const QString exec = "Exec=" + service.execValue() + "\n";
    struct Case {
        const char* name;
        QString text;
        LoginItemService::Status expected;
    };
    // An entry is ours only if it is an application whose Exec matches in full, including
    // --hidden. If it is ours but hidden or switched off, it requires approval; otherwise it is
    // not registered. Keys count only inside the [Desktop Entry] group: Hidden=true under [Other]
    // changes nothing, and an Exec there is not found.
    const Case cases[] = {
        {"as written", service.entryText(), LoginItemService::Status::enabled},
        {"comments and more keys",
         "# mine\n[Desktop Entry]\nName=Mosaro\nComment=x\nType=Application\n" + exec +
             "\n[Other]\nHidden=true\n",
         LoginItemService::Status::enabled},
        {"hidden", service.entryText() + "Hidden=true\n", LoginItemService::Status::requiresApproval},
        {"switched off", "[Desktop Entry]\nType=Application\n" + exec + "X-GNOME-Autostart-enabled=false\n",
         LoginItemService::Status::requiresApproval},
        {"another program", "[Desktop Entry]\nType=Application\nExec=/usr/bin/other --hidden\n",
         LoginItemService::Status::notRegistered},
        {"without --hidden",
         "[Desktop Entry]\nType=Application\nExec=" +
             LoginItemService::quoteExecArgument("/opt/Mosaro Mac/MosaroMac") + "\n",
         LoginItemService::Status::notRegistered},
        {"not an application", "[Desktop Entry]\nType=Link\n" + exec,
         LoginItemService::Status::notRegistered},
        {"outside the group", "[Other]\nType=Application\n" + exec, LoginItemService::Status::notRegistered},
        {"empty", "", LoginItemService::Status::notRegistered},
    };
    for (const Case& c : cases) {
        test::TempEnvironment::writeFile(entry(), c.text.toUtf8());
        EXPECT_EQ(service.status(), c.expected) << c.name;
    }
}

TEST_F(LoginItemServiceEntry, TheFolderFollowsXdgConfigHomeElseHomeConfig) {
    EXPECT_EQ(LoginItemService::autostartFolder(), config() + "/autostart");
    // The fixture has saved the original value, so the test may unset and change the variable
    // freely.
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(LoginItemService::autostartFolder(), QDir::homePath() + "/.config/autostart");
    qputenv("XDG_CONFIG_HOME", "relative/config"); // not absolute: ignored
    EXPECT_EQ(LoginItemService::autostartFolder(), QDir::homePath() + "/.config/autostart");
    service.registerService();
    // Checked against the environment's home, which shows that the fallback folder is the test's
    // own and not the user's.
    EXPECT_TRUE(QFileInfo::exists(env->home() + "/.config/autostart/com.example.me.desktop"));
}

TEST_F(LoginItemServiceEntry, FailuresAreThrownAsErrors) {
    // Returns 0 when nothing is thrown, which matches none of the expected codes, so a missing
    // error fails the check. An exception of another type is not caught and fails the test.
    const auto codeOf = [](const auto& call) {
        try {
            call();
        } catch (const Error& e) {
            EXPECT_EQ(e.domain(), "LoginItemService");
            EXPECT_FALSE(e.description().isEmpty());
            return e.code();
        }
        return 0;
    };
    // The autostart folder is a file.
    test::TempEnvironment::writeFile(config() + "/autostart", "in the way");
    EXPECT_EQ(codeOf([&] { service.registerService(); }), 1);
    // Must go before the next case, which needs autostart to be a folder to get as far as the
    // entry itself.
    QFile::remove(config() + "/autostart");
    // The entry's name is taken by a folder with something in it.
    test::TempEnvironment::writeFile(entry() + "/inside", "x");
    // The folder is not empty, so it can be neither replaced by the written entry nor removed as a
    // file. The two calls report this with different codes.
    EXPECT_EQ(codeOf([&] { service.registerService(); }), 2);
    EXPECT_EQ(codeOf([&] { service.unregisterService(); }), 3);
}

TEST(LoginItemServiceShared, TheMainServiceIsNamedAfterOurBundleAndCanBeSwapped) {
    const auto own = LoginItemService::mainAppService();
    EXPECT_TRUE(own->entryPath().endsWith("/autostart/com.quorvane.mosaro.app.dovozi.desktop"))
        << own->entryPath().toStdString();
    EXPECT_TRUE(own->execValue().endsWith(" --hidden"));
    // A swapped service is handed back as the same object; setting null returns to a default one,
    // which also keeps the replacement from reaching later tests.
    auto other = std::make_shared<LoginItemService>("com.example.other", "/bin/true");
    LoginItemService::setMainAppService(other);
    EXPECT_EQ(LoginItemService::mainAppService(), other);
    LoginItemService::setMainAppService(nullptr);
    EXPECT_NE(LoginItemService::mainAppService(), other);
    // An identifier that is not a plain file name is not used as one.
    EXPECT_TRUE(LoginItemService("../escape", "/bin/true")
                    .entryPath()
                    .endsWith("/com.quorvane.mosaro.app.dovozi.desktop"));
}

} // namespace
