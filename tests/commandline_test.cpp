// The command line, run as the real programs (tarvik, and tarvikd, the server program) in their
// own config folder against a real server.
#include "commandline/ArgumentParser.h"
#include "commandline/OutputFormatter.h"
#include "http/HttpClient.h"
#include "http/HttpFailure.h"
#include "instance/InstanceProtocol.h"
#include "support/FakeNetworkManager.h"
#include "support/PrivateBus.h"
#include "support/TestHttpServer.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

namespace {
struct Outcome {
    int code = -1;
    QString out;
    QString err;
};

class CliTest : public ::testing::Test {
protected:
    QString storePath() const { return config.filePath(QStringLiteral("morvane/Tarvik.conf")); }

    // The stored bytes, read the way the program reads them.
    std::optional<QByteArray> stored() const {
        QSettings settings(storePath(), QSettings::IniFormat);
        const QVariant value = settings.value(QStringLiteral("hosts"));
        return value.isValid() ? std::optional<QByteArray>(value.toByteArray()) : std::nullopt;
    }

    void store(const QByteArray &bytes, const QString &key = QStringLiteral("hosts")) {
        QSettings settings(storePath(), QSettings::IniFormat);
        settings.setValue(key, bytes);
        settings.sync();
    }

    QString writeFile(const QString &name, const QByteArray &bytes) {
        QFile file(config.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return file.fileName();
    }

    // Hosts named by their path on the test server, or by a whole address.
    QByteArray hostList(const QStringList &paths, bool ownIcons = false) const {
        QJsonArray list;
        for (const QString &path : paths)
            list.append(QJsonObject{
                {QStringLiteral("address"), path.startsWith(u'/') ? server.url(path) : path},
                {QStringLiteral("string"), path},
                {QStringLiteral("isFavorite"), false},
                {QStringLiteral("hasMenuBarItem"), ownIcons},
                {QStringLiteral("categories"), QJsonArray()},
                {QStringLiteral("isActive"), true}});
        return QJsonDocument(list).toJson(QJsonDocument::Compact);
    }

    // The metrics page once `done` holds for it; what it last said otherwise.
    static QByteArray scrapeUntil(quint16 port,
                                  const std::function<bool(const QByteArray &)> &done) {
        HttpClient client;
        HttpRequestOptions keep;
        keep.keepBody = true;
        const QByteArray url = QStringLiteral("http://127.0.0.1:%1/metrics").arg(port).toUtf8();
        QByteArray page;
        waitUntil(
            [&] {
                if (client.inFlight() == 0)
                    client.get(url, keep, [&](const HttpResult &r) { page = r.body; });
                return done(page);
            },
            15000);
        return page;
    }

    // The command line never needs a desktop: every run here has no display and no platform
    // plugin to load, as on a server.
    void start(QProcess &process, const QStringList &arguments) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        process.setProcessEnvironment(env);
        process.start(program, arguments);
    }

