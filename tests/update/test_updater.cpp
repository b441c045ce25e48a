#include "platform/AppPaths.h"
#include "support/CaptureDiagnostics.h"
#include "support/GermanTexts.h"
#include "support/HttpTestServer.h"
#include "support/TempAppData.h"
#include "uikit/UserDialogs.h"
#include "update/Updater.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <QTextBlock>
#include <QTextDocument>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <optional>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using namespace orthaven;
using namespace orthaven::test;

namespace {

const QString connectionError = "Could not check for update due to connection error!\n"
                                "You can download the newest version at\n"
                                "http://www.brandmoor.example/orthaven";
const QString apology = "We are sorry. Please download the new Orthaven version from\n"
                        "http://www.brandmoor.example/orthaven";

// Records the installer it would start instead of ending the test program.
class TestUpdater : public Updater
{
public:
    using Updater::Updater;
    QStringList launched;
    bool launchWorks = true;

protected:
    bool launchInstaller(const QString& path) override
    {
        launched.append(path);
        return launchWorks;
    }
};

template <typename T> T* child(QWidget& parent, const char* name)
{
    auto* found = parent.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

QString info(QWidget& updater)
{
    return child<QLabel>(updater, "sl_info")->text();
}
QPushButton* continueButton(QWidget& updater)
{
    return child<QPushButton>(updater, "b_continue");
}

bool waitFor(const std::function<bool()>& condition)
{
    return QTest::qWaitFor(condition, 15000);
}

bool waitForMessage(const QString& text)
{
    return waitFor([&text] { return UserDialogs::shownTexts().contains(text); });
}

QByteArray checkFile(const QString& version, const QString& revision, const QString& url = {},
                     const QString& type = "zip")
{
    QString text = "# Orthaven update check\nAppName = Orthaven\nVersion = " + version +
                   "\nRevision = " + revision + "\nFiletype = " + type + "\n";
    if (!url.isEmpty())
        text += "URL-32bit = " + url + "\n";
    return text.toUtf8();
}

// What the installer in a package is called on this system.
#ifdef Q_OS_WIN
const QString installerName = "OrthavenSetup.exe";
#else
const QString installerName = "OrthavenSetup";
#endif

// A package made by the real 7-Zip tool from files given as name → contents; a file named
// installerName is made executable.
QByteArray makePackage(const QList<QPair<QString, QByteArray>>& files)
{
    QTemporaryDir dir;
    QStringList names;
    for (const auto& [name, bytes] : files) {
        const QString path = writeFile(dir.path() + "/" + name, bytes);
        if (name == installerName)
            QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
        names.append(name);
    }
    QProcess sevenZip;
    sevenZip.setWorkingDirectory(dir.path());
    sevenZip.start("7za", QStringList{"a", "-tzip", "package.zip"} + names);
    sevenZip.waitForFinished(-1);
    EXPECT_EQ(sevenZip.exitCode(), 0);
    return readFile(dir.path() + "/package.zip");
}

class UpdaterTest : public ::testing::Test
{
protected:
    void SetUp() override { UserDialogs::clearScript(); }
    void TearDown() override { UserDialogs::clearScript(); }

    // Serves a check file that offers version 1.2 and the given package, with the
    // package's digest line when one is given.
    void offerPackage(const QByteArray& package, const QString& sha256 = {})
    {
        QByteArray check = checkFile("1.2", "0", server.baseUrl() + "/files/Orthaven-New.zip");
        if (!sha256.isEmpty())
            check += "SHA256 = " + sha256.toLatin1() + "\n";
        server.serve("/orthavenupdatecheck.log", check);
        server.serve("/files/Orthaven-New.zip", package);
    }

    // Waits for the offer, then downloads the package.
    void download(TestUpdater& updater)
    {
        ASSERT_TRUE(waitFor([&] { return updater.phase() == 2; }));
        continueButton(updater)->click();
        ASSERT_TRUE(waitForMessage("New version has been downloaded!"));
    }

    TempAppData appData;
    HttpTestServer server;
};

} // namespace

TEST_F(UpdaterTest, FormCarriesItsNamesAndTexts)
{
    server.serve("/orthavenupdatecheck.log", HttpTestServer::Response::held());
    TestUpdater updater(1.1, 6, server.baseUrl());
    EXPECT_EQ(updater.windowTitle(), "Orthaven Updater");
    EXPECT_EQ(updater.size(), QSize(531, 128));
    EXPECT_EQ(child<QGroupBox>(updater, "groupBox")->title(), "Update check");
    auto* bar = child<QProgressBar>(updater, "progressBar");
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 0);
    EXPECT_FALSE(bar->isTextVisible());
    EXPECT_TRUE(info(updater).isEmpty());
    EXPECT_EQ(continueButton(updater)->text(), "Download");
    EXPECT_FALSE(continueButton(updater)->isEnabled());
    EXPECT_EQ(child<QPushButton>(updater, "b_close")->text(), "Close");
    EXPECT_TRUE(child<QPushButton>(updater, "b_close")->isEnabled());
    EXPECT_EQ(updater.phase(), 1);
    EXPECT_DOUBLE_EQ(updater.currentVersion(), 1.1);
    EXPECT_DOUBLE_EQ(updater.currentRevision(), 6);
    EXPECT_EQ(updater.checkUrl(), server.baseUrl() + "/orthavenupdatecheck.log");
    EXPECT_EQ(updater.checkFilePath(), tempFolder() + "/orthavenupdatecheck.log");
    EXPECT_EQ(updater.packagePath(), tempFolder() + "/Orthaven-New.zip");
    EXPECT_TRUE(updater.packageUrl().isEmpty());
}

