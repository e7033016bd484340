// The utility window's placement and frames, and the hosts window with its table, drag rules
// and buttons.
#include "history/DurationChart.h"
#include "history/HistoryStore.h"
#include "monitoring/HostStore.h"
#include "monitoring/StatusColors.h"
#include "monitoring/TRHostController.h"
#include "settings/Settings.h"
#include "support/TestHttpServer.h"
#include "support/TestSupport.h"
#include "trayitem/StatusItem.h"
#include "windows/HostListModel.h"
#include "windows/HostsTableView.h"
#include "windows/LMUtilityWindow.h"
#include "windows/TRHostsWindow.h"
#include "windows/TRHostsWindowController.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QMimeData>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {
using Frame = QRectF;

QStringList names(std::initializer_list<const char *> list) {
    QStringList result;
    for (const char *name : list)
        result << QString::fromLatin1(name);
    return result;
}

TEST(AnchoredOriginTest, CentresUnderTheButtonTenPointsBelowIt) {
    EXPECT_EQ(
        LMUtilityWindow::anchoredOrigin(Frame(1000, 878, 20, 22), QSizeF(140, 160), QPointF(5, 5)),
        QPointF(940, 708));
    EXPECT_EQ(
        LMUtilityWindow::anchoredOrigin(Frame(1000, 878, 20, 22), QSizeF(150, 240), QPointF(5, 5)),
        QPointF(935, 628));
    // Near the screen's edge the origin is not pulled back.
    EXPECT_EQ(LMUtilityWindow::anchoredOrigin(Frame(1270, 878, 20, 22), QSizeF(140, 160), {}),
              QPointF(1210, 708));
    EXPECT_EQ(LMUtilityWindow::anchoredOrigin(Frame(0, 878, 21, 22), QSizeF(140, 160), {}),
              QPointF(-59.5, 708));
}

TEST(AnchoredOriginTest, WithoutAButtonOnScreenTheMouseDecides) {
    EXPECT_EQ(LMUtilityWindow::anchoredOrigin(std::nullopt, QSizeF(140, 160), QPointF(500, 300)),
              QPointF(430, 300));
}

TEST(AnchoredOriginTest, FittingOnScreenMovesOnlyWhatHangsOff) {
    const QRect screen(0, 0, 1280, 800);
    EXPECT_EQ(LMUtilityWindow::fitOnScreen(QRect(1198, 33, 140, 160), screen),
              QRect(1140, 33, 140, 160));
    EXPECT_EQ(LMUtilityWindow::fitOnScreen(QRect(-20, -5, 140, 160), screen),
              QRect(0, 0, 140, 160));
    EXPECT_EQ(LMUtilityWindow::fitOnScreen(QRect(100, 100, 140, 160), screen),
              QRect(100, 100, 140, 160));
    EXPECT_EQ(LMUtilityWindow::fitOnScreen(QRect(-10, 0, 2000, 160), screen),
              QRect(-10, 0, 2000, 160))
        << "a window wider than the screen is left alone";
}

TEST(UtilityWindowTest, FramesFollowTheTitleStripLayout) {
    LMUtilityWindow window(nullptr, QStringLiteral("<b>Title</b> & more"), QSizeF(150, 240));
    EXPECT_EQ(window.size(), QSize(150, 240));
    EXPECT_EQ(LMUtilityWindow::frameOf(window.titleBarLine()), Frame(0, 218, 150, 1));
    const Frame label = LMUtilityWindow::frameOf(window.titleLabel());
    EXPECT_EQ(label.x(), 20);
    EXPECT_EQ(label.y(), 221);
    EXPECT_EQ(label.width(), 110);
    EXPECT_GT(label.height(), 0);
    EXPECT_EQ(LMUtilityWindow::frameOf(window.utilityView()), Frame(0, 0, 150, 218));
    EXPECT_EQ(window.titleLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(window.titleLabel()->text(), QStringLiteral("<b>Title</b> & more"));
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);

    window.setWindowTitle(QStringLiteral("changed"));
    EXPECT_EQ(window.titleLabel()->text(), QStringLiteral("<b>Title</b> & more"));
}

TEST(PlacementTest, KeepsTheAnchoredPlaceWhereItFits) {
    const QRect available(0, 24, 1280, 776); // a panel 24 high at the top
    EXPECT_EQ(LMUtilityWindow::placement(QRect(1000, 0, 20, 22), QSize(140, 160), {}, available),
              QRect(940, 32, 140, 160));
    EXPECT_EQ(LMUtilityWindow::placement(QRect(1270, 0, 20, 22), QSize(140, 160), {}, available),
              QRect(1140, 32, 140, 160))
        << "pulled back from the right edge";
    EXPECT_EQ(
        LMUtilityWindow::placement(std::nullopt, QSize(140, 160), QPoint(500, 500), available),
        QRect(430, 340, 140, 160))
        << "without a button: centred on the pointer, its bottom edge at it";
}

TEST(PlacementTest, ATrayAtTheBottomGetsTheWindowAboveItsIcon) {
    // A 24-high panel at the bottom of a 1280 x 800 screen, left out of the available area.
    const QRect available(0, 0, 1280, 776);
    const QRect button(1000, 778, 20, 22);
    const QRect placed =
        LMUtilityWindow::placement(button, QSize(150, 260), QPoint(1010, 789), available);
    EXPECT_EQ(placed, QRect(935, 778 - 10 - 260, 150, 260));
    // A desktop that does not tell its panels (no window manager) gives the whole screen.
    const QRect whole(0, 0, 1280, 800);
    EXPECT_EQ(LMUtilityWindow::placement(button, QSize(150, 260), {}, whole), placed);
    // The pointer near a bottom tray that tells nothing of its icons.
    EXPECT_TRUE(available.contains(
        LMUtilityWindow::placement(std::nullopt, QSize(150, 260), QPoint(1270, 790), available)));
}

