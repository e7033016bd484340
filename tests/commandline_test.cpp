// The command line, run as the real programs (tarvik, and tarvikd, the server program) in their
// own config folder against a real server.
#include "commandline/CommandLine.h"
#include "http/HttpClient.h"
#include "instance/InstanceProtocol.h"
#include "support/FakeNetworkManager.h"
#include "support/PrivateBus.h"
#include "support/TestHttpServer.h"
#include "support/TestSupport.h"

#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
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

    void store(const QByteArray &bytes) {
        QSettings settings(storePath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("hosts"), bytes);
        settings.sync();
    }

    // Check options stored beside the list, by position: null for a host without.
    void storeChecks(const QByteArray &paths, const QList<QJsonValue> &checks) {
        QJsonArray entries;
        const QList<QByteArray> hosts = paths.split(',');
        for (qsizetype i = 0; i < checks.size(); ++i)
            entries.append(checks[i].isNull()
                               ? QJsonValue()
                               : QJsonObject{{QStringLiteral("address"),
                                              server.url(QString::fromUtf8(hosts[i]))},
                                             {QStringLiteral("check"), checks[i]}});
        QSettings settings(storePath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("hostChecks"), QJsonDocument(entries).toJson());
        settings.sync();
    }

    QString writeFile(const QString &name, const QByteArray &bytes) {
        QFile file(config.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return file.fileName();
    }

    QByteArray hostList(const QStringList &paths, bool ownIcons = false) const {
        QByteArray json = "[";
        for (const QString &path : paths)
            json += (json.size() > 1 ? "," : "") +
                    QStringLiteral(R"({"address":"%1","string":"%2","isFavorite":false,)"
                                   R"("hasMenuBarItem":%3,"categories":[],"isActive":true})")
                        .arg(path.startsWith(u'/') ? server.url(path) : path, path,
                             ownIcons ? QStringLiteral("true") : QStringLiteral("false"))
                        .toUtf8();
        return json + "]";
    }

    // A port that was free a moment ago; the program binds it itself.
    static quint16 freePort() {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        return probe.serverPort();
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
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    // Ends a long-running mode the way a service manager would; it must exit cleanly.
    static void terminate(QProcess &process) {
        ::kill(pid_t(process.processId()), SIGTERM);
        ASSERT_TRUE(waitUntil([&] { return process.state() == QProcess::NotRunning; }, 10000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
    }

    // One JSON result per line, by host name.
    static QHash<QString, QJsonObject> resultsByName(const QString &out) {
        QHash<QString, QJsonObject> byName;
        for (const QString &line : out.split(u'\n', Qt::SkipEmptyParts)) {
            const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
            byName.insert(o.value(QStringLiteral("name")).toString(), o);
        }
        return byName;
    }

    QTemporaryDir config;
    TestHttpServer server;
    // The program the runs start: tarvik unless a test says otherwise.
    QString program = QStringLiteral(TARVIK_BINARY);
};

// The two programs, and how each is told to monitor.
struct Monitor {
    const char *binary;
    QStringList arguments;
};
const Monitor monitors[] = {{TARVIK_BINARY, {QStringLiteral("--headless")}}, {TARVIKD_BINARY, {}}};

// As the test's name shows it.
std::string shortName(const Monitor &monitor) {
    return QString::fromLocal8Bit(monitor.binary).endsWith(u'd') ? "tarvikd" : "tarvik_headless";
}

void PrintTo(const Monitor &monitor, std::ostream *os) {
    *os << shortName(monitor);
}

TEST_F(CliTest, CheckExitsByTheWorstResult) {
    store(hostList({QStringLiteral("/ok"), QStringLiteral("/redirect/2")}));
    Outcome all = run({QStringLiteral("--check")});
    EXPECT_EQ(all.code, 0) << all.err.toStdString();
    EXPECT_EQ(all.out.count(QStringLiteral("up ")), 2) << all.out.toStdString();

    const QByteArray some = hostList({QStringLiteral("/ok"), QStringLiteral("/status/500"),
                                      QStringLiteral("http://127.0.0.1:1/")});
    store(some);
    Outcome down = run({QStringLiteral("--check")});
    EXPECT_EQ(down.code, 1);
    // The reasons are the short ones the tray gives, never libcurl's own wording.
    EXPECT_TRUE(down.out.contains(QStringLiteral("down  /status/500"))) << down.out.toStdString();
    EXPECT_TRUE(down.out.contains(QStringLiteral("500  (HTTP 500)"))) << down.out.toStdString();
    EXPECT_TRUE(down.out.contains(QStringLiteral("-  (connection refused)")))
        << down.out.toStdString();
    EXPECT_FALSE(down.out.contains(QStringLiteral("Couldn't"))) << down.out.toStdString();
    EXPECT_EQ(stored(), some) << "a check does not write the store";
}

TEST_F(CliTest, CheckJsonPrintsOneObjectPerResultSayingWhereTheTimeWent) {
    server.serve(QStringLiteral("health"), "status: DOWN");
    store(hostList({QStringLiteral("/delay/150"), QStringLiteral("/status/404"),
                    QStringLiteral("ftp://x"), QStringLiteral("/status/401"),
                    QStringLiteral("/body/health"), QStringLiteral("/unsized/health")}));
    // The secret header goes with every host that has options; no output may show it.
    const auto check = [](QJsonObject o) {
        o.insert(QStringLiteral("headers"),
                 QJsonObject{{QStringLiteral("Authorization"), QStringLiteral("Bearer s3cret")}});
        return QJsonValue(o);
    };
    storeChecks("/delay/150,/status/404,ftp://x,/status/401,/body/health,/unsized/health",
                {check({{QStringLiteral("slowAboveMs"), 100}}), QJsonValue(), QJsonValue(),
                 check({{QStringLiteral("expectStatus"), QStringLiteral("401")}}),
                 check({{QStringLiteral("bodyContains"), QStringLiteral("status: UP")}}),
                 check({{QStringLiteral("bodyLacks"), QStringLiteral("DOWN")}})});
    Outcome r = run({QStringLiteral("--check"), QStringLiteral("--json")});
    EXPECT_EQ(r.code, 1);
    ASSERT_EQ(r.out.split(u'\n', Qt::SkipEmptyParts).size(), 6) << r.out.toStdString();
    const QHash<QString, QJsonObject> byName = resultsByName(r.out);
    ASSERT_EQ(byName.size(), 6) << r.out.toStdString();
    for (const QJsonObject &o : byName)
        for (const char *key : {"address", "reachable", "durationMs", "status", "error", "phases",
                                "expectation", "slow"})
            EXPECT_TRUE(o.contains(QLatin1String(key))) << key;
    // name: reachable, expectation, slow, error
    const QJsonValue none;
    const auto text = [](const char *s) { return QJsonValue(QString::fromUtf8(s)); };
    const std::vector<std::tuple<QString, bool, QJsonValue, bool, QJsonValue>> judged = {
        {QStringLiteral("/delay/150"), true, none, true, none},
        {QStringLiteral("/status/404"), false, text("expectStatus"), false, text("HTTP 404")},
        {QStringLiteral("ftp://x"), false, none, false, text("not an http or https address")},
        {QStringLiteral("/status/401"), true, none, false, none},
        {QStringLiteral("/body/health"), false, text("bodyContains"), false,
         text(R"(body lacks "status: UP")")},
        {QStringLiteral("/unsized/health"), false, text("bodyLacks"), false,
         text(R"(body contains "DOWN")")},
    };
    for (const auto &[name, reachable, expectation, slow, error] : judged) {
        const QJsonObject o = byName[name];
        EXPECT_EQ(o.value(QStringLiteral("reachable")), QJsonValue(reachable))
            << name.toStdString();
        EXPECT_EQ(o.value(QStringLiteral("expectation")), expectation) << name.toStdString();
        EXPECT_EQ(o.value(QStringLiteral("slow")), QJsonValue(slow)) << name.toStdString();
        EXPECT_EQ(o.value(QStringLiteral("error")), error) << name.toStdString();
    }
    Outcome lines = run({QStringLiteral("--check")});
    for (const QString &reason :
         {QStringLiteral("(body lacks \"status: UP\")"), QStringLiteral("(slow ("),
          QStringLiteral("up    /status/401"), QStringLiteral("(HTTP 404)")})
        EXPECT_TRUE(lines.out.contains(reason)) << reason.toStdString() << lines.out.toStdString();
    for (const Outcome &any : {r, lines})
        EXPECT_FALSE((any.out + any.err).contains(QStringLiteral("s3cret")));
    const QJsonObject delayed = byName[QStringLiteral("/delay/150")];
    EXPECT_EQ(delayed.value(QStringLiteral("status")).toInt(), 200);
    EXPECT_TRUE(delayed.value(QStringLiteral("error")).isNull());
    EXPECT_EQ(byName[QStringLiteral("/status/404")].value(QStringLiteral("reachable")),
              QJsonValue(false));
    EXPECT_EQ(byName[QStringLiteral("/status/404")].value(QStringLiteral("error")),
              QJsonValue(QStringLiteral("HTTP 404")));
    const QJsonObject ftp = byName[QStringLiteral("ftp://x")];
    EXPECT_EQ(ftp.value(QStringLiteral("error")),
              QJsonValue(QStringLiteral("not an http or https address")));
    EXPECT_TRUE(ftp.value(QStringLiteral("status")).isNull());
    EXPECT_EQ(ftp.value(QStringLiteral("durationMs")).toDouble(), 0.0);
    EXPECT_TRUE(ftp.value(QStringLiteral("phases")).isNull()) << "no request, no phases";

    const QJsonObject phases = delayed.value(QStringLiteral("phases")).toObject();
    for (const char *key : {"dns", "connect", "tls", "firstByte", "transfer"})
        EXPECT_TRUE(phases.value(QLatin1String(key)).isDouble()) << key;
    EXPECT_GE(phases.value(QStringLiteral("firstByte")).toDouble(), 145.0);
    EXPECT_LE(phases.value(QStringLiteral("firstByte")).toDouble(),
              delayed.value(QStringLiteral("durationMs")).toDouble());
    EXPECT_EQ(phases.value(QStringLiteral("tls")).toDouble(), 0.0);
    EXPECT_TRUE(delayed.value(QStringLiteral("certificateExpiry")).isNull());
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
    store(hostList({QStringLiteral("/ok"), QStringLiteral("http://tarvik-test.invalid/")}));
    const Outcome away = run({QStringLiteral("--check")});
    EXPECT_EQ(away.code, 2) << away.out.toStdString();
    EXPECT_TRUE(away.err.contains(QStringLiteral("offline"))) << away.err.toStdString();
    EXPECT_FALSE(away.out.contains(QStringLiteral("tarvik-test.invalid")));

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
    const QByteArray before = *stored();
    const QString bad =
        writeFile(QStringLiteral("bad.json"),
                  hostList({QStringLiteral("/a")}).replace(",\"isActive\":true", ""));
    Outcome refused = run({QStringLiteral("--import"), bad});
    EXPECT_EQ(refused.code, 2);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("isActive"))) << refused.err.toStdString();
    EXPECT_EQ(stored(), before);

    Outcome missing =
        run({QStringLiteral("--import"), config.filePath(QStringLiteral("nope.json"))});
    EXPECT_EQ(missing.code, 2);
    EXPECT_EQ(stored(), before);

    const QByteArray replacement = hostList({QStringLiteral("/x"), QStringLiteral("/y")});
    Outcome ok =
        run({QStringLiteral("--import"), writeFile(QStringLiteral("good.json"), replacement)});
    EXPECT_EQ(ok.code, 0) << ok.err.toStdString();
    const QJsonDocument now = QJsonDocument::fromJson(stored().value_or(QByteArray()));
    EXPECT_EQ(now, QJsonDocument::fromJson(replacement));

    const QString file = config.filePath(QStringLiteral("out.json"));
    EXPECT_EQ(run({QStringLiteral("--export"), file}).code, 0);
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), *stored()) << "without options, the stored bytes as they are";
    EXPECT_EQ(run({QStringLiteral("--export"), QStringLiteral("/no/such/dir/x.json")}).code, 2);

    // Hosts carry their check options through a file; one bad "check" refuses the whole file.
    const QByteArray list = *stored();
    const auto withCheck = [&](const QByteArray &check) {
        QJsonArray hosts = QJsonDocument::fromJson(replacement).array();
        QJsonObject second = hosts[1].toObject();
        second.insert(QStringLiteral("check"), QJsonDocument::fromJson(check).object());
        hosts[1] = second;
        return writeFile(QStringLiteral("check.json"), QJsonDocument(hosts).toJson());
    };
    for (const auto &[check, named] :
         {std::pair("{\"timeoutSeconds\": 500}", "host 2: check: timeoutSeconds"),
          std::pair("{\"expectStatus\": \"200\", \"retries\": 3}", "\"retries\"")}) {
        const Outcome bad = run({QStringLiteral("--import"), withCheck(check)});
        EXPECT_EQ(bad.code, 2);
        EXPECT_TRUE(bad.err.contains(QLatin1String(named))) << bad.err.toStdString();
        EXPECT_EQ(stored(), list);
    }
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

