// A host's own tray icon: what it shows, how clicks are read, how the engine keeps the icons the
// tray's factory makes, and its menu where the desktop's tray shows menus itself.
#include "drawing/DigitAlignedFont.h"
#include "drawing/PaintedIcon.h"
#include "drawing/StatusColors.h"
#include "hosticons/HostIconMenu.h"
#include "hosticons/HostStatusItemFace.h"
#include "hosticons/HostTrayIcon.h"
#include "hosticons/HostTrayIconFactory.h"
#include "monitoring/HostStore.h"
#include "monitoring/TRHostController.h"
#include "settings/Settings.h"
#include "support/DesktopTrayBus.h"
#include "support/FakeDelegate.h"
#include "support/PrivateDisplay.h"
#include "support/TestHttpServer.h"
#include "support/TestSupport.h"
#include "support/TrayAppProcess.h"
#include "trayitem/ModifierFlags.h"
#include "trayitem/StatusItem.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <tuple>

namespace {
// The colour of the bar drawn by a 20 x 20 image, and whether the rest is empty.
QColor barColor(const QIcon &image) {
    const QImage pixels = PaintedIcon::render(image, QSize(20, 20));
    return pixels.pixelColor(10, 19);
}

bool clearAboveBar(const QIcon &image) {
    const QImage pixels = PaintedIcon::render(image, QSize(20, 20));
    return pixels.pixelColor(10, 17).alpha() == 0 && pixels.pixelColor(10, 0).alpha() == 0;
}

TEST(HostStatusItemFaceTest, TooltipListsNameAddressDurationAndOptionallyTheGestures) {
    auto host = makeHost(QStringLiteral("<b>R&D</b>"), QStringLiteral("http://rd.example"));
    const QString facts =
        QStringLiteral("<b>R&D</b>\nAddress: http://rd.example\n"
                       "Last Request Duration: 0ms\nLast Result: not checked yet");
    EXPECT_EQ(HostStatusItemFace::toolTip(*host, false), facts);
    EXPECT_EQ(HostStatusItemFace::toolTip(*host),
              facts + QStringLiteral("\n\nClick: Toggle Activation\nAlt + Click: Edit\n"
                                     "Ctrl + Click: Ping Now"));
    for (const auto &[seconds, shown] :
         {std::pair{0.2349, "234ms"}, std::pair{1.9999, "1999ms"}, std::pair{12.5, "12500ms"}}) {
        host->setLastRequestDuration(seconds);
        EXPECT_TRUE(HostStatusItemFace::toolTip(*host).contains(QStringLiteral("Duration: ") +
                                                                QLatin1String(shown)))
            << shown;
    }
}

TEST(HostStatusItemFaceTest, TheCertificateLineFollowsTheDurationAndLastResult) {
    const QDateTime now(QDate(2026, 3, 1), QTime(12, 0), QTimeZone::utc());
    auto host = makeHost(QStringLiteral("shop"), QStringLiteral("https://shop.example"));
    host->setLastRequestDuration(0.05);
    host->setCertificateExpiry(now.addDays(9));
    const QStringList lines = HostStatusItemFace::toolTip(*host, now).split(u'\n');
    ASSERT_EQ(lines.size(), 9);
    EXPECT_EQ(lines.at(2), QStringLiteral("Last Request Duration: 50ms"));
    EXPECT_EQ(lines.at(3), QStringLiteral("Last Result: not checked yet"));
    EXPECT_EQ(lines.at(4), QStringLiteral("Warning: the certificate runs out in 9 days"));
    EXPECT_TRUE(lines.at(5).isEmpty());
}

TEST(HostStatusItemFaceTest, TooltipHidesTheAddresssPassword) {
    auto host = makeHost(QStringLiteral("rd"), QStringLiteral("https://ops:s3cret@rd.example/x"));
    const QString tip = HostStatusItemFace::toolTip(*host);
    EXPECT_TRUE(tip.contains(QStringLiteral("Address: https://ops:***@rd.example/x")))
        << tip.toStdString();
    EXPECT_FALSE(tip.contains(QStringLiteral("s3cret")));
}

TEST(HostStatusItemFaceTest, TitleIsTheShortNameOrHash) {
    auto host = makeHost(QStringLiteral("a"));
    const AttributedText hash = HostStatusItemFace::title(*host);
    EXPECT_EQ(hash.text, QStringLiteral("#"));
    EXPECT_TRUE(DigitAlignedFont::hasAlignedDigits(hash.font));
    EXPECT_DOUBLE_EQ(HostStatusItemFace::length(hash), hash.width() + 4);
    host->setAbbreviation(QStringLiteral("API"));
    EXPECT_EQ(HostStatusItemFace::title(*host).text, QStringLiteral("API"));
}

TEST(HostStatusItemFaceTest, AHostIsGreenYellowOrRedOnlyWhileActiveAndKnown) {
    const std::tuple<bool, std::optional<bool>, bool, QColor> cases[] = {
        {true, true, false, StatusColors::green()},
        {true, true, true, StatusColors::yellow()},
        {true, false, false, StatusColors::red()},
        {true, std::nullopt, false, StatusColors::gray()},
        {false, true, true, StatusColors::gray()},
        {false, false, false, StatusColors::gray()}};
    for (const auto &[active, reachable, slow, colour] : cases) {
        auto host = makeHost(QStringLiteral("a"), QString(), active);
        host->setIsReachable(reachable);
        for (int answer = 0; slow && answer < 2; ++answer)
            host->recordSlowness(true, true, QStringLiteral("slow (1.2 s > 1 s)"));
        EXPECT_EQ(StatusColors::of(*host), colour) << active << (reachable ? int(*reachable) : -1);
        EXPECT_EQ(
            HostStatusItemFace::toolTip(*host).contains(QStringLiteral(", slow (1.2 s > 1 s)")),
            slow);
    }
}

TEST(HostStatusItemFaceTest, BarImageIsABottomBarInTheGivenColour) {
    const QIcon bar = HostStatusItemFace::barImage(StatusColors::red());
    EXPECT_EQ(barColor(bar), StatusColors::red());
    EXPECT_TRUE(clearAboveBar(bar));
}

TEST(HostStatusItemFaceTest, OnlyControlOrOptionAloneAreSpecialGestures) {
    using G = HostStatusItemFace::Gesture;
    const std::pair<Qt::KeyboardModifiers, G> cases[] = {
        {Qt::ControlModifier, G::PingNow},
        {Qt::AltModifier, G::Edit},
        {Qt::NoModifier, G::ToggleActivation},
        {Qt::ControlModifier | Qt::ShiftModifier, G::ToggleActivation},
        {Qt::ControlModifier | Qt::AltModifier, G::ToggleActivation},
        {Qt::ShiftModifier, G::ToggleActivation},
        {Qt::MetaModifier, G::ToggleActivation}};
    for (const auto &[modifiers, expected] : cases)
        EXPECT_EQ(HostStatusItemFace::gesture(ModifierFlags::fromQt(modifiers)), expected)
            << int(modifiers);
    EXPECT_EQ(HostStatusItemFace::gesture(ModifierFlags::control | ModifierFlags::capsLock),
              G::ToggleActivation);
}

class StatusItemsTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetSettings();
        engine.setMenuBarController(&menu);
        engine.setStatusItemFactory(&icons);
    }

    // A host in the engine's list, held by it as the engine holds the hosts it takes.
    std::shared_ptr<Host> listed(const QString &name, bool withItem = true) {
        auto host = makeHost(name, server.url(QStringLiteral("/ok")));
        host->setHasMenuBarItem(withItem);
        host->setEngine(&engine);
        engine.hosts().push_back(host);
        return host;
    }

    // The icon the engine keeps for `host`, as the tray's factory made it.
    HostTrayIcon *icon(const Host &host) const {
        return static_cast<HostTrayIcon *>(engine.statusItem(host));
    }
    StatusItem *trayItem(const Host &host) const {
        HostTrayIcon *made = icon(host);
        return made ? made->statusItem() : nullptr;
    }

    TestHttpServer server;
    ManualClock clock;
    RecordingMenuBar menu;
    HostTrayIconFactory icons;
    TRHostController engine{clock};
    FakeDelegate delegate{&engine};
};