TEST(PlacementTest, AWindowShownUnderABottomIconStaysOffItAndOnScreen) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    StatusItemButton button;
    const QRect icon(screen.right() - 100, screen.bottom() - 21, 22, 22);
    button.setWindowFrameSource([icon]() -> std::optional<QRect> { return icon; });
    LMUtilityWindow window(&button, QStringLiteral("x"), QSizeF(140, 160));
    window.makeKeyAndOrderFront();
    const QRect frame(window.pos(), window.size());
    EXPECT_TRUE(screen.contains(frame)) << frame.x() << "," << frame.y();
    EXPECT_FALSE(frame.intersects(icon)) << "the window covers the icon it belongs to";
    EXPECT_EQ(frame.bottom(), icon.top() - 11);
    window.close();
}

TEST(UtilityWindowTest, ShowingTwiceWithoutMovingPlacesItTheSame) {
    StatusItem item(20);
    LMUtilityWindow window(item.button(), QStringLiteral("x"), QSizeF(140, 160));
    window.makeKeyAndOrderFront();
    const QPoint first = window.pos();
    window.close();
    window.makeKeyAndOrderFront();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.pos(), first);
    window.close();
}

TEST(HostsWindowTest, FramesInTheContentView) {
    TRHostsWindow window(nullptr);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Hosts"));
    EXPECT_EQ(window.size(), QSize(140, 160));
    EXPECT_EQ(LMUtilityWindow::frameOf(window.line()), Frame(0, 20, 140, 1));
    EXPECT_EQ(LMUtilityWindow::frameOf(window.scrollView()), Frame(0, 21, 140, 139));
    EXPECT_EQ(window.table()->viewportMargins(), QMargins(0, 22, 0, 2));
    EXPECT_EQ(LMUtilityWindow::frameOf(window.addButton()), Frame(0, 0, 20, 20));
    EXPECT_EQ(LMUtilityWindow::frameOf(window.removeButton()), Frame(20, 0, 20, 20));
    EXPECT_EQ(LMUtilityWindow::frameOf(window.editButton()), Frame(120, 0, 20, 20));
    EXPECT_EQ(window.addButton()->iconSize(), QSize(16, 16));
    EXPECT_EQ(window.table()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST(HostsWindowTest, ButtonImagesAreRedrawnToSixteenSquare) {
    const QIcon image = TRHostsWindow::buttonImage(QStringLiteral("LMAdd"));
    EXPECT_FALSE(image.isNull());
    EXPECT_EQ(image.availableSizes().value(0) / image.pixmap(16, 16).devicePixelRatio(),
              QSize(16, 16));
}

class HostsListTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetSettings();
        fill();
        engine.setMenuBarController(&menu);
    }

    void fill() {
        engine.hosts().clear();
        for (const char *name : {"A", "B", "C", "D"})
            engine.hosts().push_back(makeHost(QString::fromLatin1(name)));
    }

    QStringList order() const {
        QStringList names;
        for (const auto &host : engine.hosts())
            names << host->string();
        return names;
    }

    std::unique_ptr<QMimeData> dragOf(int row) const {
        return std::unique_ptr<QMimeData>(model()->mimeData({model()->index(row, 0)}));
    }

    HostListModel *model() const { return controller.model(); }

    // Drags row `from` and drops it into the gap above row `gap`.
    bool drag(int from, int gap) { return model()->moveHost(dragOf(from).get(), gap); }

    void select(int row) {
        controller.hostsWindow()->table()->setCurrentIndex(model()->index(row, 0));
    }

    ManualClock clock;
    TRHostController engine{clock};
    RecordingMenuBar menu;
    TRHostsWindowController controller{nullptr, &engine};
    FakeDelegate delegate{&engine};
};

