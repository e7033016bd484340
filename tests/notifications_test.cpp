// When a change is worth telling, decided from the engine's checks and told to a notifier that
// records what it is asked: a failure confirmed by one more check before "down", the recovery
// taking that notice's place, changes that land together told once, silence while offline, a
// notice withdrawn with its host, a click leading to what the notice names, and a daily word
// about certificates running out. The wire to the desktop is the desktop notifier's own test.
#include "monitoring/TRHostController.h"
#include "notifications/CertificateAlerts.h"
#include "notifications/HostAlerts.h"
#include "notifications/NoticeText.h"
#include "notifications/Notifier.h"
#include "support/TestSupport.h"

#include <QSignalSpy>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <set>

namespace {
TEST(DowntimeTest, ReadsAsAPersonWouldSayIt) {
    EXPECT_EQ(HostAlerts::downtime(40), QStringLiteral("after 40 s"));
    EXPECT_EQ(HostAlerts::downtime(4 * 60 + 59), QStringLiteral("after 4 min"));
    EXPECT_EQ(HostAlerts::downtime(2 * 3600 + 5 * 60), QStringLiteral("after 2 h 5 min"));
    EXPECT_EQ(HostAlerts::downtime(3600), QStringLiteral("after 1 h"));
    EXPECT_EQ(HostAlerts::downtime(-5), QStringLiteral("after 0 s")) << "a clock set back";
}

// Handles from 1; a notice shown in place of an open one keeps its handle.
class RecordingNotifier : public Notifier {
public:
    int show(const Notice &notice, int handle) override {
        const int shownAs = open.contains(handle) ? handle : ++last;
        open.insert(shownAs);
        shown.push_back({notice, shownAs, handle});
        return shownAs;
    }
    void close(int handle) override {
        open.erase(handle);
        closed.push_back(handle);
    }

    struct Shown {
        Notice notice;
        int handle;
        int replacing; // the handle it was asked to replace, 0 for none
    };
    std::vector<Shown> shown;
    std::vector<int> closed;
    std::set<int> open;
    int last = 0;
};

// The engine's requests go to a port that takes the connection and never answers, so nothing
// but the test's own results reaches the alerts; a recheck shows as a request in flight.
class HostAlertsTest : public ::testing::Test {
public:
    static constexpr std::chrono::milliseconds delay{20};
    static constexpr std::chrono::milliseconds longBatch{150};

    void SetUp() override {
        ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
        engine.httpClient().setDeadline(std::chrono::hours(1));
        engine.setResumeDelay(std::chrono::hours(1));
        alerts.setRecheckDelay(delay);
        alerts.setBatchDelay(delay);
    }

    std::shared_ptr<Host> addHost(const QString &name) {
        auto host = makeHost(name, QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort()));
        listHost(engine, host);
        return host;
    }

    // What the engine reports when a check of `host` ends with `status` (0: no answer at all).
    void checked(const std::shared_ptr<Host> &host, int status) {
        HttpResult result;
        result.ok = status >= 200 && status < 300;
        if (status)
            result.status = status;
        if (!result.ok)
            result.failure = status ? HttpFailure::HttpStatus : HttpFailure::TimedOut;
        host->setLastOutcome(host->lastOutcome().next(result, clock.now()));
        host->setIsReachable(result.ok);
        Q_EMIT engine.checkFinished(*host, result);
    }

    // Rechecks asked of the engine: each is a request that stays in flight.
    int rechecks() { return engine.httpClient().inFlight(); }
    // Reports a failure of each host, has the recheck asked and fail too, and waits for the
    // notice that follows.
    void goDown(const std::vector<std::shared_ptr<Host>> &hosts) {
        const size_t before = notifier.shown.size();
        const int asked = rechecks();
        for (const auto &host : hosts)
            checked(host, 503);
        ASSERT_TRUE(waitUntil([&] { return rechecks() == asked + int(hosts.size()); }));
        for (const auto &host : hosts)
            checked(host, 503);
        ASSERT_TRUE(waitUntil([&] { return notifier.shown.size() > before; }));
    }
    // For checks that nothing is told: every recheck and batch started so far has run out.
    void letTimersRunOut() { spin(int(2 * longBatch.count())); }

    QTcpServer silent;
    ManualClock clock;
    TRHostController engine{clock};
    RecordingNotifier notifier;
    HostAlerts alerts{engine, notifier, clock};
};