TEST_F(StatusItemsTest, WithoutAFactoryNoHostGetsAnItem) {
    engine.setStatusItemFactory(nullptr);
    auto host = listed(QStringLiteral("api"));
    engine.addStatusItems({host});
    EXPECT_EQ(engine.statusItemCount(), 0);
    EXPECT_EQ(engine.statusItem(*host), nullptr);
}

TEST_F(StatusItemsTest, LoadGivesEveryMarkedHostItsOwnItem) {
    auto marked = makeHost(QStringLiteral("api"));
    marked->setHasMenuBarItem(true);
    marked->setAbbreviation(QStringLiteral("A"));
    HostStore::write({marked, makeHost(QStringLiteral("web"))});
    engine.load();
    ASSERT_EQ(engine.statusItemCount(), 1);
    StatusItem *item = trayItem(*engine.hosts()[0]);
    ASSERT_TRUE(item);
    EXPECT_EQ(engine.statusItem(*engine.hosts()[1]), nullptr);
    const StatusItemButton *button = item->button();
    EXPECT_EQ(button->attributedTitle()->text, QStringLiteral("A"));
    EXPECT_DOUBLE_EQ(item->length(), button->attributedTitle()->width() + 4);
    EXPECT_TRUE(button->toolTip().startsWith(QStringLiteral("api\nAddress: ")));
    EXPECT_EQ(barColor(button->image()), StatusColors::gray()) << "not checked yet";
}