TEST_F(HostsListTest, RowsShowTheEnginesListAsItIsNow) {
    EXPECT_EQ(model()->rowCount(), 4);
    EXPECT_EQ(model()->data(model()->index(2, 0), Qt::DisplayRole), QStringLiteral("C"));
    engine.hosts().pop_back();
    EXPECT_EQ(model()->rowCount(), 3);
    EXPECT_FALSE(model()->flags(model()->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_EQ(controller.hostsWindow()->table()->model(), model());
    EXPECT_EQ(controller.hostsWindow()->controller(), &controller);
}

TEST_F(HostsListTest, ADragCarriesTheLowestSelectedHostAsJson) {
    std::unique_ptr<QMimeData> data(
        model()->mimeData({model()->index(2, 0), model()->index(1, 0)}));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->formats(), QStringList({QStringLiteral("public.trhostcontroller.host")}));
    const auto host = HostStore::decodeHost(
        QJsonDocument::fromJson(data->data(QStringLiteral("public.trhostcontroller.host")))
            .object());
    ASSERT_TRUE(host);
    EXPECT_EQ(host->string(), QStringLiteral("B"));
    EXPECT_FALSE(model()->mimeData({}));
}

TEST_F(HostsListTest, DropsFollowTheOrderRules) {
    EXPECT_TRUE(drag(0, 2));
    EXPECT_EQ(order(), names({"B", "A", "C", "D"}));
    fill();
    EXPECT_TRUE(drag(3, 1));
    EXPECT_EQ(order(), names({"A", "D", "B", "C"}));
    fill();
    EXPECT_TRUE(drag(2, 4));
    EXPECT_EQ(order(), names({"A", "B", "D", "C"}));
    EXPECT_EQ(menu.count(QStringLiteral("reloadHostItems")), 3) << "every move saves";
    const auto stored = HostStore::readStoredHosts();
    EXPECT_EQ(stored->at(2)->string(), QStringLiteral("D"));
}

TEST_F(HostsListTest, DroppingNextToItsOwnRowChangesNothing) {
    for (int row = 0; row < 4; ++row) {
        EXPECT_TRUE(drag(row, row));
        EXPECT_TRUE(drag(row, row + 1));
    }
    EXPECT_EQ(order(), names({"A", "B", "C", "D"}));
    EXPECT_EQ(HostListModel::targetIndex(0, 0), 0);
    EXPECT_EQ(HostListModel::targetIndex(0, 1), 0);
}

TEST_F(HostsListTest, TheListedObjectMovesWithEverythingItCarries) {
    auto a = engine.hosts()[0];
    a->setHasMenuBarItem(true);
    a->setIsReachable(false);
    a->restoreIsActive(false);
    auto data = dragOf(0);
    // Changes made while the drag is under way are not undone by the drop.
    a->setAbbreviation(QStringLiteral("edited"));
    ASSERT_TRUE(model()->moveHost(data.get(), 3));
    EXPECT_EQ(engine.hosts()[2], a);
    EXPECT_EQ(a->abbreviation(), std::optional<QString>(QStringLiteral("edited")));
    const auto stored = HostStore::readStoredHosts()->at(2);
    EXPECT_TRUE(stored->hasMenuBarItem());
    EXPECT_FALSE(stored->isActive());
    EXPECT_EQ(stored->isReachable(), std::optional<bool>(false));
}

TEST_F(HostsListTest, OfTwoHostsWithOneNameTheDraggedOneMoves) {
    auto twin = makeHost(QStringLiteral("A"));
    engine.hosts().push_back(twin);
    ASSERT_TRUE(drag(4, 0));
    EXPECT_EQ(engine.hosts()[0], twin);
    EXPECT_EQ(order(), names({"A", "A", "B", "C", "D"}));
}

TEST_F(HostsListTest, DropsThatCannotBeCarriedOutAreRefused) {
    auto data = dragOf(1);
    EXPECT_FALSE(model()->canDropMimeData(data.get(), Qt::MoveAction, -1, 0, model()->index(2, 0)))
        << "onto a row";
    EXPECT_TRUE(model()->canDropMimeData(data.get(), Qt::MoveAction, 2, 0, QModelIndex()));
    EXPECT_FALSE(model()->dropMimeData(data.get(), Qt::MoveAction, -1, 0, model()->index(2, 0)));

    QMimeData garbage;
    garbage.setData(QStringLiteral("public.trhostcontroller.host"), "{not json");
    EXPECT_FALSE(model()->moveHost(&garbage, 0));
    QMimeData otherType;
    otherType.setText(QStringLiteral("B"));
    EXPECT_FALSE(model()->canDropMimeData(&otherType, Qt::MoveAction, 0, 0, QModelIndex()));

    engine.hosts()[1]->setString(QStringLiteral("renamed meanwhile"));
    EXPECT_FALSE(model()->moveHost(data.get(), 0));
    engine.hosts().clear();
    EXPECT_FALSE(model()->moveHost(data.get(), 0));
    EXPECT_EQ(menu.count(QStringLiteral("reloadHostItems")), 0) << "nothing was saved";
}

TEST_F(HostsListTest, OnlyThisTableMayDropBetweenRows) {
    using P = HostsTableView::DropPosition;
    HostsTableView *table = controller.hostsWindow()->table();
    HostsTableView other;
    EXPECT_TRUE(HostsTableView::accepts(table, table, P::Between));
    EXPECT_FALSE(HostsTableView::accepts(table, table, P::OnRow));
    EXPECT_FALSE(HostsTableView::accepts(&other, table, P::Between));
    EXPECT_FALSE(HostsTableView::accepts(nullptr, table, P::Between));
}

TEST_F(HostsListTest, ButtonsActOnTheSelectedHost) {
    TRHostsWindow *window = controller.hostsWindow();
    window->removeButton()->click();
    window->editButton()->click();
    EXPECT_EQ(engine.hosts().size(), 4u);
    EXPECT_TRUE(delegate.formRequests.empty()) << "no selection, nothing to do";

    window->addButton()->click();
    ASSERT_EQ(delegate.formRequests.size(), 1u);
    EXPECT_EQ(delegate.formRequests[0], nullptr);

    select(2);
    window->editButton()->click();
    EXPECT_EQ(delegate.formRequests.back(), engine.hosts()[2]);

    auto twin = makeHost(QStringLiteral("B"));
    engine.hosts().push_back(twin);
    controller.hostsWindow()->table()->reloadData();
    select(4);
    window->removeButton()->click();
    EXPECT_EQ(engine.hosts().size(), 4u);
    EXPECT_EQ(std::count(engine.hosts().begin(), engine.hosts().end(), twin), 0)
        << "the selected twin went, not the first host named B";
}

TEST_F(HostsListTest, DeleteRemovesTheSelectedHostAndEscapeCloses) {
    TRHostsWindow *window = controller.hostsWindow();
    window->makeKeyAndOrderFront();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    window->table()->setFocus();
    QTest::keyClick(window->table(), Qt::Key_Delete);
    EXPECT_EQ(engine.hosts().size(), 4u) << "nothing selected";
    select(1);
    QTest::keyClick(window->table(), Qt::Key_Delete);
    EXPECT_EQ(order(), names({"A", "C", "D"}));
    QTest::keyClick(window->table(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(order(), names({"A", "C", "D"}));
}

TEST_F(HostsListTest, AReloadKeepsTheSelectedRow) {
    select(1);
    engine.hosts().erase(engine.hosts().begin());
    controller.hostsWindow()->table()->reloadData();
    EXPECT_EQ(controller.hostsWindow()->table()->currentIndex().row(), 1);
}

TEST(HostsWindowHistoryTest, RowsShowTheDotAndASparklineThatFollowEveryCheck) {
    resetSettings();
    TestHttpServer server;
    QTemporaryDir folder;
    ManualClock clock;
    TRHostController engine{clock};
    engine.hosts() = {makeHost(QStringLiteral("up"), server.url(QStringLiteral("/ok"))),
                      makeHost(QStringLiteral("down"), server.url(QStringLiteral("/status/500")))};
    HistoryStore store(&engine, folder.path(), clock);
    FakeDelegate delegate{&engine};
    delegate.store = &store;
    TRHostsWindowController controller{nullptr, &engine};
    HostListModel *model = controller.model();
    HostsTableView *table = controller.hostsWindow()->table();
    controller.hostsWindow()->show();

    const auto dotColor = [&](int row) {
        const QIcon dot = model->data(model->index(row, 0), Qt::DecorationRole).value<QIcon>();
        return dot.pixmap(QSize(10, 10)).toImage().pixelColor(5, 5);
    };
    const auto rowHasDownTicks = [&](int row) {
        const QRect rect = table->visualRect(model->index(row, 0));
        const QImage image = table->viewport()->grab(rect).toImage();
        for (int x = image.width() / 2; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                if (image.pixelColor(x, y) == DurationChart::downColor())
                    return true;
        return false;
    };
    EXPECT_EQ(dotColor(1), StatusColors::gray());
    ASSERT_NE(model->historyAt(1), nullptr);
    EXPECT_TRUE(model->historyAt(1)->isEmpty());
    EXPECT_FALSE(rowHasDownTicks(1));

    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    QSignalSpy finished(&engine, &TRHostController::roundFinished);
    engine.ping();
    ASSERT_TRUE(waitUntil([&] { return finished.count() > 0; }));
    // Without a save in between, the rows were told.
    EXPECT_GE(changed.count(), 2);
    EXPECT_EQ(dotColor(0), StatusColors::green());
    EXPECT_EQ(dotColor(1), StatusColors::red());
    EXPECT_EQ(model->historyAt(1)->size(), 1);
    EXPECT_TRUE(rowHasDownTicks(1));
    EXPECT_FALSE(rowHasDownTicks(0));

    // A double-click on a row (as the view reports it) opens that host's details.
    Q_EMIT table->doubleClicked(model->index(1, 0));
    ASSERT_EQ(delegate.detailsRequests.size(), 1u);
    EXPECT_EQ(delegate.detailsRequests[0], engine.hosts()[1]);
}

TEST(HostsWindowButtonsTest, DoNothingUntilAControllerIsSet) {
    ManualClock clock;
    TRHostController engine(clock);
    FakeDelegate delegate(&engine);
    TRHostsWindow window(nullptr);
    window.addButton()->click();
    EXPECT_TRUE(delegate.formRequests.empty());

    TRHostsWindowController first(nullptr, &engine);
    window.setController(&first);
    window.addButton()->click();
    EXPECT_EQ(delegate.formRequests.size(), 1u);
    window.setController(nullptr);
    EXPECT_EQ(window.controller(), nullptr);
    window.addButton()->click();
    EXPECT_EQ(delegate.formRequests.size(), 2u) << "the old target stays";
}
} // namespace

// The add/edit form: its proposals, enabling rules, address normalisation and the Save paths.
#include "app/TRAppDelegate.h"
#include "monitoring/HostStore.h"
#include "monitoring/TRHostController.h"
#include "settings/Settings.h"
#include "statusmenu/TRMenuBarController.h"
#include "support/TestSupport.h"
#include "trayitem/StatusItem.h"
#include "windows/HostNameProposals.h"
#include "windows/TREditHostWindow.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {
using P = HostNameProposals;

TEST(HostNameProposalsTest, AddressesWithoutASchemeGetHttp) {
    EXPECT_EQ(P::normalizedAddress(QStringLiteral("example.com")),
              QStringLiteral("http://example.com"));
    EXPECT_EQ(P::normalizedAddress(QStringLiteral("https://example.com")),
              QStringLiteral("https://example.com"));
    EXPECT_EQ(P::normalizedAddress(QStringLiteral("ftp://example.com")),
              QStringLiteral("ftp://example.com"));
    EXPECT_EQ(P::normalizedAddress(QStringLiteral("mailto:someone@example.com")),
              QStringLiteral("mailto:someone@example.com"));
    EXPECT_EQ(P::normalizedAddress(QStringLiteral("exa mple.com")), QStringLiteral("exa mple.com"))
        << "a text that does not parse is kept as typed";
}

TEST(HostNameProposalsTest, AHostNameAndPortIsAnAddressWithoutAScheme) {
    for (const char *text : {"localhost:8080", "example.com:8080", "example.com:8080/status?x=1",
                             "my-host.lan:1#top"}) {
        const QString address = QString::fromLatin1(text);
        EXPECT_EQ(P::normalizedAddress(address), QStringLiteral("http://") + address);
        EXPECT_EQ(P::defaultName(address, nullptr, nullptr), address)
            << "named as the address it becomes, not after its port";
    }
    for (const char *text : {"localhost:", "localhost:80x", ":8080", "exa_mple:80", "host:80 x",
                             "mailto:x", "urn:isbn:123"})
        EXPECT_EQ(P::normalizedAddress(QString::fromLatin1(text)), QString::fromLatin1(text))
            << text;
}

TEST(HostNameProposalsTest, AnAddressThatWillNeverBeCheckedSaysWhy) {
    const QString http = QStringLiteral("Tarvik checks http and https addresses only");
    const QString invalid = QStringLiteral("Not a valid address");
    EXPECT_EQ(P::addressProblem(QStringLiteral("ftp://example.com")), http);
    EXPECT_EQ(P::addressProblem(QStringLiteral("mailto:x@example.com")), http);
    EXPECT_EQ(P::addressProblem(QStringLiteral("http://exa mple.com")), invalid);
    EXPECT_EQ(P::addressProblem(QStringLiteral("http://[::1")), invalid);
    for (const char *fine : {"", "example.com", "HTTPS://example.com/", "localhost:8080"})
        EXPECT_EQ(P::addressProblem(QString::fromLatin1(fine)), QString()) << fine;
}

TEST(HostNameProposalsTest, TheProposedNameDropsSchemeSeparatorsAndOneWww) {
    const auto name = [](const char *address) {
        return P::defaultName(QString::fromUtf8(address), nullptr, nullptr);
    };
    EXPECT_EQ(name("https://www.example.com/status"), QStringLiteral("example.com/status"));
    EXPECT_EQ(name("http:///x"), QStringLiteral("x"));
    EXPECT_EQ(name("http:x"), QStringLiteral("x"));
    EXPECT_EQ(name("http://www.www.x"), QStringLiteral("www.x"));
    EXPECT_EQ(name("www.example.com"), QStringLiteral("www.example.com")) << "no scheme";
    EXPECT_EQ(name("localhost:8080"), QStringLiteral("localhost:8080"));
    EXPECT_EQ(name("a b"), QStringLiteral("a b"));
    EXPECT_EQ(name(""), QString());
}

TEST(HostNameProposalsTest, TheProposedNameLeavesOutTheUserInfo) {
    const auto name = [](const char *address) {
        return P::defaultName(QString::fromUtf8(address), nullptr, nullptr);
    };
    EXPECT_EQ(name("https://ops:s3cret@www.example.com/x"), QStringLiteral("example.com/x"));
    EXPECT_EQ(name("http://ops@example.com"), QStringLiteral("example.com"));
    EXPECT_EQ(name("ops:s3cret@example.com"), QStringLiteral("example.com"));
    EXPECT_EQ(name("http://example.com/a:b@c"), QStringLiteral("example.com/a:b@c"))
        << "an '@' past the host is part of the path";
}

TEST(HostNameProposalsTest, CharactersAreWhatAPersonSeesAsOne) {
    EXPECT_EQ(P::firstCharacter(QStringLiteral("e\u0301cole")), QStringLiteral("e\u0301"));
    EXPECT_EQ(P::firstCharacter(QStringLiteral("\U0001F44D\U0001F3FDok")),
              QStringLiteral("\U0001F44D\U0001F3FD"));
    EXPECT_EQ(P::firstCharacter(QString()), QString());
    EXPECT_EQ(P::defaultShortName(QString(), QString(), nullptr, nullptr), QStringLiteral("#"));
    EXPECT_EQ(P::defaultShortName(QString(), QStringLiteral("Zeta"), nullptr, nullptr),
              QStringLiteral("Z"));
    EXPECT_EQ(P::defaultShortName(QStringLiteral("api"), QStringLiteral("Zeta"), nullptr, nullptr),
              QStringLiteral("a"));
}

class ProposalsWithHostsTest : public ::testing::Test {
protected:
    std::shared_ptr<Host> add(const QString &name, const QString &shortName = QString()) {
        auto host = makeHost(name);
        if (!shortName.isEmpty())
            host->setAbbreviation(shortName);
        engine.hosts().push_back(host);
        return host;
    }
    ManualClock clock;
    TRHostController engine{clock};
};

TEST_F(ProposalsWithHostsTest, NamesAreNumberedFromTheFirstCandidate) {
    add(QStringLiteral("example.com"));
    EXPECT_EQ(P::defaultName(QStringLiteral("http://example.com"), nullptr, &engine),
              QStringLiteral("example.com 2"));
    add(QStringLiteral("example.com 2"));
    EXPECT_EQ(P::uniqueName(QStringLiteral("example.com"), nullptr, &engine),
              QStringLiteral("example.com 3"));
}

TEST_F(ProposalsWithHostsTest, AHostKeepsItsOwnNameAndShortName) {
    auto own = add(QStringLiteral("example.com"), QStringLiteral("e"));
    EXPECT_EQ(P::uniqueName(QStringLiteral("example.com"), own.get(), &engine),
              QStringLiteral("example.com"));
    EXPECT_EQ(P::uniqueShortName(QStringLiteral("e"), own.get(), &engine), QStringLiteral("e"));
    EXPECT_EQ(P::uniqueShortName(QStringLiteral("e"), nullptr, &engine), QStringLiteral("e2"));
    EXPECT_EQ(P::defaultShortName(QStringLiteral("example"), QString(), nullptr, &engine),
              QStringLiteral("e2"));
}

class FormTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetSettings();
        form.setHostController(&engine);
        engine.setMenuBarController(&menu);
    }

    std::shared_ptr<Host> listed(const QString &name, const QString &address) {
        auto host = makeHost(name, address);
        engine.hosts().push_back(host);
        return host;
    }

    // Types into a field as the user does, then leaves it.
    bool typeAndLeave(QLineEdit *field, const QString &text) {
        field->clear();
        QTest::keyClicks(field, text);
        if (text.isEmpty())
            Q_EMIT field->textEdited(QString());
        return form.textShouldEndEditing(field);
    }

    ManualClock clock;
    TRHostController engine{clock};
    RecordingMenuBar menu;
    TREditHostWindow form{nullptr};
};

TEST_F(FormTest, FramesAndTexts) {
    using Frame = QRectF;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("New Host"));
    EXPECT_EQ(form.size(), QSize(150, 260));
    EXPECT_EQ(LMUtilityWindow::frameOf(form.addressTextField()), Frame(5, 195, 140, 22));
    EXPECT_EQ(LMUtilityWindow::frameOf(form.addressHintLabel()), Frame(5, 172, 140, 22));
    EXPECT_EQ(LMUtilityWindow::frameOf(form.nameTextField()), Frame(5, 120, 140, 22));
    EXPECT_EQ(LMUtilityWindow::frameOf(form.shortNameTextField()), Frame(5, 40, 140, 22));
    const Frame box = LMUtilityWindow::frameOf(form.menuBarItemCheckbox());
    EXPECT_EQ(box.topLeft() + QPointF(0, box.height()), QPointF(5, 90 + box.height()));
    EXPECT_EQ(box.width(), 140);
    const Frame save = LMUtilityWindow::frameOf(form.saveButton());
    EXPECT_EQ(QRectF(save.x(), save.y(), save.width(), 0), Frame(0, 0, 150, 0));
    QStringList labels;
    for (const QLabel *label : form.utilityView()->findChildren<QLabel *>()) {
        if (label == form.addressHintLabel())
            continue;
        labels << label->text();
        const Frame frame = LMUtilityWindow::frameOf(label);
        EXPECT_EQ(frame.x(), 5);
        EXPECT_EQ(frame.y(), label->text() == u"Address" ? 220
                             : label->text() == u"Name"  ? 145
                                                         : 65);
    }
    EXPECT_EQ(labels, QStringList({QStringLiteral("Address"), QStringLiteral("Name"),
                                   QStringLiteral("Short Name")}));
    EXPECT_EQ(form.menuBarItemCheckbox()->text(), QStringLiteral("Menu Bar Item"));
    EXPECT_EQ(form.saveButton()->text(), QStringLiteral("Save"));
    EXPECT_EQ(form.saveButton()->focusPolicy(), Qt::NoFocus);
}