QJsonObject hostObject(const QString &name, const QString &address) {
    return {{QStringLiteral("address"), address},         {QStringLiteral("string"), name},
            {QStringLiteral("isFavorite"), false},        {QStringLiteral("hasMenuBarItem"), false},
            {QStringLiteral("categories"), QJsonArray()}, {QStringLiteral("isActive"), true}};
}

TEST_F(CliTest, TextOutputCannotBeForgedAndPasswordsAreHidden) {
    const QString forged = QStringLiteral("evil\nup    fake  http://fake  1.0 ms  200");
    const QString escape = QStringLiteral("red\x1b[31m\x9b"
                                          "2J\u202Egnp.exe");
    const QString cut = QString(QStringLiteral("before")) + QChar(0) + QStringLiteral("after");
    const QString secret =
        server.url(QStringLiteral("/ok"))
            .replace(QStringLiteral("http://"), QStringLiteral("http://ops:s3cret@"));
    store(QJsonDocument(QJsonArray{hostObject(forged, server.url(QStringLiteral("/status/500"))),
                                   hostObject(escape, server.url(QStringLiteral("/ok"))),
                                   hostObject(cut, server.url(QStringLiteral("/ok"))),
                                   hostObject(QStringLiteral("secret"), secret)})
              .toJson(QJsonDocument::Compact));

    const Outcome text = run({QStringLiteral("--check")});
    EXPECT_EQ(text.code, 1) << text.err.toStdString();
    const QStringList lines = text.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << text.out.toStdString();
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^up  "))).size(), 3)
        << "the forged line is no result";
    EXPECT_TRUE(text.out.contains(QStringLiteral("evil\\nup    fake")));
    EXPECT_TRUE(text.out.contains(QStringLiteral("red\\x1b[31m\\x9b2J\\u{202e}gnp.exe")));
    EXPECT_TRUE(text.out.contains(QStringLiteral("before\\x00after")));
    for (const QChar c : text.out)
        EXPECT_TRUE(c == u'\n' || (c >= u' ' && c != QChar(0x7f) && c != QChar(0x202e)))
            << "raw control character " << int(c.unicode());
    EXPECT_FALSE(text.out.contains(QStringLiteral("s3cret")));
    EXPECT_TRUE(text.out.contains(QStringLiteral("http://ops:***@127.0.0.1:")));

    const Outcome json = run({QStringLiteral("--check"), QStringLiteral("--json")});
    EXPECT_FALSE(json.out.contains(QStringLiteral("s3cret")));
    ASSERT_EQ(json.out.split(u'\n', Qt::SkipEmptyParts).size(), 4) << json.out.toStdString();
    const QHash<QString, QJsonObject> byName = resultsByName(json.out);
    EXPECT_TRUE(byName[QStringLiteral("secret")]
                    .value(QStringLiteral("address"))
                    .toString()
                    .startsWith(QStringLiteral("http://ops:***@127.0.0.1:")));
    QStringList names = byName.keys();
    names.sort();
    QStringList expected{forged, escape, cut, QStringLiteral("secret")};
    expected.sort();
    EXPECT_EQ(names, expected) << "JSON carries every name exactly, escaped by JSON itself";

    // The request itself still carries the password.
    EXPECT_GE(server.requests(QStringLiteral("/ok")), 2);
}