TEST_F(StatusItemsTest, CompletionsRefreshTextsAndStateChangesRedrawTheBar) {
    auto host = listed(QStringLiteral("a"));
    engine.addStatusItems({host});
    StatusItemButton *button = trayItem(*host)->button();
    QSignalSpy finished(&engine, &TRHostController::roundFinished);
    engine.ping();
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    EXPECT_EQ(barColor(button->image()), StatusColors::green());

    // Same result again: the duration line changes, the bar is not redrawn.
    host->setLastRequestDuration(7.0);
    engine.updateStatusItem(*host);
    ASSERT_TRUE(button->toolTip().contains(QStringLiteral("7000ms")));
    engine.ping();
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 2; }));
    EXPECT_FALSE(button->toolTip().contains(QStringLiteral("7000ms")));
    EXPECT_EQ(barColor(button->image()), StatusColors::green());
    host->setAddress(server.url(QStringLiteral("/status/500")));
    engine.ping();
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 3; }));
    EXPECT_EQ(barColor(button->image()), StatusColors::red());
}

TEST_F(StatusItemsTest, PlainClickTogglesAndSavesWithTheBarFollowingAtOnce) {
    auto host = listed(QStringLiteral("a"));
    host->setIsReachable(true);
    engine.addStatusItems({host});
    StatusItemButton *button = trayItem(*host)->button();
    QSignalSpy rounds(&engine, &TRHostController::roundStarted);

    icon(*host)->edit(0);
    EXPECT_FALSE(host->isActive());
    EXPECT_EQ(barColor(button->image()), StatusColors::gray());
    EXPECT_FALSE(HostStore::readStoredHosts()->at(0)->isActive());
    EXPECT_EQ(rounds.count(), 0);

    icon(*host)->edit(ModifierFlags::shift);
    EXPECT_TRUE(host->isActive());
    EXPECT_EQ(barColor(button->image()), StatusColors::green()) << "the old result shows";
    EXPECT_EQ(rounds.count(), 1);
}