TEST_F(FormTest, ANewHostStartsEmptyWithSaveOff) {
    form.setHost(nullptr);
    EXPECT_EQ(form.titleLabel()->text(), QStringLiteral("New Host"));
    EXPECT_TRUE(form.addressTextField()->text().isEmpty());
    EXPECT_TRUE(form.nameTextField()->text().isEmpty());
    EXPECT_FALSE(form.menuBarItemCheckbox()->isChecked());
    EXPECT_FALSE(form.shortNameTextField()->isEnabled());
    EXPECT_FALSE(form.saveButton()->isEnabled());
    EXPECT_EQ(form.shortNameTextField()->placeholderText(), QStringLiteral("#"));
}

TEST_F(FormTest, TypingProposesAndLeavingTheAddressNormalisesIt) {
    form.setHost(nullptr);
    QTest::keyClicks(form.addressTextField(), QStringLiteral("example.com"));
    EXPECT_EQ(form.nameTextField()->placeholderText(), QStringLiteral("example.com"));
    EXPECT_EQ(form.shortNameTextField()->placeholderText(), QStringLiteral("e"));
    EXPECT_FALSE(form.saveButton()->isEnabled());
    EXPECT_TRUE(form.textShouldEndEditing(form.addressTextField()));
    EXPECT_EQ(form.addressTextField()->text(), QStringLiteral("http://example.com"));
    EXPECT_TRUE(form.saveButton()->isEnabled());

    QTest::keyClicks(form.addressTextField(), QStringLiteral("/x"));
    EXPECT_FALSE(form.saveButton()->isEnabled()) << "any change to the address turns Save off";
}