    // Runs the program while this process's event loop keeps the test server answering.
    Outcome run(const QStringList &arguments) {
        QProcess process;
        start(process, arguments);
        EXPECT_TRUE(waitUntil([&] { return process.state() == QProcess::NotRunning; }, 30000));
        // A crash is no exit code: a SIGINT would otherwise pass for the usage error's 2.
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    QTemporaryDir config;
    TestHttpServer server;
    // The program the runs start: tarvik unless a test says otherwise.
    QString program = QStringLiteral(TARVIK_BINARY);
};

// The two programs, as the test's name shows each, and how each is told to monitor.
struct Monitor {
    const char *name;
    const char *binary;
    QStringList arguments;
};
const Monitor monitors[] = {{"tarvik_headless", TARVIK_BINARY, {QStringLiteral("--headless")}},
                            {"tarvikd", TARVIKD_BINARY, {}}};

TEST_F(CliTest, CheckPrintsWhatEachHostsOptionsJudgedAndExitsByTheWorst) {
    server.serve(QStringLiteral("health"), "status: DOWN");
    // An answer of each kind the output shows differently, some judged by options of their own
    // (how each is judged is the engine's test). The secret header goes with every host that has
    // options; no output may show it.
    const auto check = [](const char *option, const QJsonValue &value) {
        return QJsonValue(QJsonObject{
            {QLatin1String(option), value},
            {QStringLiteral("headers"),
             QJsonObject{{QStringLiteral("Authorization"), QStringLiteral("Bearer s3cret")}}}});
    };
    const std::vector<std::pair<const char *, QJsonValue>> hosts = {
        {"/delay/150", check("slowAboveMs", 100)},
        {"/status/404", {}},
        {"ftp://x", {}},
        {"/status/401", check("expectStatus", QStringLiteral("401"))},
        {"/body/health", check("bodyContains", QStringLiteral("status: UP"))}};
    // With their own tray icon, which no check needs a desktop for; the options are stored
    // beside the list, by address.
    QStringList paths;
    QJsonArray checks;
    for (const auto &[path, options] : hosts) {
        paths << QString::fromLatin1(path);
        checks.append(options.isNull()
                          ? QJsonValue()
                          : QJsonObject{{QStringLiteral("address"), server.url(paths.back())},
                                        {QStringLiteral("check"), options}});
    }
    store(hostList(paths, true));
    store(QJsonDocument(checks).toJson(), QStringLiteral("hostChecks"));
    const std::optional<QByteArray> list = stored();
    const Outcome r = run({QStringLiteral("--check"), QStringLiteral("--json")});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(stored(), list) << "a check does not write the store";
    // One JSON result per line; of each, what the options judged (the short reasons the tray
    // gives), sorted. The text lines read the same fields of the host and result.
    QStringList judged;
    for (const QString &line : r.out.split(u'\n', Qt::SkipEmptyParts)) {
        const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
        QJsonObject kept;
        for (const char *key : {"name", "reachable", "expectation", "slow", "error"})
            kept.insert(QLatin1String(key), o.value(QLatin1String(key)));
        judged << QString::fromUtf8(QJsonDocument(kept).toJson(QJsonDocument::Compact));
    }
    judged.sort();
    EXPECT_EQ(
        judged.join(u'\n').toStdString(),
        R"({"error":"HTTP 404","expectation":"expectStatus","name":"/status/404","reachable":false,"slow":false}
{"error":"body lacks \"status: UP\"","expectation":"bodyContains","name":"/body/health","reachable":false,"slow":false}
{"error":"not an http or https address","expectation":null,"name":"ftp://x","reachable":false,"slow":false}
{"error":null,"expectation":null,"name":"/delay/150","reachable":true,"slow":true}
{"error":null,"expectation":null,"name":"/status/401","reachable":true,"slow":false})");
    EXPECT_FALSE((r.out + r.err).contains(QStringLiteral("s3cret")));
}

TEST_F(CliTest, CheckAsksTheNetworkServiceOnlyWhenEveryCheckThatNeededItFailedThere) {
    PrivateBus bus(PrivateBus::Kind::System);
    ASSERT_TRUE(bus.isRunning());
    FakeNetworkManager manager(bus.address(), FakeNetworkManager::disconnected);
    ASSERT_TRUE(manager.isRegistered());

    // A round that went well asks nothing: the service, asked up front, would have said offline.
    store(hostList({QStringLiteral("/ok")}));
    const Outcome up = run({QStringLiteral("--check")});
    EXPECT_EQ(up.code, 0) << up.err.toStdString();
    EXPECT_FALSE(up.err.contains(QStringLiteral("offline")));

    // Every check that needed the network failed at the network level: it is asked, and offline
    // means no host is reported down for it.
    store(hostList({QStringLiteral("/ok"), unresolvableAddress('t')}));
    const Outcome away = run({QStringLiteral("--check")});
    EXPECT_EQ(away.code, 2) << away.out.toStdString();
    EXPECT_TRUE(away.err.contains(QStringLiteral("offline"))) << away.err.toStdString();
    EXPECT_FALSE(away.out.contains(unresolvableAddress('t')));

    manager.setState(FakeNetworkManager::connectedGlobal);
    const Outcome down = run({QStringLiteral("--check")});
    EXPECT_EQ(down.code, 1) << down.err.toStdString();
    EXPECT_TRUE(down.out.contains(QStringLiteral("(name not resolved)"))) << down.out.toStdString();
}

TEST_F(CliTest, AnUnreadableStoreIsAnError) {
    store("{broken");
    for (const QString &mode : {QStringLiteral("--check"), QStringLiteral("--headless")}) {
        Outcome r = run({mode});
        EXPECT_EQ(r.code, 2) << mode.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("cannot read the stored host list")))
            << r.err.toStdString();
    }
    EXPECT_EQ(stored(), std::optional<QByteArray>("{broken"));
}