TEST_F(CliTest, AnImportTheTrayWouldRefuseIsRefusedBeforeAnythingIsWritten) {
    store(hostList({QStringLiteral("/ok")}));
    const QByteArray before = *stored();
    // The limit counts the file as it is, whitespace and all.
    const auto padded = [](qsizetype size) {
        QByteArray list = "[";
        list.append(QByteArray(size - 2, ' '));
        return list + "]";
    };
    const Outcome over =
        run({QStringLiteral("--import"),
             writeFile(QStringLiteral("over.json"), padded(InstanceProtocol::maxPayloadSize + 1))});
    EXPECT_EQ(over.code, 2);
    EXPECT_TRUE(over.err.contains(QStringLiteral("larger than 16777216 bytes")))
        << over.err.toStdString();
    EXPECT_EQ(stored(), before);

    const Outcome at =
        run({QStringLiteral("--import"),
             writeFile(QStringLiteral("at.json"), padded(InstanceProtocol::maxPayloadSize))});
    EXPECT_EQ(at.code, 0) << at.err.toStdString();
    EXPECT_EQ(stored(), std::optional<QByteArray>("[]"));
}

TEST_F(CliTest, BadArgumentsPrintUsageAndExitTwo) {
    for (const Monitor &monitor : monitors) {
        program = QString::fromLocal8Bit(monitor.binary);
        const QString usage = program.endsWith(u'd') ? QStringLiteral("usage: tarvikd ")
                                                     : QStringLiteral("usage: tarvik ");
        for (const QStringList &args :
             {QStringList{QStringLiteral("--bogus")}, QStringList{QStringLiteral("--import")},
              QStringList{QStringLiteral("--check"), QStringLiteral("--headless")},
              QStringList{QStringLiteral("--json"), QStringLiteral("--export"),
                          QStringLiteral("-")},
              QStringList{QStringLiteral("--check"), QStringLiteral("--metrics"),
                          QStringLiteral("9100")}}) {
            Outcome r = run(args);
            EXPECT_EQ(r.code, 2) << program.toStdString() << " " << args.join(u' ').toStdString();
            EXPECT_TRUE(r.err.contains(usage)) << r.err.toStdString();
            EXPECT_TRUE(r.out.isEmpty());
        }
        Outcome help = run({QStringLiteral("--help")});
        EXPECT_EQ(help.code, 0);
        EXPECT_TRUE(help.out.startsWith(usage)) << help.out.toStdString();
        EXPECT_TRUE(help.out.contains(QStringLiteral("--metrics ADDR:PORT")));
        Outcome version = run({QStringLiteral("--version")});
        EXPECT_EQ(version.out.trimmed(), QStringLiteral("Tarvik " TARVIK_VERSION));
    }
    program = QStringLiteral(TARVIK_BINARY);
    EXPECT_EQ(run({QStringLiteral("--json")}).code, 2) << "tarvik has no mode to print JSON of";
}