TEST_F(UpdaterTest, AsksTheMakersServerUnlessToldOtherwise)
{
    TestUpdater updater(1.1, 6);
    EXPECT_EQ(updater.checkUrl(), "http://update.brandmoor.example/orthavenupdatecheck.log");
}

TEST_F(UpdaterTest, SameVersionAndRevisionIsUpToDate)
{
    server.serve("/orthavenupdatecheck.log", checkFile("1.1", "6"));
    CaptureDiagnostics out;
    TestUpdater updater(1.1, 6, server.baseUrl());
    QSignalSpy finished(&updater, &QDialog::finished);
    ASSERT_TRUE(waitFor([&] { return !info(updater).isEmpty(); }));

    EXPECT_EQ(info(updater), "<b>Your Orthaven Version is up to date!</b>");
    EXPECT_EQ(updater.phase(), 1);
    EXPECT_FALSE(continueButton(updater)->isEnabled());
    EXPECT_EQ(child<QProgressBar>(updater, "progressBar")->value(), 0);
    EXPECT_TRUE(finished.isEmpty()) << "the dialog stays open";
    EXPECT_TRUE(UserDialogs::shownTexts().isEmpty());
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].path, "/orthavenupdatecheck.log");
    EXPECT_EQ(out.lines(), (QStringList{"Application: Orthaven", "Version: 1.1", "Version: 6",
                                        "FileType: zip"}));
    EXPECT_EQ(readFile(updater.checkFilePath()), checkFile("1.1", "6"));
}

TEST_F(UpdaterTest, ANewerRevisionIsOfferedInRed)
{
    server.serve("/orthavenupdatecheck.log", checkFile("1.1", "7", "http://x/p.zip"));
    TestUpdater updater(1.1, 6, server.baseUrl());
    ASSERT_TRUE(waitFor([&] { return !info(updater).isEmpty(); }));

    EXPECT_EQ(info(updater),
              "<b><font color='red'>New Version 1.1 Revision 7 available!</font></b>");
    EXPECT_EQ(updater.phase(), 2);
    EXPECT_TRUE(continueButton(updater)->isEnabled());
    EXPECT_EQ(continueButton(updater)->text(), "Download");
    EXPECT_EQ(updater.packageUrl(), "http://x/p.zip");
}