TEST_F(CliTest, ImportReplacesTheListOrRefusesItWholeAndExportWritesTheStoredFormat) {
    const Outcome empty = run({QStringLiteral("--export"), QStringLiteral("-")});
    EXPECT_EQ(empty.code, 0);
    EXPECT_EQ(empty.out.trimmed(), QStringLiteral("[]"));

    store(hostList({QStringLiteral("/ok")}));
    // The limit counts the file as it is, whitespace and all: a list the running tray would
    // refuse must not be stored first.
    const auto padded = [](qsizetype size) { return "[" + QByteArray(size - 2, ' ') + "]"; };
    const struct {
        const char *file;
        QByteArray bytes; // none: the file does not exist
        int code;
        const char *says;
    } imports[] = {
        {"bad.json", hostList({QStringLiteral("/a")}).replace(",\"isActive\":true", ""), 2,
         "isActive"},
        {"nope.json", {}, 2, "cannot read"},
        {"over.json", padded(InstanceProtocol::maxPayloadSize + 1), 2,
         "larger than 16777216 bytes"},
        {"at.json", padded(InstanceProtocol::maxPayloadSize), 0, "imported 0 hosts"},
        {"good.json", hostList({QStringLiteral("/x"), QStringLiteral("/y")}), 0,
         "imported 2 hosts"},
    };
    for (const auto &import : imports) {
        const QString file = QString::fromLatin1(import.file);
        const QByteArray before = stored().value_or(QByteArray());
        const Outcome r =
            run({QStringLiteral("--import"),
                 import.bytes.isNull() ? config.filePath(file) : writeFile(file, import.bytes)});
        EXPECT_EQ(r.code, import.code) << import.file << r.err.toStdString();
        EXPECT_TRUE((r.out + r.err).contains(QLatin1String(import.says)))
            << import.file << r.out.toStdString() << r.err.toStdString();
        if (import.code == 0) {
            EXPECT_EQ(QJsonDocument::fromJson(stored().value_or(QByteArray())),
                      QJsonDocument::fromJson(import.bytes))
                << import.file;
        } else {
            EXPECT_EQ(stored(), before) << import.file << " is refused whole";
        }
    }

    const QString file = config.filePath(QStringLiteral("out.json"));
    EXPECT_EQ(run({QStringLiteral("--export"), file}).code, 0);
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), *stored()) << "without options, the stored bytes as they are";
    EXPECT_EQ(run({QStringLiteral("--export"), QStringLiteral("/no/such/dir/x.json")}).code, 2);

    // Hosts carry their check options through a file; one bad "check" refuses the whole file.
    const QByteArray list = *stored();
    const auto withCheck = [&](const QByteArray &check) {
        QJsonArray hosts = QJsonDocument::fromJson(list).array();
        QJsonObject second = hosts[1].toObject();
        second.insert(QStringLiteral("check"), QJsonDocument::fromJson(check).object());
        hosts[1] = second;
        return writeFile(QStringLiteral("check.json"), QJsonDocument(hosts).toJson());
    };
    // Which options are refused and why is the options' own test; here, that one refuses the file.
    const Outcome bad = run({QStringLiteral("--import"), withCheck("{\"timeoutSeconds\": 500}")});
    EXPECT_EQ(bad.code, 2);
    EXPECT_TRUE(bad.err.contains(QStringLiteral("host 2: check: timeoutSeconds")))
        << bad.err.toStdString();
    EXPECT_EQ(stored(), list);
    const QByteArray check = R"({"bodyContains":"ok","headers":{"X-Token":"s3cret"}})";
    ASSERT_EQ(run({QStringLiteral("--import"), withCheck(check)}).code, 0);
    EXPECT_EQ(stored(), list) << "the options are stored beside the list, not in it";
    const Outcome exported = run({QStringLiteral("--export"), QStringLiteral("-")});
    const QJsonArray hosts = QJsonDocument::fromJson(exported.out.toUtf8()).array();
    ASSERT_EQ(hosts.size(), 2) << exported.out.toStdString();
    EXPECT_FALSE(hosts[0].toObject().contains(QStringLiteral("check")));
    EXPECT_EQ(hosts[1].toObject().value(QStringLiteral("check")),
              QJsonDocument::fromJson(check).object());
}