// A click leads to the one host a notice names, or, once it is removed, to the hosts window.
TEST_F(HostAlertsTest, DownNeedsTheRecheckToFailTooAndTheRecoveryTakesThatNoticesPlace) {
    QSignalSpy openAll(&alerts, &HostAlerts::openHostsRequested);
    QSignalSpy openOne(&alerts, &HostAlerts::openHostRequested);
    auto api = addHost(QStringLiteral("api"));
    api->setAddress(
        api->address().replace(QStringLiteral("http://"), QStringLiteral("http://user:secret@")));
    checked(api, 503);
    ASSERT_TRUE(waitUntil([&] { return rechecks() == 1; })) << "one failure asks once more";
    EXPECT_TRUE(notifier.shown.empty()) << "one failure is not enough";
    checked(api, 503);
    ASSERT_TRUE(waitUntil([&] { return notifier.shown.size() == 1; }));
    const Notice &down = notifier.shown[0].notice;
    EXPECT_EQ(down.summary, QStringLiteral("api is down"));
    EXPECT_EQ(down.body,
              QStringLiteral("HTTP 503\nhttp://user:***@127.0.0.1:%1/").arg(silent.serverPort()))
        << "a password in the address is never shown";
    EXPECT_TRUE(down.down);
    EXPECT_EQ(down.action, QStringLiteral("Show Details"));
    EXPECT_EQ(notifier.shown[0].replacing, 0);
    Q_EMIT notifier.activated(notifier.shown[0].handle + 100);
    EXPECT_EQ(openOne.count() + openAll.count(), 0) << "only its own notices count";
    Q_EMIT notifier.activated(notifier.shown[0].handle);
    ASSERT_EQ(openOne.count(), 1);
    EXPECT_EQ(openOne[0][0].value<std::shared_ptr<Host>>(), api);

    checked(api, 503);
    clock.advanceMs(4 * 60 * 1000 + 5000);
    checked(api, 200);
    ASSERT_TRUE(waitUntil([&] { return notifier.shown.size() == 2; })) << "still down says nothing";
    const Notice &up = notifier.shown[1].notice;
    EXPECT_EQ(up.summary, QStringLiteral("api is back up after 4 min"));
    EXPECT_FALSE(up.down);
    EXPECT_EQ(notifier.shown[1].replacing, notifier.shown[0].handle);
    EXPECT_EQ(rechecks(), 1);
    letTimersRunOut();
    EXPECT_EQ(notifier.shown.size(), 2u);
    EXPECT_TRUE(notifier.closed.empty());

    engine.removeHost(api);
    Q_EMIT notifier.activated(notifier.shown[0].handle);
    EXPECT_EQ(openAll.count(), 1) << "a notice about a host since removed";
    EXPECT_EQ(openOne.count(), 1);
}

// Each row tells what happens to a fresh host, step by step: a number is a check ending with that
// status (0: no answer at all), "recheck" waits until the recheck is asked, "slow" holds the
// notice back longer, "wait" lets every timer run out, "offline" and "online" are the machine's
// network, "paused" pauses the host and "off" turns notices off. None of them may make a notice.
TEST_F(HostAlertsTest, NothingIsToldWhenTheFailureDoesNotHoldOrCannotBeJudged) {
    const std::pair<const char *, const char *> cases[] = {
        {"up again before the recheck", "503 200"},
        {"the recheck answers", "503 recheck 200"},
        {"offline before the recheck, then one failure once back", "0 offline wait online 503"},
        {"failures while offline", "offline 0 wait 0"},
        {"down and up again before the notice left", "503 recheck slow 503 200"},
        {"offline before the notice left", "503 recheck slow 503 offline"},
        {"paused", "paused 503 wait 503"},
        {"notices turned off", "off 503 recheck slow 503"},
    };
    std::vector<std::shared_ptr<Host>> kept; // no later host may take a freed one's address
    for (const auto &[name, steps] : cases) {
        SCOPED_TRACE(name);
        kept.push_back(addHost(QString::fromLatin1(name)));
        for (const QString &step : QString::fromLatin1(steps).split(u' ')) {
            bool isStatus = false;
            const int status = step.toInt(&isStatus);
            if (isStatus)
                checked(kept.back(), status);
            else if (step == u"recheck")
                ASSERT_TRUE(waitUntil([&] { return rechecks() == 1; }));
            else if (step == u"slow")
                alerts.setBatchDelay(longBatch);
            else if (step == u"wait")
                letTimersRunOut();
            else if (step == u"offline")
                engine.setReachability(TRHostController::Reachability::Offline);
            else if (step == u"online")
                engine.setReachability(TRHostController::Reachability::Online);
            else if (step == u"paused")
                kept.back()->restoreIsActive(false);
            else if (step == u"off")
                alerts.setEnabled([] { return false; });
            else
                FAIL() << "no such step: " << step.toStdString();
        }
        letTimersRunOut();
        EXPECT_EQ(notifier.shown.size(), 0u);
        notifier.shown.clear();
        engine.removeHost(kept.back());
        engine.httpClient().abortAll();
        engine.setReachability(TRHostController::Reachability::Online);
        alerts.setEnabled(nullptr);
        alerts.setBatchDelay(delay);
    }
}