TEST_F(UpdaterTest, TextsOfTheCheckFileAreShownAsWrittenNotAsMarkup)
{
    const struct
    {
        const char* version;
        const char* revision;
        const char* shown;
    } cases[] = {
        {"1.2", "<img/src=x>", "New Version 1.2 Revision <img/src=x> available!"},
        {"2<a\thref='http://evil.example'>click</a>", "7",
         "New Version 2<a href='http://evil.example'>click</a> Revision 7 available!"},
        {"1.2", "&lt;b&gt;&amp;", "New Version 1.2 Revision &lt;b&gt;&amp; available!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.revision);
        HttpTestServer caseServer;
        caseServer.serve("/orthavenupdatecheck.log", checkFile(c.version, c.revision));
        TestUpdater updater(1.1, 6, caseServer.baseUrl());
        ASSERT_TRUE(waitFor([&] { return !info(updater).isEmpty(); }));
        ASSERT_EQ(updater.phase(), 2);
        // What the rich-text label draws: the text, with no image, link or other markup.
        QTextDocument shown;
        shown.setHtml(info(updater));
        EXPECT_EQ(shown.toPlainText(), QString::fromUtf8(c.shown));
        const QTextCharFormat format = shown.begin().begin().fragment().charFormat();
        EXPECT_FALSE(format.isAnchor());
        EXPECT_FALSE(format.isImageFormat());
    }
}

TEST_F(UpdaterTest, AVersionLineWithTwoBlanksSeesNothingNewer)
{
    server.serve("/orthavenupdatecheck.log", "Version  = 9.9\nRevision = 6\n");
    TestUpdater updater(1.1, 6, server.baseUrl());
    ASSERT_TRUE(waitFor([&] { return !info(updater).isEmpty(); }));
    EXPECT_EQ(info(updater), "<b>Your Orthaven Version is up to date!</b>");
}

TEST_F(UpdaterTest, ACheckFileWithoutVersionsIsUpToDate)
{
    server.serve("/orthavenupdatecheck.log", "# nothing to say\nAppName = Orthaven\n");
    TestUpdater updater(1.1, 6, server.baseUrl());
    ASSERT_TRUE(waitFor([&] { return !info(updater).isEmpty(); }));
    EXPECT_EQ(info(updater), "<b>Your Orthaven Version is up to date!</b>");
}

TEST_F(UpdaterTest, DownloadsUnpacksAndStartsTheInstaller)
{
    const QByteArray package =
        makePackage({{installerName, "MZ the installer"}, {"readme.txt", "what is new"}});
    offerPackage(package, QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex());
    TestUpdater updater(1.1, 6, server.baseUrl());
    download(updater);

    EXPECT_EQ(readFile(updater.packagePath()), package);
    EXPECT_EQ(updater.phase(), 3);
    EXPECT_EQ(continueButton(updater)->text(), "Install");
    EXPECT_EQ(child<QProgressBar>(updater, "progressBar")->maximum(), 100);
    EXPECT_EQ(child<QProgressBar>(updater, "progressBar")->value(), 0);
    EXPECT_TRUE(server.wasAskedFor("/files/Orthaven-New.zip"));

    CaptureDiagnostics out;
    continueButton(updater)->click();
    const QString installer = QFileInfo(tempFolder() + "/" + installerName).absoluteFilePath();
    EXPECT_EQ(updater.launched, QStringList{installer});
    EXPECT_EQ(readFile(installer), "MZ the installer");
    EXPECT_EQ(readFile(tempFolder() + "/readme.txt"), "what is new");
    EXPECT_TRUE(out.lines().contains("New Orthaven: " + installer));
    EXPECT_EQ(UserDialogs::shownTexts(),
              (QStringList{"New version has been downloaded!",
                           "Orthaven will be closed automatically via installation!"}));
}

TEST_F(UpdaterTest, APackageWhoseDigestDiffersIsDeletedNotUnpacked)
{
    const QByteArray package = makePackage({{installerName, "MZ"}});
    offerPackage(
        package,
        QString(QCryptographicHash::hash("another package", QCryptographicHash::Sha256).toHex()));
    TestUpdater updater(1.1, 6, server.baseUrl());
    QSignalSpy finished(&updater, &QDialog::finished);
    ASSERT_TRUE(waitFor([&] { return updater.phase() == 2; }));
    continueButton(updater)->click();
    ASSERT_TRUE(waitFor([&] { return !finished.isEmpty(); }));

    EXPECT_EQ(finished[0][0].toInt(), 0);
    EXPECT_EQ(UserDialogs::shownTexts(),
              QStringList{"The downloaded package is damaged and has been deleted.\n"
                          "You can download the newest version at\n"
                          "http://www.brandmoor.example/orthaven"});
    EXPECT_NE(updater.phase(), 3);
    EXPECT_FALSE(QFileInfo::exists(updater.packagePath()));
    EXPECT_FALSE(QFileInfo::exists(tempFolder() + "/" + installerName));
}

TEST_F(UpdaterTest, ADigestInCapitalsIsAccepted)
{
    const QByteArray package = makePackage({{installerName, "MZ"}});
    offerPackage(package,
                 QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex().toUpper());
    TestUpdater updater(1.1, 6, server.baseUrl());
    download(updater);
    EXPECT_EQ(updater.phase(), 3);
}

TEST_F(UpdaterTest, ALargePackageDrivesThePercentage)
{
    QByteArray big(3 * 1024 * 1024, 'x');
    offerPackage(big);
    TestUpdater updater(1.1, 6, server.baseUrl());
    ASSERT_TRUE(waitFor([&] { return updater.phase() == 2; }));
    QList<int> values;
    QObject::connect(child<QProgressBar>(updater, "progressBar"), &QProgressBar::valueChanged,
                     &updater, [&values](int v) { values.append(v); });
    continueButton(updater)->click();
    ASSERT_TRUE(waitForMessage("New version has been downloaded!"));
    ASSERT_GE(values.size(), 2);
    EXPECT_TRUE(values.contains(100));
    EXPECT_EQ(values.last(), 0);
    for (int v : values)
        EXPECT_TRUE(v >= 0 && v <= 100) << v;
    EXPECT_EQ(readFile(updater.packagePath()).size(), big.size());
}

TEST_F(UpdaterTest, ProgressIsAPercentageOfAKnownSize)
{
    server.serve("/orthavenupdatecheck.log", HttpTestServer::Response::held());
    TestUpdater updater(1.1, 6, server.baseUrl());
    auto* bar = child<QProgressBar>(updater, "progressBar");
    updater.updateDataReadProgress(10, 0);
    updater.updateDataReadProgress(10, -1);
    EXPECT_EQ(bar->maximum(), 0) << "an unknown size leaves the busy bar";
    updater.updateDataReadProgress(50, 200);
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_EQ(bar->value(), 25);
    updater.updateDataReadProgress(2999999999LL, 3000000000LL);
    EXPECT_EQ(bar->value(), 99) << "the product is formed in 64 bits";
}

TEST_F(UpdaterTest, AnUnreachableServerIsAConnectionError)
{
    TestUpdater updater(1.1, 6,
                        QStringLiteral("http://127.0.0.1:%1").arg(HttpTestServer::closedPort()));
    updater.show();
    QSignalSpy finished(&updater, &QDialog::finished);
    ASSERT_TRUE(waitFor([&] { return !finished.isEmpty(); }));
    EXPECT_EQ(finished[0][0].toInt(), 0);
    EXPECT_FALSE(updater.isVisible());
    EXPECT_EQ(UserDialogs::shownTexts(), QStringList{connectionError});
}

TEST_F(UpdaterTest, AMissingCheckFileIsAConnectionError)
{
    TestUpdater updater(1.1, 6, server.baseUrl()); // the server has no such file: 404
    QSignalSpy finished(&updater, &QDialog::finished);
    ASSERT_TRUE(waitFor([&] { return !finished.isEmpty(); }));
    EXPECT_EQ(finished[0][0].toInt(), 0);
    EXPECT_EQ(UserDialogs::shownTexts(), QStringList{connectionError});
    EXPECT_EQ(updater.phase(), 1);
    EXPECT_TRUE(readFile(updater.checkFilePath()).isEmpty()) << "the error page is not kept";
}

TEST_F(UpdaterTest, AServerErrorIsAConnectionErrorToo)
{
    server.serve("/orthavenupdatecheck.log",
                 HttpTestServer::Response::answer(500, checkFile("1.2", "7")));
    TestUpdater updater(1.1, 6, server.baseUrl());
    QSignalSpy finished(&updater, &QDialog::finished);
    ASSERT_TRUE(waitFor([&] { return !finished.isEmpty(); }));
    EXPECT_EQ(UserDialogs::shownTexts(), QStringList{connectionError});
    EXPECT_FALSE(continueButton(updater)->isEnabled()) << "nothing is offered from an error page";
}

TEST_F(UpdaterTest, AnUpperCaseFiletypeLeavesNothingToDownload)
{
    server.serve("/orthavenupdatecheck.log",
                 checkFile("1.2", "6", server.baseUrl() + "/Orthaven-New.zip", "ZIP"));
    server.serve("/Orthaven-New.zip", "never fetched");
    TestUpdater updater(1.1, 6, server.baseUrl());
    QSignalSpy finished(&updater, &QDialog::finished);
    ASSERT_TRUE(waitFor([&] { return updater.phase() == 2; }));
    EXPECT_TRUE(updater.packageUrl().isEmpty());

    continueButton(updater)->click();
    ASSERT_TRUE(waitFor([&] { return !finished.isEmpty(); }));
    EXPECT_EQ(finished[0][0].toInt(), 0);
    EXPECT_EQ(UserDialogs::shownTexts(), QStringList{connectionError});
    EXPECT_FALSE(server.wasAskedFor("/Orthaven-New.zip"));
}

TEST_F(UpdaterTest, OnlyAWebAddressIsFetched)
{
    const QString local = writeFile(appData.path() + "/secret.txt", "not for the package");
    server.serve("/orthavenupdatecheck.log",
                 checkFile("1.2", "6", QUrl::fromLocalFile(local).toString()));
    TestUpdater updater(1.1, 6, server.baseUrl());
    QSignalSpy finished(&updater, &QDialog::finished);
    ASSERT_TRUE(waitFor([&] { return updater.phase() == 2; }));
    EXPECT_TRUE(updater.packageUrl().startsWith("file:"));
    continueButton(updater)->click();
    ASSERT_TRUE(waitFor([&] { return !finished.isEmpty(); }));
    EXPECT_EQ(UserDialogs::shownTexts(), QStringList{connectionError});
    EXPECT_NE(readFile(updater.packagePath()), "not for the package");
}

TEST_F(UpdaterTest, AnAuthenticationDemandIsNotAnswered)
{
    auto guarded = HttpTestServer::Response::answer(200, checkFile("1.1", "7"));
    guarded.requiredLogin = "orthaven:secret";
    server.serve("/orthavenupdatecheck.log", guarded);
    CaptureDiagnostics out;
    TestUpdater updater(1.1, 6, server.baseUrl());
    QSignalSpy finished(&updater, &QDialog::finished);
    ASSERT_TRUE(waitFor([&] { return !finished.isEmpty(); }));
    EXPECT_TRUE(out.lines().contains("UPPPPPPSSS .... we need an authentication"));
    EXPECT_EQ(UserDialogs::shownTexts(), QStringList{connectionError});
}

TEST_F(UpdaterTest, AUserNameInThePackageAddressIsSent)
{
    auto guarded = HttpTestServer::Response::answer(200, "the package");
    guarded.requiredLogin = "orthaven:secret";
    server.serve("/orthavenupdatecheck.log",
                 checkFile("1.1", "7",
                           QStringLiteral("http://orthaven:secret@127.0.0.1:%1/Orthaven-New.zip")
                               .arg(server.port())));
    server.serve("/Orthaven-New.zip", guarded);
    TestUpdater updater(1.1, 6, server.baseUrl());
    download(updater);
    EXPECT_EQ(readFile(updater.packagePath()), "the package");
    EXPECT_EQ(server.requests().last().authorization,
              "Basic " + QByteArray("orthaven:secret").toBase64());
}

TEST_F(UpdaterTest, APackageWithoutInstallerGetsTheApology)
{
    offerPackage(makePackage({{"readme.txt", "no installer in here"}}));
    TestUpdater updater(1.1, 6, server.baseUrl());
    updater.show();
    download(updater);
    continueButton(updater)->click();
    EXPECT_TRUE(updater.launched.isEmpty());
    EXPECT_EQ(UserDialogs::shownTexts().last(), apology);
    EXPECT_TRUE(updater.isVisible()) << "the program keeps running";
}

TEST_F(UpdaterTest, APackageReachingOutOfTheFolderGetsTheApology)
{
    offerPackage(readFile(ORTHAVEN_TEST_DATA_DIR "/update/escape.zip"));
    TestUpdater updater(1.1, 6, server.baseUrl());
    download(updater);
    CaptureDiagnostics out;
    continueButton(updater)->click();
    EXPECT_TRUE(updater.launched.isEmpty());
    EXPECT_EQ(UserDialogs::shownTexts().last(), apology);
    EXPECT_FALSE(QFileInfo::exists(tempFolder() + "/OrthavenSetup"));
    EXPECT_FALSE(QFileInfo::exists(tempFolder() + "/../orthaven-escaped.txt"));
    EXPECT_TRUE(out.lines().contains(
        "Update package refused, entry outside the folder: ../orthaven-escaped.txt"));
}

TEST_F(UpdaterTest, AMissingUnpackerGetsTheApology)
{
    offerPackage(makePackage({{installerName, "MZ"}}));
    TestUpdater updater(1.1, 6, server.baseUrl());
    updater.setUnpacker(appData.path() + "/no-such-7za");
    download(updater);
    continueButton(updater)->click();
    EXPECT_TRUE(updater.launched.isEmpty());
    EXPECT_EQ(UserDialogs::shownTexts().last(), apology);
}

#ifdef Q_OS_UNIX
TEST_F(UpdaterTest, WarningsOfTheUnpackerDoNotStopAnInstallerThatUnpacked)
{
    // 7-Zip ends with 1 when it wrote the files but had warnings (a file time or attribute
    // it could not set, say) and with 2 on errors. The installed 7-Zip does the unpacking;
    // a wrapper reports the exit code a run with warnings or errors would.
    const QString unpacker = appData.path() + "/7za-reporting";
    writeFile(unpacker, "#!/bin/sh\n7za \"$@\" || exit $?\n"
                        "[ \"$1\" = x ] && exit \"$REPORTED_EXIT\"\nexit 0\n");
    QFile::setPermissions(unpacker, QFile::permissions(unpacker) | QFile::ExeOwner);
    const struct
    {
        const char* reported;
        bool installs;
    } cases[] = {{"0", true}, {"1", true}, {"2", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reported);
        qputenv("REPORTED_EXIT", c.reported);
        UserDialogs::clearScript();
        QDir(tempFolder()).removeRecursively();
        offerPackage(makePackage({{installerName, "MZ"}}));
        TestUpdater updater(1.1, 6, server.baseUrl());
        updater.setUnpacker(unpacker);
        download(updater);
        continueButton(updater)->click();
        EXPECT_TRUE(QFileInfo::exists(tempFolder() + "/" + installerName)) << "it unpacked";
        EXPECT_EQ(updater.launched.size(), c.installs ? 1 : 0);
        EXPECT_EQ(UserDialogs::shownTexts().last() == apology, !c.installs);
    }
    qunsetenv("REPORTED_EXIT");
}

// Static objects outlive main(); one of them tells whether its destructor ran.
struct DestructorWitness
{
    ~DestructorWitness() { std::fputs("static destructor ran\n", stderr); }
};

TEST(UpdaterEnd, StartingTheInstallerEndsTheProgramAtOnce)
{
    // The real end of the program, in a child process of the test: exit code 0, output
    // written so far flushed, no static destructor run. The child runs this test again
    // from its start; it works in the parent's folder, found through the environment.
    const bool inChild = qEnvironmentVariableIsSet("ORTHAVEN_END_TEST");
    std::optional<TempAppData> appData;
    if (!inChild) {
        appData.emplace();
        qputenv("ORTHAVEN_END_TEST", "1");
    }
    const QString folder = qEnvironmentVariable("APPDATA");
    const QString ran = folder + "/installer-ran";
    const QString installer = writeFile(folder + "/" + installerName,
                                        "#!/bin/sh\necho started > '" + ran.toUtf8() + "'\n");
    QFile::setPermissions(installer, QFile::permissions(installer) | QFile::ExeOwner);
    HttpTestServer server;
    server.serve("/orthavenupdatecheck.log", HttpTestServer::Response::held());

    struct EndingUpdater : Updater
    {
        using Updater::launchInstaller;
        using Updater::Updater;
    };
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // Qt runs threads: no bare fork
    EXPECT_EXIT(
        {
            static DestructorWitness witness;
            EndingUpdater updater(1.1, 6, server.baseUrl());
            // Standard output goes where the parent reads, and holds text not yet flushed.
            dup2(2, 1);
            std::cout << "printed before the end";
            updater.launchInstaller(installer);
            std::fputs("went on after the installer started\n", stderr);
        },
        ::testing::ExitedWithCode(0),
        ::testing::AllOf(::testing::HasSubstr("printed before the end"),
                         ::testing::Not(::testing::HasSubstr("static destructor ran")),
                         ::testing::Not(::testing::HasSubstr("went on"))));
    GTEST_FLAG_SET(death_test_style, style);
    qunsetenv("ORTHAVEN_END_TEST");
    EXPECT_TRUE(waitFor([&] { return QFileInfo::exists(ran); })) << "the installer ran";
}
#endif

TEST_F(UpdaterTest, AnInstallerThatDoesNotStartGetsTheApology)
{
    offerPackage(makePackage({{installerName, "MZ"}}));
    TestUpdater updater(1.1, 6, server.baseUrl());
    updater.launchWorks = false;
    download(updater);
    continueButton(updater)->click();
    EXPECT_EQ(updater.launched.size(), 1);
    EXPECT_EQ(UserDialogs::shownTexts().last(), apology);
}

TEST_F(UpdaterTest, AnUnwritableTemporaryFolderIsAFailureNotADownload)
{
    server.serve("/orthavenupdatecheck.log", checkFile("1.1", "7"));
    // A file where the temporary folder should be: nothing can be written below it.
    writeFile(tempFolder(), "in the way");
    TestUpdater updater(1.1, 6, server.baseUrl());
    QSignalSpy finished(&updater, &QDialog::finished);
    ASSERT_TRUE(waitFor([&] { return !finished.isEmpty(); }));
    EXPECT_EQ(UserDialogs::shownTexts(), QStringList{connectionError});
}

TEST_F(UpdaterTest, CloseDuringATransferEndsTheDialog)
{
    server.serve("/orthavenupdatecheck.log", HttpTestServer::Response::held());
    auto updater = std::make_unique<TestUpdater>(1.1, 6, server.baseUrl());
    QSignalSpy finished(updater.get(), &QDialog::finished);
    ASSERT_TRUE(waitFor([&] { return !server.requests().isEmpty(); }));
    child<QPushButton>(*updater, "b_close")->click();
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished[0][0].toInt(), 0);
    updater.reset();
    QTest::qWait(50);
    EXPECT_TRUE(UserDialogs::shownTexts().isEmpty());
}

TEST_F(UpdaterTest, IgnoresTheEndOfAnotherTransfer)
{
    server.serve("/orthavenupdatecheck.log", HttpTestServer::Response::held());
    TestUpdater updater(1.1, 6, server.baseUrl());
    QSignalSpy finished(&updater, &QDialog::finished);
    updater.httpRequestFinished(-1, true);
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_TRUE(UserDialogs::shownTexts().isEmpty());
}

TEST_F(UpdaterTest, SpeaksGermanWithTheGermanTranslation)
{
    GermanTexts german;
    ASSERT_TRUE(german.isLoaded());
    TestUpdater updater(1.1, 6, server.baseUrl()); // no check file: a connection error
    EXPECT_EQ(updater.windowTitle(), "Orthaven-Aktualisierung");
    EXPECT_EQ(continueButton(updater)->text(), "Herunterladen");
    ASSERT_TRUE(waitFor([] { return !UserDialogs::shownTexts().isEmpty(); }));
    EXPECT_TRUE(UserDialogs::shownTexts()[0].startsWith("Wegen eines Verbindungsfehlers"));
    EXPECT_TRUE(UserDialogs::shownTexts()[0].endsWith("http://www.brandmoor.example/orthaven"));
}