// Hosts with their own tray icon, on a machine without a desktop: either program checks them,
// monitors them with metrics, takes an imported list of them, and ends cleanly on SIGTERM, making
// no icon at all.
class NoDesktopTest : public CliTest, public ::testing::WithParamInterface<Monitor> {};

TEST_P(NoDesktopTest, HostsWithTheirOwnIconAreCheckedServedAndImported) {
    const Monitor &monitor = GetParam();
    program = QString::fromLocal8Bit(monitor.binary);
    store(hostList({QStringLiteral("/ok"), QStringLiteral("/status/500")}, true));
    const Outcome check = run({QStringLiteral("--check")});
    EXPECT_EQ(check.code, 1) << check.err.toStdString();
    EXPECT_TRUE(check.out.contains(QStringLiteral("up    /ok"))) << check.out.toStdString();
    EXPECT_TRUE(check.out.contains(QStringLiteral("down  /status/500"))) << check.out.toStdString();

    const quint16 port = freePort();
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
    EXPECT_TRUE(metrics.contains("probe_success{name=\"/status/500\""));
    EXPECT_TRUE(metrics.contains("probe_http_status_code{name=\"/status/500\""));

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

    terminate(headless);
}

INSTANTIATE_TEST_SUITE_P(Programs, NoDesktopTest, ::testing::ValuesIn(monitors),
                         [](const ::testing::TestParamInfo<Monitor> &info) {
                             return shortName(info.param);
                         });