TEST_F(StatusItemsTest, ControlClickPingsAndOptionClickOpensTheForm) {
    auto host = listed(QStringLiteral("a"));
    host->restoreIsActive(false);
    engine.addStatusItems({host});
    QSignalSpy rounds(&engine, &TRHostController::roundStarted);
    icon(*host)->edit(ModifierFlags::control);
    EXPECT_EQ(rounds.count(), 1);
    EXPECT_FALSE(host->isActive());

    icon(*host)->edit(ModifierFlags::option);
    ASSERT_EQ(delegate.formRequests.size(), 1u);
    EXPECT_EQ(delegate.formRequests[0], host);
    EXPECT_FALSE(host->isActive()) << "editing leaves it inactive";
}

TEST_F(StatusItemsTest, HostsSharingANameEachKeepTheirOwnItem) {
    auto first = listed(QStringLiteral("twin"));
    auto second = listed(QStringLiteral("twin"));
    engine.addStatusItems(engine.hosts());
    ASSERT_EQ(engine.statusItemCount(), 2);
    ASSERT_NE(engine.statusItem(*first), engine.statusItem(*second));

    // A click on the second icon acts on the second host.
    trayItem(*second)->button()->performClick();
    EXPECT_TRUE(first->isActive());
    EXPECT_FALSE(second->isActive());

    engine.removeHost(second);
    EXPECT_EQ(engine.statusItemCount(), 1);
    EXPECT_TRUE(engine.statusItem(*first));
    engine.removeHost(QStringLiteral("twin"));
    EXPECT_EQ(engine.statusItemCount(), 0);
}

TEST_F(StatusItemsTest, AnItemOutlivingItsHostDoesNothingWhenClicked) {
    // Alive, a click would save its engine's list.
    auto host = makeHost(QStringLiteral("gone"));
    host->setEngine(&engine);
    std::unique_ptr<HostStatusItem> item = icons.makeStatusItem(host);
    host.reset();
    static_cast<HostTrayIcon *>(item.get())->statusItem()->button()->performClick();
    static_cast<HostTrayIcon *>(item.get())->edit(ModifierFlags::option);
    EXPECT_FALSE(Settings::hostsData());
    EXPECT_TRUE(delegate.formRequests.empty());
}

TEST_F(StatusItemsTest, RegisteringAgainReplacesTheHostsItem) {
    auto host = listed(QStringLiteral("a"));
    engine.addStatusItems({host});
    const HostStatusItem *firstItem = engine.statusItem(*host);
    engine.addStatusItems({host});
    EXPECT_EQ(engine.statusItemCount(), 1);
    EXPECT_NE(engine.statusItem(*host), firstItem);
    engine.removeStatusItem(*host);
    EXPECT_EQ(engine.statusItem(*host), nullptr);
}
} // namespace

// A host's own icon where the desktop's tray shows menus itself: there a click carries no keys,
// so Edit and Ping Now come from a small menu, and the tooltip offers no gestures.
// Xlib last: its macros would clash with the names above.
#include <X11/Xlib.h>