TEST_F(FormTest, AnEmptyAddressCannotBeLeft) {
    form.setHost(listed(QStringLiteral("a"), QStringLiteral("http://a")));
    EXPECT_FALSE(typeAndLeave(form.addressTextField(), QString()));
    EXPECT_FALSE(form.saveButton()->isEnabled());
}

TEST_F(FormTest, TheFocusStaysInAnEmptyAddressField) {
    form.setHost(nullptr);
    form.makeKeyAndOrderFront();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    ASSERT_TRUE(form.addressTextField()->hasFocus());
    form.nameTextField()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return form.addressTextField()->hasFocus(); }, 2000));
    EXPECT_FALSE(form.saveButton()->isEnabled());

    QTest::keyClicks(form.addressTextField(), QStringLiteral("example.com"));
    form.nameTextField()->setFocus(Qt::TabFocusReason);
    spin(50);
    EXPECT_TRUE(form.nameTextField()->hasFocus());
    EXPECT_EQ(form.addressTextField()->text(), QStringLiteral("http://example.com"));
    form.close();
}

TEST_F(FormTest, AnAddressThatWillNeverBeCheckedIsShownAsSuchAndStillSaved) {
    form.setHost(nullptr);
    const QColor normal = form.addressTextField()->palette().color(QPalette::Text);
    QTest::keyClicks(form.addressTextField(), QStringLiteral("ftp://example.com"));
    EXPECT_EQ(form.addressHintLabel()->text(),
              QStringLiteral("Tarvik checks http and https addresses only"));
    EXPECT_NE(form.addressTextField()->palette().color(QPalette::Text), normal);
    form.addressTextField()->clear();
    QTest::keyClicks(form.addressTextField(), QStringLiteral("http://exa mple.com"));
    EXPECT_EQ(form.addressHintLabel()->text(), QStringLiteral("Not a valid address"));
    form.textShouldEndEditing(form.addressTextField());
    form.save();
    ASSERT_EQ(engine.hosts().size(), 1u);
    EXPECT_EQ(engine.hosts()[0]->address(), QStringLiteral("http://exa mple.com"));

    form.setHost(nullptr);
    EXPECT_TRUE(form.addressHintLabel()->text().isEmpty());
    QTest::keyClicks(form.addressTextField(), QStringLiteral("example.com:8080"));
    EXPECT_TRUE(form.addressHintLabel()->text().isEmpty());
    EXPECT_EQ(form.addressTextField()->palette().color(QPalette::Text), normal);
}