TEST(CommandLineParseTest, ModesAndMetricsThatGoWithHeadlessAndAnAddressThatParses) {
    QString error;
    const auto parse = [&](QStringList args) {
        args.prepend(QStringLiteral("tarvik"));
        error.clear();
        return CommandLine::parse(args, &error);
    };
    const auto tray = parse({});
    ASSERT_TRUE(tray) << "no arguments is the tray application";
    EXPECT_EQ(tray->mode, CommandLine::Mode::Tray);
    const auto json = parse({QStringLiteral("--json"), QStringLiteral("--check")});
    ASSERT_TRUE(json);
    EXPECT_TRUE(json->json);

    const auto ok =
        parse({QStringLiteral("--headless"), QStringLiteral("--metrics"), QStringLiteral("9100")});
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->metrics, QStringLiteral("9100"));
    EXPECT_FALSE(
        parse({QStringLiteral("--check"), QStringLiteral("--metrics"), QStringLiteral("9100")}));
    EXPECT_TRUE(error.contains(QStringLiteral("--headless"))) << error.toStdString();
    EXPECT_FALSE(parse({QStringLiteral("--headless"), QStringLiteral("--metrics")}));
    EXPECT_FALSE(parse({QStringLiteral("--headless"), QStringLiteral("--metrics"),
                        QStringLiteral("example.com:9100")}));
    EXPECT_TRUE(error.contains(QStringLiteral("not an IP address"))) << error.toStdString();

    // The server program has no tray: without a mode it monitors, and takes the same options.
    const auto server = [&](QStringList args) {
        args.prepend(QStringLiteral("tarvikd"));
        return CommandLine::parse(args, &error, CommandLine::Program::Tarvikd);
    };
    const auto monitor = server(
        {QStringLiteral("--json"), QStringLiteral("--metrics"), QStringLiteral("[::]:9477")});
    ASSERT_TRUE(monitor);
    EXPECT_EQ(monitor->mode, CommandLine::Mode::Headless);
    EXPECT_TRUE(monitor->json);
    EXPECT_EQ(server({QStringLiteral("--headless")})->mode, CommandLine::Mode::Headless);
    EXPECT_EQ(server({QStringLiteral("--check")})->mode, CommandLine::Mode::Check);
    EXPECT_EQ(server({QStringLiteral("--export"), QStringLiteral("-")})->mode,
              CommandLine::Mode::Export);
    EXPECT_FALSE(server({QStringLiteral("--check"), QStringLiteral("--headless")}));
}

TEST_F(CliTest, WithoutADesktopTheTrayApplicationPointsToHeadless) {
    QProcess process;
    start(process, {});
    ASSERT_TRUE(waitUntil([&] { return process.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << "not an abort inside Qt";
    EXPECT_EQ(process.exitCode(), 2);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("tarvik --headless"))) << err.toStdString();
}

} // namespace