namespace {
TEST_F(StatusItemsTest, TheIconMenuStartsPausesEditsAndPings) {
    auto host = listed(QStringLiteral("api"));
    engine.addStatusItems({host});
    StatusItem *item = trayItem(*host);
    HostIconMenu *iconMenu = icon(*host)->menu();
    EXPECT_EQ(item->contextMenu(), iconMenu->menu());

    QSignalSpy rounds(&engine, &TRHostController::roundStarted);
    iconMenu->stateAction()->trigger();
    EXPECT_FALSE(host->isActive());
    EXPECT_FALSE(HostStore::readStoredHosts()->at(0)->isActive()) << "saved";
    EXPECT_EQ(iconMenu->stateAction()->text(), QStringLiteral("Start"));
    // A change made elsewhere shows too, at the item's next refresh.
    host->setIsActive(true);
    EXPECT_EQ(iconMenu->stateAction()->text(), QStringLiteral("Pause"));
    const int roundsBefore = rounds.count();
    iconMenu->pingAction()->trigger();
    EXPECT_EQ(rounds.count(), roundsBefore + 1);
    iconMenu->editAction()->trigger();
    ASSERT_EQ(delegate.formRequests.size(), 1u);
    EXPECT_EQ(delegate.formRequests[0], host);

    // The item goes, and its menu with it.
    QPointer<QMenu> menu = iconMenu->menu();
    engine.removeStatusItem(*host);
    EXPECT_FALSE(menu);
}

bool windowShown(Display *display, const char *title) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return false;
    bool found = false;
    for (unsigned i = 0; i < count && !found; ++i) {
        char *name = nullptr;
        XWindowAttributes attributes;
        if (XFetchName(display, children[i], &name) && name) {
            found = std::strcmp(name, title) == 0 &&
                    XGetWindowAttributes(display, children[i], &attributes) &&
                    attributes.map_state == IsViewable;
            XFree(name);
        }
    }
    XFree(children);
    return found;
}

TEST(HostIconOnDBusTrayTest, TheIconOffersItsCommandsAsAMenuOverTheBus) {
    PrivateDisplay x;
    ASSERT_TRUE(x.isRunning()) << x.error().toStdString();
    DesktopTrayBus bus;
    ASSERT_TRUE(bus.isRunning()) << bus.error().toStdString();
    TestHttpServer server;
    resetSettings();
    auto host = makeHost(QStringLiteral("R&D <b>api</b>"), server.url(QStringLiteral("/ok")));
    host->setHasMenuBarItem(true);
    HostStore::write({host});

    TrayAppProcess tarvik(QStringLiteral(TARVIK_BINARY), x.name());
    QString hostItem;
    std::optional<std::pair<uint, DesktopTrayBus::MenuEntry>> layout;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const QString &item : bus.registeredItems()) {
                layout = bus.layout(item);
                if (layout && !layout->second.find(QStringLiteral("Manage")) &&
                    layout->second.find(QStringLiteral("Edit"))) {
                    hostItem = item;
                    return true;
                }
            }
            return false;
        },
        10000))
        << tarvik.output().toStdString();
    QStringList labels;
    for (const auto &entry : layout->second.children)
        labels << entry.label();
    EXPECT_EQ(labels, QStringList({QStringLiteral("Pause"), QStringLiteral("Edit"),
                                   QStringLiteral("Ping Now")}));
    ASSERT_TRUE(waitUntil([&] { return bus.toolTip(hostItem).contains(QStringLiteral("ms")); }));
    const QString tip = bus.toolTip(hostItem);
    EXPECT_TRUE(tip.startsWith(QStringLiteral("R&D <b>api</b>\nAddress: "))) << tip.toStdString();
    EXPECT_FALSE(tip.contains(QStringLiteral("Click"))) << tip.toStdString();

    const int requests = server.totalRequests();
    bus.click(hostItem, layout->second.find(QStringLiteral("Ping Now"))->id);
    EXPECT_TRUE(waitUntil([&] { return server.totalRequests() > requests; }));

    Display *display = XOpenDisplay(x.name().toLocal8Bit().constData());
    ASSERT_TRUE(display);
    // The form, titled for window lists with the name of the host it edits.
    EXPECT_FALSE(windowShown(display, "R&D <b>api</b>"));
    bus.click(hostItem, layout->second.find(QStringLiteral("Edit"))->id);
    EXPECT_TRUE(waitUntil([&] { return windowShown(display, "R&D <b>api</b>"); }));
    XCloseDisplay(display);

    bus.click(hostItem, layout->second.find(QStringLiteral("Pause"))->id);
    ASSERT_TRUE(waitUntil([&] {
        layout = bus.layout(hostItem);
        return layout && layout->second.find(QStringLiteral("Start"));
    }));
    EXPECT_FALSE(HostStore::readStoredHosts()->at(0)->isActive());
}
} // namespace