TEST_F(FormTest, AHostNameAndPortIsSavedAsAnHttpAddress) {
    form.setHost(nullptr);
    QTest::keyClicks(form.addressTextField(), QStringLiteral("localhost:8080"));
    form.textShouldEndEditing(form.addressTextField());
    form.save();
    ASSERT_EQ(engine.hosts().size(), 1u);
    EXPECT_EQ(engine.hosts()[0]->address(), QStringLiteral("http://localhost:8080"));
    EXPECT_EQ(engine.hosts()[0]->string(), QStringLiteral("localhost:8080"));
}

TEST_F(FormTest, ClickingTheBoxLeavesTheAddressBeingTyped) {
    form.setHost(nullptr);
    form.makeKeyAndOrderFront();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QTest::keyClicks(form.addressTextField(), QStringLiteral("exa"));
    QCheckBox *box = form.menuBarItemCheckbox();
    QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
    spin(50);
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(form.addressTextField()->hasFocus());
    EXPECT_EQ(form.addressTextField()->text(), QStringLiteral("exa")) << "not normalised yet";
    EXPECT_EQ(form.nameTextField()->placeholderText(), QStringLiteral("exa"));
    form.close();
}

TEST_F(FormTest, ReturnSavesOnceTheAddressIsDone) {
    form.setHost(nullptr);
    form.makeKeyAndOrderFront();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(form.addressTextField(), Qt::Key_Return);
    EXPECT_TRUE(engine.hosts().empty()) << "no address yet";
    EXPECT_TRUE(form.isVisible());

    QTest::keyClicks(form.addressTextField(), QStringLiteral("example.com"));
    QTest::keyClick(form.addressTextField(), Qt::Key_Return);
    ASSERT_EQ(engine.hosts().size(), 1u);
    EXPECT_EQ(engine.hosts()[0]->address(), QStringLiteral("http://example.com"));
    EXPECT_EQ(engine.hosts()[0]->string(), QStringLiteral("example.com"));
    EXPECT_FALSE(form.isVisible());

    // From the name field, while the address is still being typed.
    form.setHost(nullptr);
    form.makeKeyAndOrderFront();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QTest::keyClicks(form.addressTextField(), QStringLiteral("example.org"));
    form.nameTextField()->setText(QStringLiteral("Mine"));
    Q_EMIT form.nameTextField()->returnPressed();
    ASSERT_EQ(engine.hosts().size(), 2u);
    EXPECT_EQ(engine.hosts()[1]->address(), QStringLiteral("http://example.org"));
    EXPECT_EQ(engine.hosts()[1]->string(), QStringLiteral("Mine"));
}