// Each result as a line of text and of JSON. How each character is escaped is the terminal
// text's own test, and how a password is hidden the address's; here, that both reach the line.
TEST(OutputFormatterTest, EachResultIsOneLineThatCannotBeForgedNorShowAPassword) {
    const auto host =
        makeHost(QStringLiteral("evil\nup    fake") + QChar(0) + QStringLiteral("\x1b"),
                 QStringLiteral("http://ops:s3cret@127.0.0.1:8/"));
    HttpResult answered;
    answered.ok = true;
    answered.status = 200;
    answered.seconds = 0.0015;
    answered.phases = HttpPhases{0.0001, 0.0002, 0, 0.001, 0.0002};
    answered.certificateExpiry = QDateTime(QDate(2027, 1, 2), QTime(3, 4, 5), QTimeZone::utc());
    HttpResult notWeb;
    notWeb.failure = HttpFailure::NotWebAddress;
    const struct {
        const HttpResult &result;
        const char *text;
        const char *json;
    } rows[] = {
        {answered, R"(up    evil\nup    fake\x00\x1b  http://ops:***@127.0.0.1:8/  1.5 ms  200)",
         R"({"address":"http://ops:***@127.0.0.1:8/","certificateExpiry":"2027-01-02T03:04:05Z","durationMs":1.5,"error":null,"event":"result","expectation":null,"name":"evil\nup    fake\u0000\u001b","phases":{"connect":0.2,"dns":0.1,"firstByte":1,"tls":0,"transfer":0.2},"reachable":true,"slow":false,"status":200})"},
        {notWeb,
         R"(down  evil\nup    fake\x00\x1b  http://ops:***@127.0.0.1:8/  0.0 ms  -  (not an http or https address))",
         R"({"address":"http://ops:***@127.0.0.1:8/","certificateExpiry":null,"durationMs":0,"error":"not an http or https address","event":"result","expectation":null,"name":"evil\nup    fake\u0000\u001b","phases":null,"reachable":false,"slow":false,"status":null})"},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(OutputFormatter(false).result(*host, row.result).toStdString(), row.text);
        EXPECT_EQ(OutputFormatter(true).result(*host, row.result).toStdString(), row.json);
    }
    // An answer slower than the host's option is up, with its reason.
    host->recordSlowness(true, true, QStringLiteral("slow (1.2 s > 1 s)"));
    EXPECT_TRUE(
        OutputFormatter(false).result(*host, answered).endsWith(u"200  (slow (1.2 s > 1 s))"));
}

// Either program, given a command line it cannot run, says why and how it is used, on stderr;
// asked, it shows the same usage on stdout. What each command line means is read in-process below.
TEST_F(CliTest, ACommandLineThatCannotRunSaysWhyAndExitsTwo) {
    for (const Monitor &monitor : monitors) {
        program = QString::fromLocal8Bit(monitor.binary);
        // The usage names the program as it was started.
        const QString usage = QStringLiteral("Usage: ") + program + QStringLiteral(" [options]\n");
        const Outcome bad = run({QStringLiteral("--bogus")});
        EXPECT_EQ(bad.code, 2) << program.toStdString();
        EXPECT_TRUE(bad.err.startsWith(QStringLiteral("tarvik: unknown option --bogus\n") + usage))
            << bad.err.toStdString();
        EXPECT_TRUE(bad.out.isEmpty());

        const Outcome help = run({QStringLiteral("--help")});
        EXPECT_EQ(help.code, 0);
        EXPECT_TRUE(help.out.startsWith(usage)) << help.out.toStdString();
        EXPECT_TRUE(help.out.contains(QStringLiteral("--metrics <ADDR:PORT>")));
        EXPECT_EQ(help.out.contains(QStringLiteral("tray")), !program.endsWith(u'd'))
            << "the server program offers no tray";
        const Outcome version = run({QStringLiteral("-v")});
        EXPECT_EQ(version.code, 0);
        EXPECT_EQ(version.out.trimmed(), QStringLiteral("Tarvik " TARVIK_VERSION));
    }
    // Without a desktop the tray application cannot start; it says what to run instead.
    program = QStringLiteral(TARVIK_BINARY);
    const Outcome tray = run({});
    EXPECT_EQ(tray.code, 2) << "an exit, not an abort inside Qt";
    EXPECT_TRUE(tray.err.contains(QStringLiteral("tarvik --headless"))) << tray.err.toStdString();
}

// Hosts with their own tray icon, on a machine without a desktop: either program monitors them
// with metrics, takes an imported list of them, and ends cleanly on SIGTERM, making no icon at
// all. (What --check prints for them is read above; it is the same code in either program.)
class NoDesktopTest : public CliTest, public ::testing::WithParamInterface<Monitor> {};

TEST_P(NoDesktopTest, HostsWithTheirOwnIconAreServedAndImported) {
    const Monitor &monitor = GetParam();
    program = QString::fromLocal8Bit(monitor.binary);
    store(hostList({QStringLiteral("/ok"), QStringLiteral("/status/500")}, true));

    // A port that was free a moment ago; the program binds it itself.
    quint16 port = 0;
    if (QTcpServer probe; probe.listen(QHostAddress::LocalHost))
        port = probe.serverPort();
    QProcess headless;
    start(headless,
          monitor.arguments + QStringList{QStringLiteral("--json"), QStringLiteral("--metrics"),
                                          QStringLiteral("127.0.0.1:%1").arg(port)});
    QString out;
    const auto saw = [&](const QString &what) {
        return waitUntil(
                   [&] {
                       out += QString::fromUtf8(headless.readAllStandardOutput());
                       return out.contains(what) || headless.state() == QProcess::NotRunning;
                   },
                   15000) &&
               out.contains(what);
    };
    ASSERT_TRUE(saw(QStringLiteral("\"event\":\"state\""))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("\"event\":\"round\"")));
    EXPECT_TRUE(out.contains(QStringLiteral("\"event\":\"result\"")));
    EXPECT_TRUE(saw(QStringLiteral("\"name\":\"/status/500\""))) << out.toStdString();

    QByteArray metrics =
        scrapeUntil(port, [](const QByteArray &page) { return page.count("probe_success{") == 2; });
    EXPECT_TRUE(metrics.contains("probe_success{name=\"/ok\",target=\"" +
                                 server.url(QStringLiteral("/ok")).toUtf8() + "\"} 1\n"))
        << metrics.toStdString() << headless.readAllStandardError().toStdString();

    // An imported list is taken as the tray takes it, and the page follows it.
    const Outcome imported = run(
        {QStringLiteral("--import"),
         writeFile(QStringLiteral("new.json"), hostList({QStringLiteral("/redirect/1")}, true))});
    ASSERT_EQ(imported.code, 0) << imported.err.toStdString();
    EXPECT_TRUE(saw(QStringLiteral("\"name\":\"/redirect/1\""))) << out.toStdString();
    EXPECT_TRUE(QString::fromUtf8(headless.readAllStandardError())
                    .contains(QStringLiteral("took 1 hosts")));
    metrics = scrapeUntil(port, [](const QByteArray &page) {
        return page.contains("probe_success{name=\"/redirect/1\"") && !page.contains("\"/ok\"");
    });
    EXPECT_TRUE(metrics.contains("probe_success{name=\"/redirect/1\"")) << metrics.toStdString();
    EXPECT_EQ(metrics.count("probe_success{"), 1) << metrics.toStdString();

    // A second one cannot take the same port, and says so instead of running without metrics.
    const Outcome taken =
        run(monitor.arguments + QStringList{QStringLiteral("--metrics"), QString::number(port)});
    EXPECT_EQ(taken.code, 2);
    EXPECT_TRUE(taken.err.contains(QStringLiteral("cannot serve metrics")))
        << taken.err.toStdString();

    // Ended the way a service manager would, it exits cleanly.
    ::kill(pid_t(headless.processId()), SIGTERM);
    ASSERT_TRUE(waitUntil([&] { return headless.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(headless.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(headless.exitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Programs, NoDesktopTest, ::testing::ValuesIn(monitors),
                         [](const auto &info) { return std::string(info.param.name); });

// What a command line means, as the fields it sets, or the message it is refused with.
QString meaning(const std::optional<ArgumentParser::Options> &options, const QString &error) {
    if (!options)
        return QStringLiteral("error: ") + error;
    static const char *const modes[] = {"tray",   "check", "headless", "import",
                                        "export", "help",  "version"};
    QString text = QString::fromLatin1(modes[int(options->mode)]);
    if (options->json)
        text += QStringLiteral(" json");
    if (!options->file.isEmpty())
        text += QStringLiteral(" file=") + options->file;
    if (!options->metrics.isEmpty())
        text += QStringLiteral(" metrics=") + options->metrics;
    return text;
}

TEST(CommandLineParseTest, EachCommandLineMeansOneModeOrIsRefusedWithItsReason) {
    using Program = ArgumentParser::Program;
    const auto T = Program::Tarvik;
    const auto D = Program::Tarvikd;
    const struct {
        Program program;
        const char *arguments;
        const char *meaning;
    } cases[] = {
        {T, "", "tray"},
        {T, "--headless --metrics 9100", "headless metrics=9100"},
        {T, "--metrics=127.0.0.1:9100 --headless", "headless metrics=127.0.0.1:9100"},
        {T, "-h", "help"},
        {T, "--bogus", "error: unknown option --bogus"},
        {T, "-check", "check"},
        {T, "-hv", "error: unknown option -hv"},
        {T, "stray", "error: unknown option stray"},
        {T, "--import", "error: --import needs a file"},
        {T, "--import -", "error: --import needs a file"},
        {T, "--export=", "error: --export needs a file"},
        {T, "--check --headless", "error: --headless cannot be combined with another mode"},
        {T, "--import a --import b", "error: --import cannot be combined with another mode"},
        {T, "--check -v", "error: -v cannot be combined with another mode"},
        {T, "--json", "error: --json goes with --check or --headless"},
        {T, "--check --metrics 9100", "error: --metrics goes with --headless"},
        {T, "--headless --metrics", "error: --metrics needs ADDR:PORT or PORT"},
        {T, "--headless --metrics example.com:9100", "error: example.com is not an IP address"},
        // The server program has no tray: without a mode it monitors, and takes the same options.
        {D, "", "headless"},
        {D, "--json --metrics [::]:9477", "headless json metrics=[::]:9477"},
        {D, "--headless", "headless"},
        {D, "--check --json", "check json"},
        {D, "--export -", "export file=-"},
        {D, "--check --metrics 9100", "error: --metrics goes with --headless"},
    };
    for (const auto &c : cases) {
        QStringList arguments = QString::fromLatin1(c.arguments).split(u' ', Qt::SkipEmptyParts);
        arguments.prepend(QStringLiteral("tarvik"));
        ArgumentParser parser(c.program);
        QString error;
        const std::optional<ArgumentParser::Options> options = parser.parse(arguments, &error);
        EXPECT_EQ(meaning(options, error).toStdString(), c.meaning)
            << (c.program == D ? "tarvikd " : "tarvik ") << c.arguments;
    }
}

} // namespace