TEST_F(HostAlertsTest, ChangesThatLandTogetherAreToldOnceNamingFiveAtMost) {
    QSignalSpy openAll(&alerts, &HostAlerts::openHostsRequested);
    goDown({addHost(QStringLiteral("api")), addHost(QStringLiteral("<b>shop</b>")),
            addHost(QStringLiteral("db"))});
    ASSERT_EQ(notifier.shown.size(), 1u);
    const Notice &down = notifier.shown[0].notice;
    EXPECT_EQ(down.summary, QStringLiteral("3 hosts are down: api, <b>shop</b>, db"));
    const QStringList lines = down.body.split(u'\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(
        lines[1],
        QStringLiteral("<b>shop</b>: HTTP 503 (http://127.0.0.1:%1/)").arg(silent.serverPort()))
        << "names stay text; the notifier escapes them where the server reads markup";
    EXPECT_EQ(down.action, QStringLiteral("Show Hosts"));
    Q_EMIT notifier.activated(notifier.shown[0].handle);
    EXPECT_EQ(openAll.count(), 1) << "a click on a notice about several hosts";

    // A recovery takes the place of the shared notice only once no host it names is still down.
    const HostList three = engine.hosts();
    checked(three[0], 200);
    ASSERT_TRUE(waitUntil([&] { return notifier.shown.size() == 2; }));
    EXPECT_EQ(notifier.shown[1].replacing, 0) << "shop and db are still down";
    checked(three[1], 200);
    checked(three[2], 200);
    ASSERT_TRUE(waitUntil([&] { return notifier.shown.size() == 3; }));
    EXPECT_EQ(notifier.shown[2].notice.summary,
              QStringLiteral("2 hosts are back up: <b>shop</b>, db"));
    EXPECT_EQ(notifier.shown[2].replacing, notifier.shown[0].handle);

    // Eight at once: five names, the first cut short.
    std::vector<std::shared_ptr<Host>> many{addHost(QString(10000, u'x'))};
    for (int i = 2; i <= 8; ++i)
        many.push_back(addHost(QStringLiteral("h%1").arg(i)));
    engine.httpClient().abortAll();
    goDown(many);
    const Notice &eight = notifier.shown.back().notice;
    const QString cut = QString(NoticeText::nameLength - 1, u'x') + QChar(0x2026);
    EXPECT_EQ(eight.summary, QStringLiteral("8 hosts are down: ") + cut +
                                 QStringLiteral(", h2, h3, h4, h5 and 3 more"));
    const QStringList eightLines = eight.body.split(u'\n');
    ASSERT_EQ(eightLines.size(), NoticeText::namesShown + 1);
    EXPECT_TRUE(eightLines[0].startsWith(cut + QStringLiteral(": HTTP 503 (http://")));
    EXPECT_EQ(eightLines.back(), QStringLiteral("and 3 more"));
}

// However the host leaves the watch, its notice goes, and no "back up" follows.
TEST_F(HostAlertsTest, PausingRemovingOrReaddressingAHostWithdrawsItsNotice) {
    const std::pair<const char *, std::function<void(const std::shared_ptr<Host> &)>> cases[] = {
        {"paused", [](const std::shared_ptr<Host> &h) { h->setIsActive(false); }},
        {"removed", [this](const std::shared_ptr<Host> &h) { engine.removeHost(h); }},
        {"given another address", [this](const std::shared_ptr<Host> &h) {
             engine.addressEdited(h);
             checked(h, 200);
         }}};
    std::vector<std::shared_ptr<Host>> kept;
    for (const auto &[name, leave] : cases) {
        SCOPED_TRACE(name);
        kept.push_back(addHost(QString::fromLatin1(name)));
        goDown({kept.back()});
        const int handle = notifier.shown.back().handle;
        leave(kept.back());
        ASSERT_EQ(notifier.closed.size(), 1u);
        EXPECT_EQ(notifier.closed[0], handle);
        letTimersRunOut();
        EXPECT_EQ(notifier.shown.size(), 1u);
        notifier.shown.clear();
        notifier.closed.clear();
        engine.httpClient().abortAll();
    }
}