TEST_F(FormTest, EscapeClosesWithoutSaving) {
    auto host = listed(QStringLiteral("a"), QStringLiteral("http://a"));
    form.setHost(host);
    form.makeKeyAndOrderFront();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.addressTextField()->selectAll();
    QTest::keyClicks(form.addressTextField(), QStringLiteral("http://b"));
    QTest::keyClick(form.addressTextField(), Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(host->address(), QStringLiteral("http://a"));
    EXPECT_FALSE(Settings::hostsData());
}

TEST_F(FormTest, ThePlaceholderIsRecomputedOnlyOnKeystrokes) {
    form.setHost(nullptr);
    QTest::keyClicks(form.addressTextField(), QStringLiteral("www.example.com"));
    form.textShouldEndEditing(form.addressTextField());
    EXPECT_EQ(form.addressTextField()->text(), QStringLiteral("http://www.example.com"));
    EXPECT_EQ(form.nameTextField()->placeholderText(), QStringLiteral("www.example.com"));
    form.save();
    ASSERT_EQ(engine.hosts().size(), 1u);
    EXPECT_EQ(engine.hosts()[0]->string(), QStringLiteral("www.example.com"));
    EXPECT_EQ(engine.hosts()[0]->address(), QStringLiteral("http://www.example.com"));
}

TEST_F(FormTest, SavingANewHostAddsItWithProposedNames) {
    listed(QStringLiteral("example.com"), QStringLiteral("http://example.com"));
    form.setHost(nullptr);
    typeAndLeave(form.addressTextField(), QStringLiteral("https://www.example.com"));
    QTest::keyClicks(form.shortNameTextField(), QString()); // nothing typed there
    form.save();
    ASSERT_EQ(engine.hosts().size(), 2u);
    const auto added = engine.hosts()[1];
    EXPECT_EQ(added->string(), QStringLiteral("example.com 2"));
    EXPECT_EQ(added->abbreviation(), std::optional<QString>(QStringLiteral("e")));
    EXPECT_EQ(added->address(), QStringLiteral("https://www.example.com"));
    EXPECT_FALSE(added->hasMenuBarItem());
    EXPECT_EQ(HostStore::readStoredHosts()->at(1)->string(), QStringLiteral("example.com 2"));
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.host(), nullptr);
}

TEST_F(FormTest, ANameStillBeingEditedIsSavedAsTyped) {
    listed(QStringLiteral("taken"), QStringLiteral("http://t"));
    auto host = listed(QStringLiteral("mine"), QStringLiteral("http://m"));
    form.setHost(host);
    form.nameTextField()->setText(QStringLiteral("taken"));
    form.save();
    EXPECT_EQ(host->string(), QStringLiteral("taken"));

    form.setHost(host);
    typeAndLeave(form.nameTextField(), QStringLiteral("taken"));
    EXPECT_EQ(form.nameTextField()->text(), QStringLiteral("taken")) << "its own name stays";
    form.setHost(listed(QStringLiteral("third"), QStringLiteral("http://3")));
    typeAndLeave(form.nameTextField(), QStringLiteral("taken"));
    EXPECT_EQ(form.nameTextField()->text(), QStringLiteral("taken 2"));
}

TEST_F(FormTest, TheBoxSwitchesTheHostsTrayIcon) {
    auto host = listed(QStringLiteral("api"), QStringLiteral("http://api"));
    form.setHost(host);
    form.menuBarItemCheckbox()->click();
    EXPECT_TRUE(form.shortNameTextField()->isEnabled());
    form.save();
    EXPECT_TRUE(host->hasMenuBarItem());
    ASSERT_TRUE(engine.statusItem(*host));

    form.setHost(host);
    EXPECT_TRUE(form.menuBarItemCheckbox()->isChecked());
    QTest::keyClicks(form.shortNameTextField(), QStringLiteral("X"));
    form.menuBarItemCheckbox()->click();
    EXPECT_FALSE(form.shortNameTextField()->isEnabled());
    EXPECT_EQ(form.shortNameTextField()->text(), QStringLiteral("aX"))
        << "a disabled field keeps its text";
    form.save();
    EXPECT_FALSE(host->hasMenuBarItem());
    EXPECT_EQ(engine.statusItem(*host), nullptr);
    EXPECT_EQ(host->abbreviation(), std::optional<QString>(QStringLiteral("aX")));
}

TEST_F(FormTest, RenamingAHostWithAnIconKeepsTheSameIcon) {
    auto host = listed(QStringLiteral("old"), QStringLiteral("http://old"));
    host->setHasMenuBarItem(true);
    host->setAbbreviation(QStringLiteral("O"));
    engine.addStatusItems({host});
    const StatusItem *item = engine.statusItem(*host);
    form.setHost(host);
    typeAndLeave(form.nameTextField(), QStringLiteral("new"));
    typeAndLeave(form.shortNameTextField(), QStringLiteral("N"));
    form.save();
    ASSERT_EQ(engine.statusItem(*host), item);
    EXPECT_EQ(item->button()->attributedTitle()->text, QStringLiteral("N"));
    EXPECT_TRUE(item->button()->toolTip().startsWith(QStringLiteral("new\n")));

    form.setHost(host);
    form.menuBarItemCheckbox()->click();
    form.save();
    EXPECT_EQ(engine.statusItemCount(), 0) << "and it is removable under the new name";
}

TEST_F(FormTest, EditingAHostAndClosingChangesNothing) {
    auto host = listed(QStringLiteral("a"), QStringLiteral("http://a"));
    form.setHost(host);
    EXPECT_TRUE(form.saveButton()->isEnabled());
    EXPECT_EQ(form.titleLabel()->text(), QStringLiteral("a"));
    typeAndLeave(form.nameTextField(), QStringLiteral("b"));
    form.close();
    EXPECT_EQ(host->string(), QStringLiteral("a"));
    EXPECT_FALSE(Settings::hostsData());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("New Host"));
}

TEST_F(FormTest, SavingAHostRemovedMeanwhileKeepsWhatWasTyped) {
    auto host = listed(QStringLiteral("a"), QStringLiteral("http://a"));
    host->setHasMenuBarItem(true);
    engine.addStatusItems({host});
    form.setHost(host);
    engine.removeHost(host);
    typeAndLeave(form.nameTextField(), QStringLiteral("renamed"));
    form.save();
    ASSERT_EQ(engine.hosts().size(), 1u);
    EXPECT_EQ(engine.hosts()[0], host);
    EXPECT_TRUE(engine.statusItem(*host)) << "its tray icon comes back with it";
    EXPECT_EQ(HostStore::readStoredHosts()->at(0)->string(), QStringLiteral("renamed"));
}

TEST_F(FormTest, WithoutAnEngineANewHostIsNotSaved) {
    TREditHostWindow lone(nullptr);
    lone.setHost(nullptr);
    typeAndLeave(lone.addressTextField(), QStringLiteral("example.com"));
    lone.show();
    lone.save();
    EXPECT_TRUE(lone.isVisible());
    lone.close();
}

TEST(EditHostWindowDelegateTest, OneFormServesEveryRequestUnderTheMainIcon) {
    resetSettings();
    TRAppDelegate delegate;
    AppDelegate::setCurrent(&delegate);
    delegate.setUp();
    auto a = makeHost(QStringLiteral("A"));
    auto b = makeHost(QStringLiteral("B"));
    delegate.showEditHostWindow(a);
    TREditHostWindow *form = delegate.editHostWindow();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->statusBarButton(), delegate.menuBarController()->statusItem()->button());
    EXPECT_EQ(form->hostController(), delegate.hostController());
    EXPECT_TRUE(form->isVisible());
    delegate.showEditHostWindow(b);
    EXPECT_EQ(delegate.editHostWindow(), form);
    EXPECT_EQ(form->nameTextField()->text(), QStringLiteral("B"));
    delegate.showEditHostWindow(nullptr);
    EXPECT_EQ(form->titleLabel()->text(), QStringLiteral("New Host"));
    EXPECT_TRUE(form->nameTextField()->text().isEmpty());
    form->close();
    AppDelegate::setCurrent(nullptr);
}
} // namespace