class CertificateAlertsTest : public HostAlertsTest {
protected:
    // What the engine reports after checking `host`, with a certificate running out `days` from
    // now.
    void checked(const std::shared_ptr<Host> &host, double days) {
        HttpResult result;
        result.ok = true;
        result.status = 200;
        result.certificateExpiry = clock.now().addSecs(qint64(days * 86400));
        Q_EMIT engine.checkFinished(*host, result);
    }
    std::vector<QString> summaries() const {
        std::vector<QString> all;
        for (const auto &shown : notifier.shown)
            all.push_back(shown.notice.summary);
        return all;
    }

    CertificateAlerts certificates{engine, notifier, clock};
};

TEST_F(CertificateAlertsTest, OneNoticeADayForEachAddressWithinFourteenDays) {
    auto shop = addHost(QStringLiteral("shop"));
    shop->setAddress(QStringLiteral("https://user:pw@shop.example/"));
    auto blog = addHost(QStringLiteral("blog"));
    blog->setAddress(QStringLiteral("https://blog.example/"));
    checked(blog, 30);
    checked(blog, 14.2);
    EXPECT_TRUE(notifier.shown.empty()) << "fourteen days and more left is no news";

    checked(shop, 9.5);
    ASSERT_EQ(summaries(), std::vector<QString>{QStringLiteral("shop")});
    EXPECT_EQ(notifier.shown[0].notice.body,
              QStringLiteral("Warning: the certificate runs out in 9 days\n"
                             "https://user:***@shop.example/"));
    EXPECT_FALSE(notifier.shown[0].notice.down);
    EXPECT_EQ(notifier.shown[0].notice.action, QStringLiteral("Show Details"));

    clock.advanceMs(3600 * 1000);
    checked(shop, 9.4);
    checked(blog, 2);
    EXPECT_EQ(summaries(), (std::vector<QString>{QStringLiteral("shop"), QStringLiteral("blog")}))
        << "checked again the same day: quiet; each address has its own day";
    EXPECT_EQ(notifier.shown[1].replacing, 0);

    clock.advanceMs(23 * 3600 * 1000);
    checked(shop, 8.4);
    EXPECT_EQ(summaries().size(), 3u) << "a new day, a new notice";
    clock.advanceMs(-48 * 3600 * 1000);
    checked(shop, 8.4);
    EXPECT_EQ(summaries().size(), 4u) << "a clock set back starts the day afresh";
}

TEST_F(CertificateAlertsTest, ClickingOpensThatHostAndPausedOrSwitchedOffStaysQuiet) {
    QSignalSpy openOne(&certificates, &CertificateAlerts::openHostRequested);
    QSignalSpy openAll(&alerts, &HostAlerts::openHostsRequested);
    auto paused = addHost(QStringLiteral("p"));
    paused->restoreIsActive(false);
    checked(paused, 1);
    bool enabled = false;
    certificates.setEnabled([&] { return enabled; });
    auto host = addHost(QStringLiteral("h"));
    checked(host, 1);
    EXPECT_TRUE(notifier.shown.empty());

    enabled = true;
    checked(host, 1);
    ASSERT_EQ(summaries(), std::vector<QString>{QStringLiteral("h")})
        << "turning notices on tells what was held back";
    Q_EMIT notifier.activated(notifier.shown[0].handle);
    ASSERT_EQ(openOne.count(), 1);
    EXPECT_EQ(openOne[0][0].value<std::shared_ptr<Host>>(), host);
    EXPECT_EQ(openAll.count(), 0) << "not taken for a notice about hosts going down";
    engine.removeHost(host);
    Q_EMIT notifier.activated(notifier.shown[0].handle);
    EXPECT_EQ(openOne.count(), 1) << "a removed host has no details to show";
}
} // namespace
